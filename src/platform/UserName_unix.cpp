#include "platform/UserName.h"

#include <pwd.h>
#include <unistd.h>

namespace platform {

QString userName()
{
    // The account, not $USER: the environment of a scheduled task may not set it.
    if (const passwd* entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString();
}

} // namespace platform
