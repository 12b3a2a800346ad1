#include "common/PurgeFolder.h"

#include "platform/RemoveEntry.h"

#include <QDir>
#include <QFileInfo>

void PurgeFolder(const QString& folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link to a folder (on Windows also a junction) is removed as a link, never followed.
        if (entry.isDir() && !platform::isLink(entry.filePath()))
            PurgeFolder(entry.filePath());
        platform::removeEntry(entry.filePath());
    }
}
