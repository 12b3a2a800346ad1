#include "transfer/PackageList.h"

#include "common/Fields.h"
#include "common/FileOps.h"
#include "common/IniFile.h"
#include "common/InputFile.h"
#include "common/OperationError.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "common/TextCodec.h"
#include "common/TextLines.h"
#include "common/TrocarTexto.h"
#include "transfer/BatchFetcher.h"
#include "transfer/Downloads.h"
#include "transfer/FileServerSession.h"
#include "transfer/ReceivedCheck.h"
#include "transfer/Remote.h"
#include "transfer/ServerSettings.h"
#include "transfer/SignedFolders.h"

namespace transfer {

bool isFileEntry(const QString& entry)
{
    const QString tail = entry.right(4);
    return !tail.isEmpty() && QStringLiteral(".xsd|.txt").contains(tail);
}

namespace {

constexpr int kEntryLimit = 4096;
const QString kItem = QStringLiteral("   -> ");
const QString kListsFolder = QStringLiteral("downloads/");

// Not taken by the provider filter: only the total bar moves.
bool passedOver(const BatchDownload& batch, const QString& entry)
{
    return batch.variation == BatchDownload::Variation::ProviderFilter &&
           !entry.startsWith(batch.providerPrefix);
}

// made: where the folder is made (the staging folder's place for it when the batch stages);
// shown: the local folder it names.
void makeFolderEntry(const QString& made, const QString& shown, OperationView& view)
{
    if (paths::folderExists(made))
        return;
    QString why;
    const bool ok = paths::makeFolder(made, &why);
    if (ok)
        view.folderMade(made);
    view.appendLine(kItem + shown);
    if (!ok)
        view.failure(QStringLiteral("não foi possível criar a pasta %1: %2").arg(made, why));
}

// The old copy goes away before the fetch, or aside into Backups for the auxiliary files (an
// older backup stays, and the fetch then replaces the copy). False when an old copy to delete
// stays: the fetch could not replace it either. present: whether anything was at target
// when its containment was checked a moment ago; nothing there, nothing to set aside.
bool setAside(const BatchDownload& batch, const QString& entry, const QString& target, bool present,
              const Fields& fields, OperationView& view)
{
    if (!present || !paths::fileExists(target))
        return true;
    if (batch.variation == BatchDownload::Variation::KeepBackup) {
        const auto backup =
            paths::contained(paths::in(fields.mainFolder, QStringLiteral("Backups")), entry);
        if (backup)
            fileops::move(target, *backup, view);
        return true;
    }
    return fileops::remove(target, view);
}

// The entry's refusal: one item line and a failure for the journal.
void refuse(const BatchDownload& batch, const QString& entry, const QString& reason,
            const QString& why, OperationView& view)
{
    view.appendLine(kItem + paths::in(batch.localFolder, entry) +
                    QStringLiteral(" .. Recusado (%1)").arg(reason));
    view.failure(QStringLiteral("entrada \"%1\" recusada: %2").arg(entry, why));
}

using Outcome = BatchFetcher::Outcome;

// An entry's local target, and whether anything was at it when its containment was checked.
struct Target
{
    QString path; // empty when the entry fetches nothing
    bool present = true;
    QString staged = {}; // a staging batch's: where the entry is fetched instead

    const QString& written() const { return staged.isEmpty() ? path : staged; }
};

// Where a staging batch writes the entry; the local target itself otherwise (or nothing when
// the entry would leave the staging folder, which the containment of the local folder has
// already refused).
std::optional<QString> stagedPlace(const BatchDownload& batch, const QString& entry)
{
    if (batch.stagingFolder.isEmpty())
        return QString();
    return paths::contained(batch.stagingFolder, entry);
}

// The walk of one entry of a batch, with what the batch resolved once for all of them: the
// folder's signed manifest and where its files come from (the FTP path, or the HTTP base the
// operation connected to). An entry asks neither the settings file nor the server.
class EntryWalk
{
public:
    EntryWalk(const BatchDownload& batch, const FolderVerdict& verdict, const Fields& fields,
              bool ftp, QString httpBase)
        : m_batch(batch), m_verdict(verdict), m_fields(fields), m_ftp(ftp),
          m_httpBase(std::move(httpBase))
    {
    }

    // The local target an entry would be fetched to, or an empty path when it fetches nothing.
    Target target(const QString& entry) const
    {
        if (passedOver(m_batch, entry))
            return {};
        if (m_batch.variation == BatchDownload::Variation::ProviderFilter && !isFileEntry(entry))
            return {};
        if (paths::unholdableReason(entry))
            return {};
        Target target;
        target.path =
            paths::contained(m_batch.localFolder, entry, &target.present).value_or(QString());
        if (target.path.isEmpty())
            return target;
        const std::optional<QString> staged = stagedPlace(m_batch, entry);
        if (!staged)
            return {}; // the full checks refuse it
        target.staged = *staged;
        return target;
    }

    // The entry's steps before its fetch, in list order: the provider filter, containment, the
    // Windows name rules, the staging place, the NFS-e folder entries, the old copy set aside
    // and the item line. Gives the fetch (source, the place written and the signed hash's
    // check) or, without one, the outcome. known: the entry's target when it was just taken
    // and is not empty, so that its checks passed a moment ago and are not made again.
    std::optional<BatchFetcher::Fetch> prepare(const QString& entry, OperationView& view,
                                               Outcome* outcome, const Target& known = {}) const
    {
        *outcome = Outcome::Uncounted;
        if (!known.path.isEmpty())
            return fetchFor(entry, known, view, outcome);
        if (passedOver(m_batch, entry))
            return std::nullopt;
        const bool nfse = m_batch.variation == BatchDownload::Variation::ProviderFilter;
        bool present = true;
        const auto target = paths::contained(m_batch.localFolder, entry, &present);
        if (!target) {
            refuse(m_batch, entry, QStringLiteral("fora da pasta"),
                   QStringLiteral("sai da pasta %1 (caminho absoluto, unidade, \"..\", quebra de "
                                  "linha ou link)")
                       .arg(m_batch.localFolder),
                   view);
            *outcome = Outcome::Failed;
            return std::nullopt;
        }
        if (const std::optional<QString> reason = paths::unholdableReason(entry)) {
            refuse(m_batch, entry, *reason,
                   QStringLiteral("o Windows não aceita o nome (%1)").arg(*reason), view);
            *outcome = Outcome::Failed;
            return std::nullopt;
        }
        const std::optional<QString> staged = stagedPlace(m_batch, entry);
        if (!staged) {
            refuse(m_batch, entry, QStringLiteral("fora da pasta"),
                   QStringLiteral("sai da pasta %1").arg(m_batch.stagingFolder), view);
            *outcome = Outcome::Failed;
            return std::nullopt;
        }
        if (nfse && !isFileEntry(entry)) {
            makeFolderEntry(staged->isEmpty() ? *target : *staged, *target, view);
            return std::nullopt;
        }
        return fetchFor(entry, {*target, present, *staged}, view, outcome);
    }

private:
    // The fetch of an entry that passed its checks: the item line, then the old copy set aside
    // (a staging batch leaves it: the package's commit replaces it).
    std::optional<BatchFetcher::Fetch> fetchFor(const QString& entry, const Target& target,
                                                OperationView& view, Outcome* outcome) const
    {
        view.appendLine(kItem + target.path);
        if (target.staged.isEmpty() &&
            !setAside(m_batch, entry, target.path, target.present, m_fields, view)) {
            *outcome = Outcome::Failed;
            return std::nullopt;
        }
        const bool nfse = m_batch.variation == BatchDownload::Variation::ProviderFilter;
        // The entry's path below the package folder, as its manifest lists it.
        const QString path =
            nfse ? TrocarTexto(entry, QStringLiteral("\\"), QStringLiteral("/")) : entry;
        const QString remotePath = m_batch.remotePrefix + path;
        return BatchFetcher::Fetch{m_ftp ? remotePath : httpAddress(m_httpBase, remotePath),
                                   target.written(), m_verdict.checkFor(path)};
    }

    const BatchDownload& m_batch;
    const FolderVerdict& m_verdict;
    const Fields& m_fields;
    bool m_ftp;
    QString m_httpBase;
};

// One entry's fetch on the session's own connection.
bool fetchOne(const BatchFetcher::Fetch& fetch, bool ftp, OperationView& view, const Remote& remote)
{
    return ftp ? remote.fileServer.downloadFtp(fetch.source, fetch.target, view, remote.clock,
                                               fetch.check.get())
               : remote.fileServer.downloadHttp(fetch.source, fetch.target, view, remote.clock,
                                                fetch.check.get());
}

// Over FTP a batch takes its files' sizes from one listing of each folder, shared by its
// connections; single files outside a batch ask SIZE.
class ListedSizes
{
public:
    ListedSizes(FileServerSession& server, bool ftp) : m_server(server)
    {
        m_server.setListedSizes(ftp);
    }
    ~ListedSizes() { m_server.setListedSizes(false); }
    ListedSizes(const ListedSizes&) = delete;
    ListedSizes& operator=(const ListedSizes&) = delete;

private:
    FileServerSession& m_server;
};

} // namespace

QStringList readPackageList(const QString& path, QString* why)
{
    const auto unreadable = [&](const QString& reason) {
        if (why)
            *why = reason;
        return OperationError(QStringLiteral("Não foi possível abrir o arquivo \"%1\".").arg(path));
    };
    const auto tooLong = [&] {
        return unreadable(QStringLiteral("lista com mais de %1 entradas").arg(kListEntryLimit));
    };
    // A FIFO, a device or an endless file is a list that cannot be read, like a missing one.
    QString reason;
    const std::optional<QByteArray> bytes = inputfile::read(path, kListByteLimit, &reason);
    if (!bytes)
        throw unreadable(reason);
    const QString text = textcodec::decode(*bytes);
    QStringList entries;
    textlines::forEach(text, [&](QStringView line, bool last) {
        if (last && line.isEmpty())
            return; // the text ended with a break
        if (entries.size() == kListEntryLimit)
            throw tooLong();
        entries << line.left(kEntryLimit).toString();
    });
    return entries;
}

QString downloadsFolder(const Fields& fields)
{
    return paths::in(fields.mainFolder, QStringLiteral("Downloads"));
}

QString localList(const Fields& fields, const QString& listName)
{
    return paths::in(downloadsFolder(fields), listName);
}

void prepareBatches(const QList<BatchDownload>& batches, const Fields& fields, const Remote& remote)
{
    if (!fields.usesFtp())
        return;
    QStringList folders;
    for (const BatchDownload& batch : batches)
        folders << batch.remotePrefix;
    remote.fileServer.standBy(serversettings::connections(IniFile(remote.iniPath)) - 1, folders);
}

void fetchLists(const QStringList& listNames, const Fields& fields, OperationView& view,
                const Remote& remote, const QString& totalCaption)
{
    fileops::makeFolder(downloadsFolder(fields), view);
    for (const QString& name : listNames)
        if (!fileops::remove(localList(fields, name), view))
            // A failed fetch would leave the old copy to be read as this run's list.
            throw OperationError(QStringLiteral("Não foi possível excluir o arquivo \"%1\".")
                                     .arg(localList(fields, name)));
    view.appendLine(listNames.size() == 1
                        ? QStringLiteral("Efetuando Download da Lista de Arquivos...")
                        : QStringLiteral("Efetuando Download das Listas de Arquivos..."));
    remote.signedFolders.open(kListsFolder, fields, view, remote);
    const bool counted = !totalCaption.isEmpty();
    if (counted) {
        view.setBarCaption(OperationView::Bar::Total, totalCaption);
        view.setBarMax(OperationView::Bar::Total, static_cast<int>(listNames.size()));
        view.setBarPosition(OperationView::Bar::Total, 0);
    }
    for (const QString& name : listNames) {
        view.appendLine(kItem + name);
        downloadWithRetry(kListsFolder + name, localList(fields, name), fields, view, remote);
        if (counted)
            view.stepBar(OperationView::Bar::Total);
    }
}

BatchResult batchDownload(const BatchDownload& batch, const Fields& fields, OperationView& view,
                          const Remote& remote)
{
    BatchResult result;
    // Stopped while the lists came: the missing list is no error, and nothing was tried.
    if (view.stopRequested()) {
        result.stopped = true;
        return result;
    }
    view.appendLine(QStringLiteral(" "));
    view.appendLine(QStringLiteral("Baixando Arquivos da Lista ... ") + batch.listName);
    QString unread;
    QStringList entries;
    try {
        entries = readPackageList(localList(fields, batch.listName), &unread);
    } catch (const OperationError&) {
        view.detail(QStringLiteral("%1: %2").arg(batch.listName, unread));
        throw;
    }
    // Once for every entry: the folder's manifest, where its files come from, the connections.
    const FolderVerdict& verdict =
        remote.signedFolders.open(batch.remotePrefix, fields, view, remote);
    const bool ftp = fields.usesFtp();
    const IniFile ini(remote.iniPath);
    const EntryWalk walk(batch, verdict, fields, ftp,
                         ftp ? QString() : serversettings::urlBase(ini));
    const int connections = serversettings::connections(ini);
    const ListedSizes listedSizes(remote.fileServer, ftp);

    view.setBarCaption(OperationView::Bar::Current, QStringLiteral("Baixando Arquivos"));
    view.setBarMax(OperationView::Bar::Total, static_cast<int>(entries.size()));
    view.setBarPosition(OperationView::Bar::Total, 0);

    qsizetype tallied = 0; // entries done, in list order
    const auto tally = [&](Outcome outcome) {
        ++tallied;
        if (outcome == Outcome::Succeeded)
            ++result.succeeded;
        else if (outcome == Outcome::Failed)
            ++result.failed;
        else if (outcome == Outcome::Stopped)
            ++result.untried;
    };
    if (connections > 1) {
        BatchFetcher fetcher(remote.fileServer, ftp, remote.clock, connections);
        // The fetcher asks an entry's target right before preparing it.
        std::pair<int, Target> lastTarget{-1, Target()};
        const auto targetOf = [&](int i) {
            lastTarget = {i, walk.target(entries[i])};
            return lastTarget.second.written();
        };
        const auto prepare = [&](int i, OperationView& log, Outcome* outcome) {
            return walk.prepare(entries[i], log, outcome,
                                lastTarget.first == i ? lastTarget.second : Target());
        };
        result.stopped =
            !fetcher.run(static_cast<int>(entries.size()), targetOf, prepare, tally, view);
    } else {
        for (const QString& entry : entries) {
            if (view.stopRequested()) {
                result.stopped = true;
                break;
            }
            Outcome outcome = Outcome::Uncounted;
            if (const auto fetch = walk.prepare(entry, view, &outcome))
                outcome = fetchOne(*fetch, ftp, view, remote) ? Outcome::Succeeded
                          : remote.fileServer.lastStopped()   ? Outcome::Stopped
                                                              : Outcome::Failed;
            tally(outcome);
            view.stepBar(OperationView::Bar::Total);
        }
    }

    if (result.stopped)
        for (qsizetype i = tallied; i < entries.size(); ++i)
            if (!walk.target(entries[i]).path.isEmpty())
                ++result.untried;
    // After a stop only what was fetched counts as fetched: the entries never tried are not.
    if (batch.variation == BatchDownload::Variation::KeepBackup)
        view.appendLine(
            QString::number(result.stopped ? result.succeeded : entries.size() - result.failed) +
            QStringLiteral(" Arquivos foram Baixados."));
    else
        view.appendLine(QString::number(result.succeeded) +
                        QStringLiteral(" Arquivos foram Baixados com Sucesso."));
    if (result.failed > 0)
        view.appendLine(QString::number(result.failed) +
                        QStringLiteral(" Arquivos não foram Baixados."));
    if (result.stopped)
        view.appendLine(QStringLiteral("Interrompido pelo usuário: ") +
                        QString::number(result.untried) +
                        QStringLiteral(" Arquivos não foram tentados."));
    return result;
}

void dropLists(const QStringList& listNames, const Fields& fields, OperationView& view)
{
    for (const QString& name : listNames)
        fileops::remove(localList(fields, name), view);
}

} // namespace transfer
