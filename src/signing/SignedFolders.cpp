#include "signing/SignedFolders.h"

#include "common/Clock.h"
#include "common/Fields.h"
#include "common/IniFile.h"
#include "common/InputFile.h"
#include "common/OperationView.h"
#include "common/Session.h"
#include "common/SilentView.h"
#include "signing/Freshness.h"
#include "signing/ManifestCheck.h"
#include "signing/Signature.h"
#include "signing/SigningPolicy.h"
#include "transfer/Downloads.h"
#include "transfer/FileServerSession.h"
#include "transfer/ServerSettings.h"

#include <QDir>
#include <QTemporaryDir>

namespace signing {

namespace {

// Far above any real manifest of a release tree; what a server may make us read.
constexpr qint64 kManifestLimit = 64 << 20;
constexpr qint64 kSignatureLimit = 64 << 10;

// The manifest's own download shows nothing: the item lines and bars are the files'. Its
// attempts' causes still reach the journal.
class QuietView : public SilentView
{
public:
    explicit QuietView(OperationView& view) : m_view(view) {}
    bool stopRequested() const override { return m_view.stopRequested(); }
    void detail(const QString& text) override { m_view.detail(text); }

private:
    OperationView& m_view;
};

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

// Who serves the folder, for the downgrade check: the FTP server or the HTTP base.
QString serverOf(const Fields& fields, const IniFile& ini)
{
    if (!fields.usesFtp())
        return transfer::serversettings::urlBase(ini);
    const transfer::FtpServer server = transfer::serversettings::ftpServer(ini, fields.serverIndex);
    return QStringLiteral("ftp://%1:%2").arg(server.host).arg(server.port);
}

// Fetches one file of the folder into the temporary folder; its bytes, or nothing.
std::optional<QByteArray> fetchFile(const QString& remotePath, const QString& localFile,
                                    qint64 limit, const Fields& fields, OperationView& view,
                                    Session& session)
{
    QuietView quiet(view);
    NoPause clock(session.clock());
    const bool fetched =
        fields.usesFtp()
            ? session.fileServer().downloadFtp(remotePath, localFile, quiet, clock)
            : session.fileServer().downloadHttp(
                  transfer::httpAddress(
                      transfer::serversettings::urlBase(IniFile(session.iniPath())), remotePath),
                  localFile, quiet, clock);
    if (!fetched)
        return std::nullopt;
    return inputfile::read(localFile, limit);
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
    m_server.reset();
}

const QString& SignedFolders::serverFor(const Fields& fields, Session& session)
{
    // Read once per operation and form: a batch asks for every file, and the operation keeps
    // the server it connected to whatever the settings file says meanwhile.
    const int form = fields.usesFtp() ? fields.serverIndex : -1;
    if (!m_server || m_server->first != form)
        m_server.emplace(form, serverOf(fields, IniFile(session.iniPath())));
    return m_server->second;
}

const FolderVerdict& SignedFolders::open(const QString& remoteFolder, const Fields& fields,
                                         OperationView& view, Session& session, bool announce)
{
    std::lock_guard lock(m_mutex);
    const QString server = serverFor(fields, session);
    const QString key = server + QLatin1Char('\n') + remoteFolder;
    if (const auto known = m_folders.find(key); known != m_folders.end())
        return *known->second;
    auto verdict =
        std::make_unique<FolderVerdict>(fetch(remoteFolder, server, fields, view, session));
    const QString shown = remoteFolder.isEmpty() ? QStringLiteral("/") : remoteFolder;
    QString line;
    switch (verdict->state) {
    case FolderVerdict::State::Verified:
        line = QStringLiteral("Manifesto assinado conferido: %1 (chave %2)")
                   .arg(shown, verdict->keyId);
        break;
    case FolderVerdict::State::Refused:
        line = QStringLiteral("Pasta %1 recusada: %2").arg(shown, verdict->cause);
        view.failure(line);
        break;
    case FolderVerdict::State::Unsigned:
        if (verdict->withoutKeys)
            break;
        line = QStringLiteral("Pasta %1 aceita sem manifesto assinado").arg(shown);
        view.detail(QStringLiteral("%1: %2").arg(unsignedFolder, shown));
        break;
    }
    // A folder first met by a download, after its item line, is told to the journal alone.
    if (!line.isEmpty()) {
        if (announce)
            view.appendLine(line);
        else if (verdict->state == FolderVerdict::State::Verified)
            view.detail(line);
    }
    return *m_folders.emplace(key, std::move(verdict)).first->second;
}

std::unique_ptr<transfer::ReceivedCheck>
SignedFolders::checkFor(const QString& remoteFolder, const QString& path, const Fields& fields,
                        OperationView& view, Session& session)
{
    const FolderVerdict& verdict = open(remoteFolder, fields, view, session, false);
    switch (verdict.state) {
    case FolderVerdict::State::Unsigned:
        return nullptr;
    case FolderVerdict::State::Refused:
        return std::make_unique<ManifestCheck>(ManifestCheck::refusing(verdict.cause));
    case FolderVerdict::State::Verified:
        break;
    }
    if (const auto hash = verdict.manifest->hashOf(path))
        return std::make_unique<ManifestCheck>(ManifestCheck::expecting(*hash));
    return std::make_unique<ManifestCheck>(ManifestCheck::refusing(notListed));
}

FolderVerdict SignedFolders::fetch(const QString& remoteFolder, const QString& server,
                                   const Fields& fields, OperationView& view, Session& session)
{
    const SigningPolicy policy = SigningPolicy::of(IniFile(session.iniPath()));
    for (const QString& text : policy.unreadable)
        view.detail(QStringLiteral("chave pública ilegível em [Assinatura] Chaves: %1").arg(text));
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
    QTemporaryDir temporary;
    if (!temporary.isValid())
        return refused(QStringLiteral("sem pasta temporária para o manifesto"));
    const auto signatureText =
        fetchFile(remoteFolder + signatureName, temporary.filePath(signatureName), kSignatureLimit,
                  fields, view, session);
    if (!signatureText)
        return unsignedVerdict();
    const auto manifestText =
        fetchFile(remoteFolder + manifestName, temporary.filePath(manifestName), kManifestLimit,
                  fields, view, session);
    if (!manifestText)
        return unsignedVerdict();

    const auto signature = Signature::parse(*signatureText);
    if (!signature)
        return refused(mismatch + QStringLiteral(" (assinatura ilegível)"));
    const PublicKey* key = policy.keyWithId(signature->keyId);
    if (!key)
        return refused(
            mismatch +
            QStringLiteral(" (chave %1 desconhecida)").arg(PublicKey::idText(signature->keyId)));
    if (!signature->verify(*key, *manifestText))
        return refused(mismatch);
    const auto timestamp = signature->timestamp();
    if (!timestamp)
        return refused(mismatch + QStringLiteral(" (comentário confiável sem timestamp)"));
    QString why;
    auto manifest = Manifest::parse(*manifestText, &why);
    if (!manifest)
        return refused(mismatch + QStringLiteral(" (") + why + QStringLiteral(")"));
    Freshness freshness(m_stateFolder);
    if (const auto newest = freshness.newest(server, remoteFolder); newest && *timestamp < *newest)
        return refused(QStringLiteral("manifesto mais antigo que o já conferido neste computador"));
    if (!freshness.record(server, remoteFolder, *timestamp, &why))
        view.detail(QStringLiteral("data do manifesto não gravada: ") + why);

    FolderVerdict verdict;
    verdict.state = FolderVerdict::State::Verified;
    verdict.manifest = std::move(manifest);
    verdict.keyId = key->idText();
    return verdict;
}

} // namespace signing
