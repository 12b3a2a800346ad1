/*
 * Leaves the resolving to Qt, whose canonical path is empty when nothing exists there.
 */
#include "platform/RealPath.h"

#include <QFileInfo>

namespace platform {

QString realFolderPath(const QString& existingFolder)
{
    return QFileInfo(existingFolder).canonicalFilePath();
}

} // namespace platform
