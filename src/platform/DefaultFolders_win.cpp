#include "platform/DefaultFolders.h"

namespace platform {

QString defaultMainFolder()
{
    return QStringLiteral("C:\\VELORSYSTEMS");
}

} // namespace platform
