#include "dbupdate/OfflineUpdate.h"

#include "common/Fields.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "dbupdate/DatabaseUpdate.h"
#include "dbupdate/ScriptFile.h"
#include "platform/FileCopy.h"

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

} // namespace

Outcome updateOffline(const Fields& fields, OperationView& view, Session& session)
{
    const std::optional<QString> source =
        view.chooseFolder(QStringLiteral("Selecione a Pasta de Destino"));
    if (!source)
        return Outcome::EndedEarly; // cancelled: no message, the database untouched

    DatabaseUpdate update(fields, view, session);
    // Copying the Downloads folder onto itself would first delete what it copies from.
    const bool inside = sameFolder(*source, update.downloadsFolder());
    if (inside)
        update.runInsideDownloadsFolder();
    update.updatePreamble();

    const int copyError =
        inside ? (paths::fileExists(update.listFile()) ? 0 : ENOENT)
               : platform::copyNoReplace(paths::in(*source, scriptListName), update.listFile());
    if (!paths::fileExists(update.listFile())) {
        view.warning(QStringLiteral("Falha ao Carregar o Arquivo: ListaPaths2020.txt\r\rErro: ") +
                     QString::number(copyError));
        return Outcome::EndedEarly;
    }

    update.readScriptList();
    const std::optional<int> copied = update.fetchMissingScripts(
        OperationView::Bar::Current, [&](const QString& entry, const QString& localFile) {
            if (!inside)
                platform::copyNoReplace(paths::in(*source, paths::local(entry)), localFile);
            if (paths::fileExists(localFile))
                return DatabaseUpdate::Fetch::Fetched;
            view.warning(QStringLiteral("Falha ao Baixar o Arquivo: ") + entry);
            return DatabaseUpdate::Fetch::EndOperation;
        });
    if (!copied || !update.applyUpdateScripts(*copied, LabelForm::Offline))
        return Outcome::EndedEarly;
    update.reportUpdateResult();
    return update.outcome(); // the list's copy stays; the next update deletes it
}

} // namespace dbupdate
