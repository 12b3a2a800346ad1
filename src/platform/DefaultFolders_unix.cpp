#include "platform/DefaultFolders.h"

#include <QDir>

namespace platform {

QString defaultMainFolder()
{
    return QDir::homePath() + QStringLiteral("/VELORSYSTEMS");
}

} // namespace platform
