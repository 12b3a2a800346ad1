#include "platform/UserName.h"

#include <iterator>
#include <windows.h>

namespace platform {

QString userName()
{
    wchar_t name[257] = {};
    DWORD size = DWORD(std::size(name));
    if (!GetUserNameW(name, &size) || size == 0)
        return QString();
    return QString::fromWCharArray(name, int(size) - 1); // size counts the terminating null
}

} // namespace platform
