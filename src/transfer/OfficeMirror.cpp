/*
 * Refreshes a local copy of the server's folders in two phases. The first gathers the lists, then
 * the folders those lists name, into a staging folder, checking files against each folder's
 * manifest when it is verified and skipping those the mirror already holds. The second renames the
 * staged files into the mirror, folder by folder, with the lists last. Each Folder carries the
 * state between the phases: gather() fills its verdict, its staged paths and its failure count,
 * and putInPlace() acts on them. A user's stop is honoured in the first phase only.
 */
#include "transfer/OfficeMirror.h"

#include "common/Fields.h"
#include "common/IniFile.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "common/SilentView.h"
#include "common/SystemErrorText.h"
#include "platform/FileReplace.h"
#include "platform/SystemErrors.h"
#include "signing/Manifest.h"
#include "signing/Sha256Stream.h"
#include "transfer/Downloads.h"
#include "transfer/FileServerSession.h"
#include "transfer/ManifestCheck.h"
#include "transfer/PackageList.h"
#include "transfer/PackageLists.h"
#include "transfer/Remote.h"
#include "transfer/ServerSettings.h"
#include "transfer/SignedFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <optional>

namespace transfer {

// Named, not anonymous: a unity build puts this file beside others of the namespace.
namespace officemirror {

const QString kItem = QStringLiteral("   -> ");
// Beside the mirror's folders, on the same disk, so that putting a file in place is a rename.
const QString kStaging = QStringLiteral(".espelhar-novo");
// Remote folders end in a slash because paths are built by plain concatenation: kListsFolder +
// kScriptList gives "downloads/ListaPaths2020.txt".
const QString kListsFolder = QStringLiteral("downloads/");
const QString kArchivesFolder = QStringLiteral("downloads/Atualizacoes/Sistemas/");
const QString kScriptsFolder = QStringLiteral("downloads/Atualizacoes/Paths/");
const QString kScriptList = QStringLiteral("ListaPaths2020.txt");

struct Wanted
{
    QString path;          // below the folder, as the server names it
    bool optional = false; // passed over when a verified manifest does not list it
};

// One folder of the server and what becomes of it.
struct Folder
{
    QString remote; // "downloads/ACBrNFe/"
    QList<Wanted> wanted = {};
    FolderVerdict::State state = FolderVerdict::State::Unsigned;
    QStringList fetched = {}; // paths staged, to be put in place
    int kept = 0;             // already in the mirror with the manifest's hash
    int failed = 0;
};

// Hashes the file in pieces of at most 1 MiB, so a large archive is not held in memory whole. A
// file that is missing or fails midway gives nullopt, which never equals a manifest's hash, so the
// callers treat it as not yet mirrored.
std::optional<QByteArray> sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    signing::Sha256Stream stream;
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return stream.result();
        stream.add(chunk.constData(), n);
    }
}

class Mirror
{
public:
    // Keeps references to its arguments, so they must outlive it. The HTTP base is read from the
    // settings file once, here; with FTP it stays empty, since fetch() then never uses it.
    Mirror(const Fields& fields, const MirrorRequest& request, OperationView& view,
           const Remote& remote)
        : m_fields(fields), m_request(request), m_view(view), m_remote(remote),
          m_staging(paths::in(request.destination, kStaging)),
          m_base(fields.usesFtp() ? QString() : serversettings::urlBase(IniFile(remote.iniPath)))
    {
    }

    Outcome run()
    {
        m_view.appendLine(QStringLiteral("Espelhando os arquivos do servidor em %1...")
                              .arg(QDir::toNativeSeparators(m_request.destination)));
        QString why;
        if (!paths::makeFolder(m_request.destination, &why) ||
            !paths::makeFolder(m_staging, &why)) {
            m_view.appendLine(kItem + why);
            m_view.failure(why);
            return Outcome::EndedEarly;
        }
        if (!connectIfFtp(m_fields, m_view, m_remote))
            return Outcome::EndedEarly;

        Folder lists{kListsFolder};
        for (const QString& name : listNames())
            lists.wanted.append({name, true});
        m_view.setBarCaption(OperationView::Bar::Total, QStringLiteral("Espelhando Pastas"));
        // The lists have to be gathered before the rest, because packageFolders() reads them to
        // learn which files to want.
        if (!gather(lists))
            return stopped();

        // The folders the lists name, the scripts, the archives: each gathered whole.
        QList<Folder> folders = packageFolders(lists);
        Folder archives{kArchivesFolder};
        for (const QString& archive : m_request.archives)
            archives.wanted.append({archive, m_request.allApplications});
        folders.prepend(archives);
        // The extra step is the lists folder, already gathered: with the archives, the scripts and
        // three packages the maximum is 6 and the bar starts at 1.
        m_view.setBarMax(OperationView::Bar::Total, static_cast<int>(folders.size()) + 1);
        m_view.setBarPosition(OperationView::Bar::Total, 1);
        for (Folder& folder : folders) {
            if (!gather(folder))
                return stopped();
            m_view.stepBar(OperationView::Bar::Total);
        }

        // From here on the mirror changes: a stop waits for the end, which comes in moments.
        m_view.appendLine(QStringLiteral(" "));
        m_view.appendLine(QStringLiteral("Colocando as Pastas Novas no Espelho..."));
        bool whole = true;
        // putInPlace() stands left of && so that it runs for every folder even after one has
        // failed: if the second of three fails, the third is still replaced and whole ends false.
        for (Folder& folder : folders)
            whole = putInPlace(folder) && whole;
        // A list only with the files it names: the lists go last, and only after every folder.
        if (whole)
            whole = putInPlace(lists);
        else
            keptAsItWas(lists, QStringLiteral("as listas ficam as anteriores"));
        // After a partial refresh the staging folder stays, so that the next run can take from it
        // the files whose hash still matches the manifest instead of fetching them again.
        if (whole)
            QDir(m_staging).removeRecursively();
        // Appended only now because the list stores a copy: taken earlier, it would miss a failure
        // counted while the lists were put in place.
        folders << lists;
        return summary(folders, whole);
    }

private:
    static QStringList listNames()
    {
        namespace l = packagelists;
        return {kScriptList, l::asx,      l::asxNFe,    l::asxSchemas,        l::acbrNFe,
                l::acbrNFSe, l::acbrMDFe, l::auxiliary, l::auxiliaryDeletions};
    }

    // The package folders and the scripts' folder, from the lists just gathered (or the
    // mirror's own, when unchanged).
    QList<Folder> packageFolders(const Folder& lists)
    {
        namespace l = packagelists;
        const QList<BatchDownload> batches = {
            l::asxFiles(m_fields),      l::asxNFeFiles(m_fields),       l::asxSchemaFiles(m_fields),
            l::acbrNFeFiles(m_fields),  l::acbrNFSeFiles(m_fields, {}), l::acbrMDFeFiles(m_fields),
            l::auxiliaryFiles(m_fields)};
        QList<Folder> folders;
        Folder scripts{kScriptsFolder};
        for (const QString& entry : entriesOf(lists, kScriptList))
            if (!entry.isEmpty())
                scripts.wanted.append({entry, false});
        if (!scripts.wanted.isEmpty())
            folders.append(scripts);
        for (const BatchDownload& batch : batches) {
            Folder folder{batch.remotePrefix};
            // Only this batch mixes folder entries with files and writes paths with backslashes,
            // which are turned into the slashes used by the server and the manifest. The provider
            // prefix is not applied here, so the files of all providers are mirrored.
            const bool nfse = batch.variation == BatchDownload::Variation::ProviderFilter;
            for (QString entry : entriesOf(lists, batch.listName)) {
                if (entry.isEmpty() || (nfse && !isFileEntry(entry)))
                    continue; // a folder entry: the PCs make it themselves
                if (nfse)
                    entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
                folder.wanted.append({entry, false});
            }
            if (!folder.wanted.isEmpty())
                folders.append(folder);
        }
        return folders;
    }

    QStringList entriesOf(const Folder& lists, const QString& name)
    {
        const QString staged = paths::in(m_staging, QString(kListsFolder).append(name));
        // A list whose fetch failed is also read from the mirror, not just an unchanged one. With
        // no copy there either, the result is empty and packageFolders() leaves that folder out.
        const QString file = lists.fetched.contains(name)
                                 ? staged
                                 : paths::in(m_request.destination, kListsFolder + name);
        if (!paths::fileExists(file))
            return {};
        QString why;
        const QStringList entries = readPackageList(file, &why);
        if (!why.isEmpty())
            m_view.detail(QStringLiteral("%1: %2").arg(name, why));
        return entries;
    }

    // Fetches the folder's manifest and the files it lacks into the staging folder; false
    // when the user stopped.
    bool gather(Folder& folder)
    {
        m_view.appendLine(QStringLiteral(" "));
        m_view.appendLine(QStringLiteral("Pasta ") + folder.remote);
        const QString stagedFolder = paths::in(m_staging, folder.remote);
        paths::makeFolder(stagedFolder);
        QuietView quiet(m_view);
        for (const QString& name : {signing::signatureName, signing::manifestName}) {
            const QString target = paths::in(stagedFolder, name);
            // A copy left by a stopped refresh must go first: the result of fetch() is ignored
            // here, so after a failed fetch openLocal() would otherwise judge the old manifest as
            // the current one.
            paths::removeFile(target);
            fetch(folder.remote + name, target, quiet, nullptr);
            if (m_view.stopRequested())
                return false;
        }
        const FolderVerdict& verdict =
            m_remote.signedFolders.openLocal(stagedFolder, folder.remote, m_view, m_remote.iniPath);
        folder.state = verdict.state;
        if (verdict.state == FolderVerdict::State::Refused) {
            // Counting each wanted file as failed, 12 for 12 wanted, is what makes putInPlace()
            // hold the folder back. Returning true lets the remaining folders still be gathered,
            // as false is kept for a user's stop.
            folder.failed = static_cast<int>(folder.wanted.size());
            m_view.failure(QStringLiteral("%1: %2").arg(folder.remote, verdict.cause));
            return true;
        }
        for (const Wanted& wanted : folder.wanted) {
            if (m_view.stopRequested())
                return false;
            gatherFile(folder, wanted, verdict);
        }
        // A stop during the last file's fetch comes after the loop's final check, so it is asked
        // once more.
        return !m_view.stopRequested();
    }

    void gatherFile(Folder& folder, const Wanted& wanted, const FolderVerdict& verdict)
    {
        const QString remotePath = folder.remote + wanted.path;
        // The path comes from a list or the request, so it is checked against both roots before
        // anything is read or written. An entry that climbs out with ".." is counted as failed,
        // and the folder is then not put in place.
        const std::optional<QString> target = paths::contained(m_request.destination, remotePath);
        const std::optional<QString> staged = paths::contained(m_staging, remotePath);
        if (!target || !staged) {
            m_view.appendLine(kItem + wanted.path + QStringLiteral(" .. Recusado"));
            m_view.failure(QStringLiteral("%1: o nome sai da pasta do espelho").arg(remotePath));
            ++folder.failed;
            return;
        }
        std::optional<QByteArray> hash;
        if (verdict.state == FolderVerdict::State::Verified) {
            hash = verdict.manifest->hashOf(wanted.path);
            if (!hash) {
                if (wanted.optional)
                    return; // not published: nothing to mirror
                m_view.appendLine(kItem + wanted.path + QStringLiteral(" .. Recusado"));
                m_view.failure(QStringLiteral("%1: %2").arg(remotePath, notListed));
                ++folder.failed;
                return;
            }
            // hash is known to be set here, so a missing target, which hashes to nullopt, cannot
            // pass as equal.
            if (sha256Of(*target) == hash) {
                m_view.appendLine(kItem + wanted.path + QStringLiteral(" .. Já no espelho"));
                ++folder.kept;
                return;
            }
            // Fetched by a refresh that stopped before putting it in place.
            if (sha256Of(*staged) == hash) {
                m_view.appendLine(kItem + wanted.path + QStringLiteral(" .. Concluído"));
                // Counted with the fetched files because it still has to be moved into the mirror;
                // summary() therefore reports it as downloaded.
                folder.fetched << wanted.path;
                return;
            }
        }
        paths::makeFolder(QFileInfo(*staged).path());
        m_view.appendLine(kItem + wanted.path);
        std::unique_ptr<ManifestCheck> check;
        // Without a verified manifest there is no hash to expect: check stays null and the file is
        // fetched on each run, even when the mirror has it.
        if (hash)
            check = std::make_unique<ManifestCheck>(ManifestCheck::expecting(*hash));
        // A stop is not a failure. Neither is an optional file that fails in a folder without a
        // verified manifest, since nothing says the server has it; the same file listed in a
        // verified manifest does count, and holds the whole folder back.
        if (fetch(remotePath, *staged, m_view, check.get()))
            folder.fetched << wanted.path;
        else if (!m_remote.fileServer.lastStopped() && !(wanted.optional && !hash))
            ++folder.failed;
    }

    bool fetch(const QString& remotePath, const QString& target, OperationView& view,
               ReceivedCheck* check)
    {
        FileServerSession& server = m_remote.fileServer;
        if (m_fields.usesFtp())
            return server.downloadFtp(remotePath, target, view, m_remote.clock, check);
        return server.downloadHttp(httpAddress(m_base, remotePath), target, view, m_remote.clock,
                                   check, cachingOf(remotePath));
    }

    // The folder's new files, then its manifest: a PC that reads the new manifest finds every
    // file it names. A folder that lacks a file stays as it was.
    bool putInPlace(Folder& folder)
    {
        if (folder.failed > 0) {
            keptAsItWas(folder, QStringLiteral("%1 arquivo(s) não baixado(s)").arg(folder.failed));
            return false;
        }
        const bool verified = folder.state == FolderVerdict::State::Verified;
        const QString mirrored = paths::in(m_request.destination, folder.remote);
        if (!verified) // an old manifest would refuse the new files
            for (const QString& name : {signing::manifestName, signing::signatureName})
                paths::removeFile(paths::in(mirrored, name));
        QStringList order = folder.fetched;
        if (verified)
            order << signing::manifestName << signing::signatureName;
        // No new files does not mean no change: a manifest that merely dropped a file leaves
        // nothing to fetch, yet differs from the mirror's and must still replace it.
        if (folder.fetched.isEmpty() && verified && sameManifest(folder))
            return true; // nothing new
        for (const QString& path : order) {
            // Relies on gatherFile(), which adds a path to fetched only after both contained()
            // calls gave a place for it.
            const QString from = *paths::contained(m_staging, folder.remote + path);
            const QString to = *paths::contained(m_request.destination, folder.remote + path);
            QString why;
            if (!paths::makeFolder(QFileInfo(to).path(), &why)) {
                failedToPlace(folder, to, why);
                return false;
            }
            // replaceFile() gives 0 on success and otherwise a system code, which is mapped to an
            // errno before its text is looked up.
            if (const int error = platform::replaceFile(from, to)) {
                failedToPlace(folder, to, systemerror::text(platform::errnoOfSystemCode(error)));
                return false;
            }
        }
        m_view.appendLine(kItem + folder.remote);
        return true;
    }

    bool sameManifest(const Folder& folder) const
    {
        // Both files are compared by content. One missing from the mirror hashes to nullopt and so
        // differs from the staged copy, which makes putInPlace() go on and install it.
        for (const QString& name : {signing::manifestName, signing::signatureName})
            if (sha256Of(paths::in(paths::in(m_staging, folder.remote), name)) !=
                sha256Of(paths::in(paths::in(m_request.destination, folder.remote), name)))
                return false;
        return true;
    }

    void failedToPlace(Folder& folder, const QString& file, const QString& why)
    {
        const QString text = QStringLiteral("%1: não foi possível pôr %2 no espelho: %3")
                                 .arg(folder.remote, QDir::toNativeSeparators(file), why);
        m_view.appendLine(kItem + text);
        m_view.failure(text);
        ++folder.failed;
    }

    // Only records the line: summary() prints these after the totals, once every folder has been
    // dealt with.
    void keptAsItWas(const Folder& folder, const QString& why)
    {
        m_keptFolders << QStringLiteral("%1 (%2)").arg(folder.remote, why);
    }

    Outcome stopped()
    {
        m_view.appendLine(QStringLiteral(" "));
        m_view.appendLine(
            QStringLiteral("Interrompido pelo usuário: o espelho ficou como estava."));
        return Outcome::EndedEarly;
    }

    // whole alone decides the outcome. It is already false whenever a folder has failures, because
    // putInPlace() returns false both for files that did not come and for one it could not place.
    Outcome summary(const QList<Folder>& folders, bool whole)
    {
        qsizetype fetched = 0;
        int kept = 0;
        int failed = 0;
        for (const Folder& folder : folders) {
            fetched += folder.fetched.size();
            kept += folder.kept;
            failed += folder.failed;
        }
        m_view.appendLine(QStringLiteral(" "));
        m_view.appendLine(QStringLiteral("%1 Arquivos foram Baixados; %2 já estavam no espelho.")
                              .arg(fetched)
                              .arg(kept));
        if (failed > 0)
            m_view.appendLine(QString::number(failed) +
                              QStringLiteral(" Arquivos não foram Baixados."));
        for (const QString& line : m_keptFolders)
            m_view.appendLine(QStringLiteral("Pasta mantida como estava: ") + line);
        if (whole) {
            m_view.appendLine(QStringLiteral("Espelho Atualizado com Sucesso."));
            return Outcome::Success;
        }
        m_view.appendLine(
            QStringLiteral("O espelho não foi atualizado por inteiro: os computadores "
                           "continuam com a versão anterior das pastas acima."));
        return Outcome::SomethingFailed;
    }

    const Fields& m_fields;
    const MirrorRequest& m_request;
    OperationView& m_view;
    const Remote& m_remote;
    QString m_staging;
    QString m_base;
    QStringList m_keptFolders;
};

} // namespace officemirror

Outcome mirror(const Fields& fields, const MirrorRequest& request, OperationView& view,
               const Remote& remote)
{
    return officemirror::Mirror(fields, request, view, remote).run();
}

} // namespace transfer
