#include "platform/FileReplace.h"

#include <windows.h>

namespace platform {

namespace {

LPCWSTR wide(const QString& path)
{
    return reinterpret_cast<LPCWSTR>(path.utf16());
}

} // namespace

bool replaceable(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(wide(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        return false;
    return !heldOpen(path);
}

bool heldOpen(const QString& path)
{
    // Asking for delete access with every sharing allowed fails exactly when a program holds
    // the file without FILE_SHARE_DELETE, which is what would make the rename fail.
    const HANDLE handle =
        CreateFileW(wide(path), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(handle);
    return false;
}

namespace {

// The volume and index that identify a file, whatever name it is reached by.
bool identify(const QString& path, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE handle = CreateFileW(
        wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known;
}

} // namespace

bool sameFile(const QString& a, const QString& b)
{
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    return identify(a, first) && identify(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

int replaceFile(const QString& from, const QString& to)
{
    if (MoveFileExW(wide(from), wide(to), MOVEFILE_REPLACE_EXISTING))
        return 0;
    return int(GetLastError());
}

// Without MOVEFILE_REPLACE_EXISTING a taken name fails the move.
int renameToNew(const QString& from, const QString& to)
{
    if (MoveFileExW(wide(from), wide(to), 0))
        return 0;
    return int(GetLastError());
}

} // namespace platform
