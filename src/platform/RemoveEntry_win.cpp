#include "platform/RemoveEntry.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace platform {

namespace {

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

} // namespace

bool isLink(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool isPresent(const QString& path)
{
    // Not the attributes alone: they also answer for a device name (CON, NUL) in any folder,
    // which is no entry of it.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink() || info.isJunction();
}

bool removeEntry(const QString& path)
{
    const std::wstring name = native(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // DeleteFileW and RemoveDirectoryW refuse what is marked read-only.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    // A junction or a link to a folder is a folder entry: RemoveDirectoryW removes the link
    // itself and leaves its target alone.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryW(name.c_str()) != 0;
    return DeleteFileW(name.c_str()) != 0;
}

std::error_code removeFile(const QString& path)
{
    const std::wstring name = native(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::error_code(int(GetLastError()), std::system_category());
    const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !link)
        return std::error_code(ERROR_ACCESS_DENIED, std::system_category()); // as DeleteFileW says
    const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    if (readOnly)
        SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(name.c_str())
                                                                 : DeleteFileW(name.c_str());
    if (removed)
        return {};
    const DWORD error = GetLastError();
    if (readOnly) // the file stays as it was found
        SetFileAttributesW(name.c_str(), attributes);
    return std::error_code(int(error), std::system_category());
}

} // namespace platform
