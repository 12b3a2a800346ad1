#include "common/PurgeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void PurgeFolder(const QString& folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link to a folder is removed as a link, never followed.
        if (entry.isDir() && !entry.isSymLink()) {
            PurgeFolder(entry.filePath());
            QDir().rmdir(entry.filePath());
        } else {
            QFile::remove(entry.filePath());
        }
    }
}
