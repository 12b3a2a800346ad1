/*
 * Works on Windows attribute bits by path and keeps nothing between calls. The result of
 * keptAttributes has to be taken before the file is replaced and handed to restoreAttributes
 * afterwards, because the new file no longer carries the old marks. A path whose attributes cannot
 * be read counts as not hidden, has no marks to keep and is never alike.
 */
#include "platform/FileAttributes.h"

#include <windows.h>

namespace platform {

bool isHiddenOrSystem(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

unsigned keptAttributes(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    return attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

void restoreAttributes(const QString& path, unsigned kept)
{
    if (kept == 0)
        return;
    const LPCWSTR name = reinterpret_cast<LPCWSTR>(path.utf16());
    const DWORD attributes = GetFileAttributesW(name);
    // FILE_ATTRIBUTE_NORMAL is only valid alone, so it goes before the kept bits are added.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(name, (attributes & ~DWORD(FILE_ATTRIBUTE_NORMAL)) | kept);
}

bool extractedAlike(const QString& path, int mode, int)
{
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return false;
    // A new file is only archived; a stored mode without any write bit makes it read-only.
    const bool readOnly = mode != 0 && (mode & 0222) == 0;
    // Bits that do not count as a difference. Mode 0444 then expects exactly READONLY and 0644
    // expects nothing, so a hidden file fails both.
    const DWORD usual =
        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    return (attributes & ~usual) == (readOnly ? DWORD(FILE_ATTRIBUTE_READONLY) : DWORD(0));
}

} // namespace platform
