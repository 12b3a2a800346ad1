#pragma once

#include <QString>
#include <vector>

class OperationView;

namespace fiscal {

// A folder a fiscal package needs, and the folder field its path is built on.
struct WorkFolder
{
    QString field; // the text of the folder field
    QString path;  // the field itself or a folder below it
};

// The folder and relative (written with backslashes) below it, with the local separator.
WorkFolder below(const QString& field, const QString& relative);
inline WorkFolder itself(const QString& field)
{
    return {field, field};
}

// Clears the log, writes "Verificando Estrutura das Pastas..." and one item line per folder,
// creating the missing ones. A folder built on an empty field ends the operation with
// "Unable to create directory": it would otherwise land in the file system's root.
void checkFolderStructure(const std::vector<WorkFolder>& folders, OperationView& view);

} // namespace fiscal
