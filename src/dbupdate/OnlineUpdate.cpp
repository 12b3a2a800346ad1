#include "dbupdate/OnlineUpdate.h"

#include "common/Fields.h"
#include "common/FileOps.h"
#include "common/OperationView.h"
#include "dbupdate/DatabaseUpdate.h"
#include "transfer/Downloads.h"
#include "transfer/Remote.h"
#include "transfer/SignedFolders.h"

namespace dbupdate {

namespace {
const QString listFolder = QStringLiteral("downloads/");
} // namespace

Outcome updateOnline(const Fields& fields, OperationView& view, const Database& database,
                     const transfer::Remote& remote)
{
    ScriptTimes times;
    return updateOnlineTimed(fields, view, database, remote, times);
}

Outcome updateOnlineTimed(const Fields& fields, OperationView& view, const Database& database,
                          const transfer::Remote& remote, ScriptTimes& times)
{
    DatabaseUpdate update(fields, view, database);
    update.updatePreamble();
    if (!transfer::connectIfFtp(fields, view, remote))
        return Outcome::EndedEarly; // the warning was shown

    // Not tested: a list that did not come makes the next step fail with its error. The list
    // folder's manifest is met by the download; its line follows the list's own.
    transfer::downloadWithRetry(listRemotePath, update.listFile(), fields, view, remote);
    remote.signedFolders.announce(listFolder, fields, view, remote);
    update.readScriptList();
    if (!update.lockDatabase())
        return Outcome::EndedEarly;
    // No script of a folder whose manifest does not hold is fetched, so none of them runs.
    remote.signedFolders.open(scriptsRemoteFolder, fields, view, remote);

    const std::optional<int> fetched = update.fetchMissingScripts(
        OperationView::Bar::Total, [&](const QString& entry, const QString& localFile) {
            const bool ok = transfer::downloadWithRetry(scriptsRemoteFolder + entry, localFile,
                                                        fields, view, remote);
            return ok ? DatabaseUpdate::Fetch::Fetched : DatabaseUpdate::Fetch::NotFetched;
        });
    const bool ended = !fetched || !update.applyUpdateScripts(*fetched, LabelForm::Online);
    times = update.times();
    if (ended)
        return Outcome::EndedEarly;
    update.reportUpdateResult();
    fileops::remove(update.listFile(), view);
    return update.outcome();
}

} // namespace dbupdate
