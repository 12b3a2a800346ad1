#include "platform/FileAttributes.h"

#include <QFileInfo>

namespace platform {

bool isHiddenOrSystem(const QString& path)
{
    return QFileInfo(path).fileName().startsWith(QLatin1Char('.'));
}

} // namespace platform
