#include "common/RequiredFolders.h"

#include "common/Fields.h"

namespace requiredfolders {

QString emptyOne(const Fields& f, unsigned needed)
{
    const struct
    {
        Folder folder;
        const QString& value;
        const char* name;
    } folders[] = {
        {Main, f.mainFolder, "A pasta principal"},
        {System, f.systemFolder, "A pasta do sistema"},
        {Startup, f.startupFolder, "A pasta de início"},
        {Fiscal, f.fiscalFolder, "A pasta fiscal"},
        {Schemas, f.schemasFolder, "A pasta dos schemas"},
    };
    for (const auto& folder : folders)
        if ((needed & folder.folder) && folder.value.trimmed().isEmpty())
            return QString::fromUtf8(folder.name) + QStringLiteral(" não foi informada.");
    return {};
}

} // namespace requiredfolders
