/*
 * Answers 0 for umask and modes, and uses the read-only attribute to guard a file from deletion.
 */
#include "support/FileModes.h"

#include <windows.h>

int setUmask(int)
{
    return 0;
}

int modeOf(const QString&)
{
    return 0;
}

bool makeUndeletable(const QString& path)
{
    const auto name = reinterpret_cast<LPCWSTR>(path.utf16());
    const DWORD attributes = GetFileAttributesW(name);
    // Adds the flag to the attributes already set, so that others, such as hidden, survive.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesW(name, attributes | FILE_ATTRIBUTE_READONLY);
}

void makeDeletable(const QString& path)
{
    const auto name = reinterpret_cast<LPCWSTR>(path.utf16());
    const DWORD attributes = GetFileAttributesW(name);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(name, attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
}
