#include "transfer/SignedFolders.h"

#include "common/Clock.h"
#include "common/Fields.h"
#include "common/IniFile.h"
#include "common/InputFile.h"
#include "common/OperationView.h"
#include "common/SilentView.h"
#include "signing/Signature.h"
#include "signing/SigningPolicy.h"
#include "transfer/Downloads.h"
#include "transfer/FileServerSession.h"
#include "transfer/Freshness.h"
#include "transfer/ManifestCheck.h"
#include "transfer/Remote.h"
#include "transfer/ServerSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace transfer {

namespace {

// Far above any real manifest of a release tree; what a server may make us read.
constexpr qint64 kManifestLimit = 64 << 20;
constexpr qint64 kSignatureLimit = 64 << 10;

// A missing manifest is the common case while servers go unsigned: its attempts go one after
// another, not half a second apart.
class NoPause : public Clock
{
public:
    explicit NoPause(Clock& clock) : m_clock(clock) {}
    qint64 nowMs() const override { return m_clock.nowMs(); }
    void sleepMs(int) override {}

private:
    Clock& m_clock;
};

// Who serves the folder within one operation: the FTP server or the HTTP base. Only the
// operation's own cache of verdicts is keyed by it; what outlives the operation is not.
QString serverOf(const Fields& fields, const IniFile& ini)
{
    if (!fields.usesFtp())
        return serversettings::urlBase(ini);
    const FtpServer server = serversettings::ftpServer(ini, fields.serverIndex);
    return QStringLiteral("ftp://%1:%2").arg(server.host).arg(server.port);
}

// One of the folder's two signing files: not there (its download failed), its bytes, or
// there but not readable within its bound, which is no absence: a manifest that is there
// and cannot be verified is refused.
struct FetchedFile
{
    std::optional<QByteArray> bytes;
    QString unreadable; // why it came but cannot be read; empty when it did not come
    bool absent() const { return !bytes && unreadable.isEmpty(); }
};

// Fetches one file of the folder into the temporary folder.
FetchedFile fetchFile(const QString& remotePath, const QString& localFile, qint64 limit,
                      const Fields& fields, OperationView& view, const Remote& remote)
{
    QuietView quiet(view);
    NoPause clock(remote.clock);
    const bool fetched =
        fields.usesFtp()
            ? remote.fileServer.downloadFtp(remotePath, localFile, quiet, clock)
            : remote.fileServer.downloadHttp(
                  httpAddress(serversettings::urlBase(IniFile(remote.iniPath)), remotePath),
                  localFile, quiet, clock, nullptr, Caching::Revalidate);
    FetchedFile file;
    if (!fetched)
        return file;
    QString why;
    file.bytes = inputfile::read(localFile, limit, &why);
    if (!file.bytes)
        file.unreadable =
            QStringLiteral("%1: %2").arg(remotePath.section(QLatin1Char('/'), -1), why);
    return file;
}

// The folder a manifest is for, as our signer writes it into "pasta:": relative to the
// tree's root, "." for the root, no "/" at either end.
QByteArray folderName(QString folder)
{
    while (folder.startsWith(QLatin1String("./")))
        folder.remove(0, 2);
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.isEmpty() || folder == QLatin1String("."))
        return ".";
    return folder.replace(QLatin1Char('\t'), QLatin1Char(' ')).toUtf8();
}

QString dateText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

FolderVerdict refused(const QString& cause)
{
    FolderVerdict verdict;
    verdict.state = FolderVerdict::State::Refused;
    verdict.cause = cause;
    return verdict;
}

} // namespace

SignedFolders::SignedFolders(QString stateFolder) : m_stateFolder(std::move(stateFolder))
{
}

void SignedFolders::setStateFolder(const QString& folder)
{
    std::lock_guard lock(m_mutex);
    m_stateFolder = folder;
}

void SignedFolders::forget()
{
    std::lock_guard lock(m_mutex);
    m_folders.clear();
    m_announced.clear();
    m_server.reset();
    m_requireNoted = false;
}

void SignedFolders::setRecording(bool recording)
{
    std::lock_guard lock(m_mutex);
    m_recording = recording;
}

const QString& SignedFolders::serverFor(const Fields& fields, const Remote& remote)
{
    // Read once per operation and form: a batch asks for every file, and the operation keeps
    // the server it connected to whatever the settings file says meanwhile.
    const int form = fields.usesFtp() ? fields.serverIndex : -1;
    if (!m_server || m_server->first != form)
        m_server.emplace(form, serverOf(fields, IniFile(remote.iniPath)));
    return m_server->second;
}

const FolderVerdict& SignedFolders::open(const QString& remoteFolder, const Fields& fields,
                                         OperationView& view, const Remote& remote, bool announce)
{
    std::lock_guard lock(m_mutex);
    const QString server = serverFor(fields, remote);
    const QString key = server + QLatin1Char('\n') + remoteFolder;
    if (const auto known = m_folders.find(key); known != m_folders.end())
        return *known->second;
    auto verdict = std::make_unique<FolderVerdict>(fetch(remoteFolder, fields, view, remote));
    tell(key, *verdict, remoteFolder, view, announce);
    return *m_folders.emplace(key, std::move(verdict)).first->second;
}

void SignedFolders::tell(const QString& key, const FolderVerdict& verdict,
                         const QString& remoteFolder, OperationView& view, bool announce)
{
    const QString shown = remoteFolder.isEmpty() ? QStringLiteral("/") : remoteFolder;
    const bool first = !m_announced.contains(key) && !m_folders.contains(key);
    QString line;
    switch (verdict.state) {
    case FolderVerdict::State::Verified:
        line =
            QStringLiteral("Manifesto assinado conferido: %1 (chave %2)").arg(shown, verdict.keyId);
        break;
    case FolderVerdict::State::Refused:
        line = QStringLiteral("Pasta %1 recusada: %2").arg(shown, verdict.cause);
        if (first)
            view.failure(line);
        break;
    case FolderVerdict::State::Unsigned:
        if (verdict.withoutKeys)
            break;
        line = QStringLiteral("Pasta %1 aceita sem manifesto assinado").arg(shown);
        if (first)
            view.detail(QStringLiteral("%1: %2").arg(unsignedFolder, shown));
        break;
    }
    if (line.isEmpty())
        return;
    // A folder first met by a download, after its item line, is told to the journal alone
    // until announce() gives it its own line.
    if (announce) {
        view.appendLine(line);
        m_announced.insert(key);
    } else if (first && verdict.state == FolderVerdict::State::Verified) {
        view.detail(line);
    }
}

void SignedFolders::announce(const QString& remoteFolder, const Fields& fields, OperationView& view,
                             const Remote& remote)
{
    open(remoteFolder, fields, view, remote, false);
    std::lock_guard lock(m_mutex);
    const QString key = serverFor(fields, remote) + QLatin1Char('\n') + remoteFolder;
    if (m_announced.contains(key))
        return;
    if (const auto known = m_folders.find(key); known != m_folders.end())
        tell(key, *known->second, remoteFolder, view, true);
}

const FolderVerdict& SignedFolders::openLocal(const QString& localFolder,
                                              const QString& remoteFolder, OperationView& view,
                                              const QString& iniPath)
{
    std::lock_guard lock(m_mutex);
    const QString server = QStringLiteral("file://") + QDir(localFolder).absolutePath();
    const QString key = server + QLatin1Char('\n') + remoteFolder;
    if (const auto known = m_folders.find(key); known != m_folders.end())
        return *known->second;
    const QDir folder(localFolder);
    auto verdict = std::make_unique<FolderVerdict>(verify(
        remoteFolder,
        [&](const QString& name, qint64 limit, QString* unreadable) -> std::optional<QByteArray> {
            const QString path = folder.filePath(name);
            if (!QFileInfo::exists(path))
                return std::nullopt;
            // There but unreadable within its bound: refused, never "unsigned".
            QString why;
            std::optional<QByteArray> bytes = inputfile::read(path, limit, &why);
            if (!bytes)
                *unreadable = QStringLiteral("%1: %2").arg(name, why);
            return bytes;
        },
        view, iniPath));
    tell(key, *verdict, remoteFolder, view, true);
    return *m_folders.emplace(key, std::move(verdict)).first->second;
}

std::unique_ptr<ReceivedCheck> FolderVerdict::checkFor(const QString& path) const
{
    switch (state) {
    case State::Unsigned:
        return nullptr;
    case State::Refused:
        return std::make_unique<ManifestCheck>(ManifestCheck::refusing(cause));
    case State::Verified:
        break;
    }
    if (const auto hash = manifest->hashOf(path))
        return std::make_unique<ManifestCheck>(ManifestCheck::expecting(*hash));
    return std::make_unique<ManifestCheck>(ManifestCheck::refusing(notListed));
}

std::unique_ptr<ReceivedCheck> SignedFolders::checkFor(const QString& remoteFolder,
                                                       const QString& path, const Fields& fields,
                                                       OperationView& view, const Remote& remote)
{
    return open(remoteFolder, fields, view, remote, false).checkFor(path);
}

FolderVerdict SignedFolders::fetch(const QString& remoteFolder, const Fields& fields,
                                   OperationView& view, const Remote& remote)
{
    std::optional<QTemporaryDir> temporary;
    bool noTemporary = false;
    FolderVerdict verdict = verify(
        remoteFolder,
        [&](const QString& name, qint64 limit, QString* unreadable) -> std::optional<QByteArray> {
            if (!temporary)
                temporary.emplace();
            if (!temporary->isValid()) {
                noTemporary = true;
                return std::nullopt;
            }
            FetchedFile file = fetchFile(remoteFolder + name, temporary->filePath(name), limit,
                                         fields, view, remote);
            *unreadable = file.unreadable;
            return file.bytes;
        },
        view, remote.iniPath);
    if (noTemporary)
        return refused(QStringLiteral("sem pasta temporária para o manifesto"));
    return verdict;
}

FolderVerdict SignedFolders::verify(const QString& remoteFolder, const Reader& read,
                                    OperationView& view, const QString& iniPath)
{
    const signing::SigningPolicy policy = signing::SigningPolicy::of(IniFile(iniPath));
    for (const QString& text : policy.unreadable)
        view.detail(QStringLiteral("chave pública ilegível em [Assinatura] Chaves: %1").arg(text));
    if (!policy.unknownRequire.isEmpty() && !m_requireNoted) {
        m_requireNoted = true; // once per operation
        view.appendLine(
            QStringLiteral("[Assinatura] Exigir=%1 não é Sim nem Nao: assinaturas exigidas")
                .arg(policy.unknownRequire));
    }
    const auto unsignedVerdict = [&] {
        return policy.required ? refused(unsignedFolder) : FolderVerdict{};
    };
    // Without a trusted key nothing could be verified: a build and PC that trust no key do
    // not use signatures, and ask the server for none.
    if (policy.keys.empty() && policy.required)
        return refused(QStringLiteral("nenhuma chave pública confiável"));
    if (policy.keys.empty()) {
        FolderVerdict verdict;
        verdict.withoutKeys = true;
        return verdict;
    }
    const auto readFile = [&](const QString& name, qint64 limit) {
        FetchedFile file;
        file.bytes = read(name, limit, &file.unreadable);
        return file;
    };
    const FetchedFile signatureFile = readFile(signing::signatureName, kSignatureLimit);
    if (signatureFile.absent())
        return unsignedVerdict();
    if (!signatureFile.bytes)
        return refused(mismatch + QStringLiteral(" (%1)").arg(signatureFile.unreadable));
    const FetchedFile manifestFile = readFile(signing::manifestName, kManifestLimit);
    // A signature with nothing to sign is no unsigned folder.
    if (manifestFile.absent())
        return refused(
            mismatch +
            QStringLiteral(" (%1 sem %2)").arg(signing::signatureName, signing::manifestName));
    if (!manifestFile.bytes)
        return refused(mismatch + QStringLiteral(" (%1)").arg(manifestFile.unreadable));
    const QByteArray& signatureText = *signatureFile.bytes;
    const QByteArray& manifestText = *manifestFile.bytes;

    const auto signature = signing::Signature::parse(signatureText);
    if (!signature)
        return refused(mismatch + QStringLiteral(" (assinatura ilegível)"));
    const signing::PublicKey* key = policy.keyWithId(signature->keyId);
    if (!key)
        return refused(mismatch + QStringLiteral(" (chave %1 desconhecida)")
                                      .arg(signing::PublicKey::idText(signature->keyId)));
    if (!signature->verify(*key, manifestText))
        return refused(mismatch);
    const auto timestamp = signature->timestamp();
    if (!timestamp)
        return refused(mismatch + QStringLiteral(" (comentário confiável sem timestamp)"));
    // A signature binds its folder: another folder's manifest, however well signed, would
    // put that folder's files here.
    const auto folder = signature->field("pasta");
    if (!folder)
        return refused(QStringLiteral("manifesto sem a pasta no comentário confiável (pasta:)"));
    if (folderName(QString::fromUtf8(*folder)) != folderName(remoteFolder))
        return refused(QStringLiteral("manifesto assinado para outra pasta (pasta:%1)")
                           .arg(QString::fromUtf8(*folder)));
    QString why;
    auto manifest = signing::Manifest::parse(manifestText, &why);
    if (!manifest)
        return refused(mismatch + QStringLiteral(" (") + why + QStringLiteral(")"));
    // A date past this PC's clock never becomes the floor: it would refuse every correctly
    // dated release after it, and, taken without raising the floor, could come back later
    // over newer ones.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (*timestamp > now + Freshness::futureMargin)
        return refused(QStringLiteral("manifesto datado de %1, depois da data deste computador "
                                      "(%2); confira a data e a hora do computador")
                           .arg(dateText(*timestamp), dateText(now)));
    const QString keyId = key->idText();
    Freshness freshness(m_stateFolder);
    if (const auto newest = freshness.newest(keyId, remoteFolder, now);
        newest && *timestamp < *newest)
        return refused(QStringLiteral("manifesto mais antigo que o já conferido neste computador "
                                      "(este é de %1; o conferido, de %2)")
                           .arg(dateText(*timestamp), dateText(*newest)));
    if (m_recording && !freshness.record(keyId, remoteFolder, *timestamp, now, &why))
        view.detail(QStringLiteral("data do manifesto não gravada: ") + why);

    FolderVerdict verdict;
    verdict.state = FolderVerdict::State::Verified;
    verdict.manifest = std::move(manifest);
    verdict.keyId = keyId;
    return verdict;
}

} // namespace transfer
