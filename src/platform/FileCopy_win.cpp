/*
 * Leaves the whole copy to CopyFileW, whose last argument, TRUE, makes an existing target an
 * error.
 */
#include "platform/FileCopy.h"

#include <windows.h>

namespace platform {

int copyNoReplace(const QString& from, const QString& to)
{
    if (CopyFileW(reinterpret_cast<LPCWSTR>(from.utf16()), reinterpret_cast<LPCWSTR>(to.utf16()),
                  TRUE))
        return 0;
    return int(GetLastError());
}

} // namespace platform
