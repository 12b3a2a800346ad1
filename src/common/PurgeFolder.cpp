#include "common/PurgeFolder.h"

#include "platform/RemoveEntry.h"

#include <QDir>
#include <QFileInfo>

void PurgeFolder(const QString& folder)
{
    // A folder that is itself a link goes as a link (what it leads to is not ours to empty)
    // and an empty folder of its own takes its place.
    if (platform::isLink(folder)) {
        platform::removeEntry(folder);
        QDir().mkdir(folder);
        return;
    }
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link to a folder (on Windows also a junction) is removed as a link, never followed.
        if (entry.isDir() && !platform::isLink(entry.filePath()))
            PurgeFolder(entry.filePath());
        platform::removeEntry(entry.filePath());
    }
}
