#include "dbupdate/OfflineUpdate.h"

#include "common/Fields.h"
#include "common/FileOps.h"
#include "common/InputFile.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "common/SystemErrorText.h"
#include "dbupdate/DatabaseUpdate.h"
#include "dbupdate/OnlineUpdate.h"
#include "dbupdate/ScriptFile.h"
#include "platform/FileCopy.h"
#include "transfer/ManifestCheck.h"
#include "transfer/SignedFolders.h"

#include <QFileInfo>
#include <cerrno>

namespace dbupdate {

namespace {

// The same existing folder, however its path was written (links, "..", a final separator).
bool sameFolder(const QString& a, const QString& b)
{
    const QString first = QFileInfo(a).canonicalFilePath();
    const QString second = QFileInfo(b).canonicalFilePath();
    // Compared as the file system compares names (without regard to case on Windows).
    return !first.isEmpty() && !second.isEmpty() && QFileInfo(first) == QFileInfo(second);
}

// Brings a file of the chosen folder into Downloads: a copy, or nothing to do when the chosen
// folder is Downloads itself. Gives 0 when the file is there, else the system's error number,
// and the failure to the journal.
int bringIn(const QString& from, const QString& to, bool inside, OperationView& view)
{
    const int error =
        inside ? (paths::fileExists(to) ? 0 : ENOENT) : platform::copyNoReplace(from, to);
    if (error == 0)
        return 0;
    if (inside)
        view.failure(QStringLiteral("%1: %2").arg(to, systemerror::text(error)));
    else
        view.failure(
            QStringLiteral("não foi possível copiar %1 para %2: %3")
                .arg(from, to, systemerror::text(std::error_code(error, std::system_category()))));
    return error;
}

} // namespace

QString missingListMessage(const QString& looked, int error)
{
    return QStringLiteral("Falha ao Carregar o Arquivo: ListaPaths2020.txt\r\rErro: %1 (%2: %3)")
        .arg(error)
        .arg(systemerror::text(std::error_code(error, std::system_category())), looked);
}

const transfer::FolderVerdict& offlineManifest(const QString& folder, OperationView& view,
                                               transfer::SignedFolders& signedFolders,
                                               const QString& iniPath)
{
    return signedFolders.openLocal(folder, scriptsRemoteFolder, view, iniPath);
}

std::optional<QString> signatureRefusal(const transfer::FolderVerdict& verdict,
                                        const QString& entry, const QString& file)
{
    using State = transfer::FolderVerdict::State;
    if (verdict.state == State::Unsigned)
        return std::nullopt;
    if (verdict.state == State::Refused)
        return verdict.cause;
    const std::optional<QByteArray> hash = verdict.manifest->hashOf(entry);
    if (!hash)
        return transfer::notListed;
    QString why;
    const std::optional<QByteArray> bytes = inputfile::read(file, inputfile::kListLimit, &why);
    if (!bytes)
        return why;
    transfer::ManifestCheck check = transfer::ManifestCheck::expecting(*hash);
    check.start();
    check.feed(bytes->constData(), bytes->size());
    return check.refusal();
}

std::optional<QString> listRefusal(const transfer::FolderVerdict& verdict, const QString& file)
{
    // A list only names scripts, each checked on its own: it is checked where it is signed.
    if (verdict.state != transfer::FolderVerdict::State::Verified ||
        !verdict.manifest->hashOf(scriptListName))
        return std::nullopt;
    return signatureRefusal(verdict, scriptListName, file);
}

Outcome updateOffline(const Fields& fields, OperationView& view, const Database& database,
                      transfer::SignedFolders& signedFolders)
{
    ScriptTimes times;
    return updateOfflineTimed(fields, view, database, signedFolders, times);
}

Outcome updateOfflineTimed(const Fields& fields, OperationView& view, const Database& database,
                           transfer::SignedFolders& signedFolders, ScriptTimes& times)
{
    const std::optional<QString> source =
        view.chooseFolder(QStringLiteral("Selecione a Pasta de Destino"));
    if (!source)
        return Outcome::EndedEarly; // cancelled: no message, the database untouched

    DatabaseUpdate update(fields, view, database);
    // Copying the Downloads folder onto itself would first delete what it copies from.
    const bool inside = sameFolder(*source, update.downloadsFolder());
    if (inside)
        update.runInsideDownloadsFolder();
    update.updatePreamble();

    const QString sourceList = paths::in(*source, scriptListName);
    const int copyError = bringIn(sourceList, update.listFile(), inside, view);
    if (!paths::fileExists(update.listFile())) {
        view.warning(missingListMessage(sourceList, copyError));
        return Outcome::EndedEarly;
    }

    // Every script is checked against the folder's manifest as it is copied, before any runs;
    // the list too, where the manifest covers it.
    const transfer::FolderVerdict& manifest =
        offlineManifest(*source, view, signedFolders, database.iniPath);
    if (const std::optional<QString> refusal = listRefusal(manifest, update.listFile())) {
        view.failure(QStringLiteral("%1 recusado: %2").arg(scriptListName, *refusal));
        view.warning(
            QStringLiteral("Falha ao Carregar o Arquivo: ListaPaths2020.txt\r\rRecusado: ") +
            *refusal);
        return Outcome::EndedEarly;
    }
    update.readScriptList();
    if (!update.lockDatabase())
        return Outcome::EndedEarly;
    const std::optional<int> copied = update.fetchMissingScripts(
        OperationView::Bar::Current, [&](const QString& entry, const QString& localFile) {
            bringIn(paths::in(*source, paths::local(entry)), localFile, inside, view);
            if (!paths::fileExists(localFile)) {
                view.warning(QStringLiteral("Falha ao Baixar o Arquivo: ") + entry);
                return DatabaseUpdate::Fetch::EndOperation;
            }
            if (const std::optional<QString> refusal =
                    signatureRefusal(manifest, entry, localFile)) {
                view.appendToLastLine(QStringLiteral(" .. Recusado: ") + *refusal);
                view.failure(QStringLiteral("script \"%1\" recusado: %2").arg(entry, *refusal));
                if (!inside)
                    fileops::remove(localFile, view);
                view.warning(QStringLiteral("Falha ao Baixar o Arquivo: ") + entry +
                             QStringLiteral("\r\rRecusado: ") + *refusal);
                return DatabaseUpdate::Fetch::EndOperation;
            }
            return DatabaseUpdate::Fetch::Fetched;
        });
    const bool ended = !copied || !update.applyUpdateScripts(*copied, LabelForm::Offline);
    times = update.times();
    if (ended)
        return Outcome::EndedEarly;
    update.reportUpdateResult();
    return update.outcome(); // the list's copy stays; the next update deletes it
}

} // namespace dbupdate
