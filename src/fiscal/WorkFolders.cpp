/*
 * Pairs each path with the field it came from, so that the later check can refuse an empty field
 * before making any folder from it.
 */
#include "fiscal/WorkFolders.h"

#include "common/FileOps.h"
#include "common/OperationError.h"
#include "common/OperationView.h"
#include "common/Paths.h"

namespace fiscal {

WorkFolder below(const QString& field, const QString& relative)
{
    return {field, paths::in(field, paths::local(relative))};
}

void checkFolderStructure(const std::vector<WorkFolder>& folders, OperationView& view)
{
    view.clearLog();
    view.appendLine(QStringLiteral("Verificando Estrutura das Pastas..."));
    for (const WorkFolder& folder : folders) {
        view.appendLine(QStringLiteral("   -> ") + folder.path);
        // Tested on the field, since a joined path need not be empty when its field is; folders
        // earlier in the list have already been handled by then.
        if (folder.field.isEmpty())
            throw OperationError(QStringLiteral("Unable to create directory"));
        if (!paths::folderExists(folder.path))
            fileops::makeFolder(folder.path, view);
    }
}

} // namespace fiscal
