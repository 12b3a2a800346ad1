/*
 * Wraps file steps so that a failure reaches the operation's view with the path and the reason.
 * Each function returns the outcome and leaves it to the caller to go on or stop.
 */
#include "common/FileOps.h"

#include "common/OperationView.h"
#include "common/Paths.h"
#include "platform/FileReplace.h"
#include "platform/FileUsers.h"

namespace fileops {

bool makeFolder(const QString& folder, OperationView& view)
{
    QString why;
    if (paths::makeFolder(folder, &why)) {
        // Reported only after success.
        view.folderMade(folder);
        return true;
    }
    view.failure(QStringLiteral("não foi possível criar a pasta %1: %2").arg(folder, why));
    return false;
}

bool move(const QString& from, const QString& to, OperationView& view)
{
    QString why;
    if (paths::moveNoReplace(from, to, &why))
        return true;
    view.failure(QStringLiteral("não foi possível mover %1 para %2: %3").arg(from, to, why));
    return false;
}

// After a failed deletion the reason is extended with the programs holding the file, if they can
// be found. The same reason then goes to both the status line and the failure.
bool remove(const QString& path, OperationView& view)
{
    QString why;
    if (paths::removeFile(path, &why))
        return true;
    // Held open by another program: the one to close, where the system can name it.
    if (platform::heldOpen(path))
        if (const std::vector<platform::FileUser> users = platform::usersOf({path}); !users.empty())
            why += QStringLiteral(". ") + platform::closeRequest(users);
    view.appendLine(QStringLiteral("   -> Não foi possível excluir %1: %2").arg(path, why));
    view.failure(QStringLiteral("não foi possível excluir %1: %2").arg(path, why));
    return false;
}

} // namespace fileops
