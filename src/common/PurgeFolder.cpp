#include "common/PurgeFolder.h"

#include "common/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A link to a folder is a folder entry on Windows, removed as a folder there.
void removeEntry(const QString& path)
{
    if (!QFile::remove(path))
        QDir().rmdir(path);
}

} // namespace

void PurgeFolder(const QString& folder)
{
    // A folder that is itself a link goes as a link (what it leads to is not ours to empty)
    // and an empty folder of its own takes its place.
    if (paths::isLink(folder)) {
        removeEntry(folder);
        QDir().mkdir(folder);
        return;
    }
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link to a folder is removed as a link, never followed.
        if (entry.isDir() && !paths::isLink(entry.filePath())) {
            PurgeFolder(entry.filePath());
            QDir().rmdir(entry.filePath());
        } else {
            removeEntry(entry.filePath());
        }
    }
}
