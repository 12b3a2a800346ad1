/*
 * Translates between Windows error codes and errno values through one constant table, read in both
 * directions. From an errno value, systemTextsFor has messageOf word every matching code and
 * collects the texts that are not empty. From a code, errnoOfSystemCode takes the errno value of
 * the matching row.
 */
#include "platform/SystemErrors.h"

#include <cerrno>
#include <windows.h>

namespace platform {

namespace {

struct Kind
{
    DWORD code;
    int errnoCode;
};

// Several codes may share an errno value, but each code stands in one row, so errnoOfSystemCode
// has one answer for it. A new row serves both directions.
constexpr Kind kKinds[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_USER_MAPPED_FILE, EBUSY},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_INVALID_NAME, EINVAL},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_CRC, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_WRITE_FAULT, EIO},
    {ERROR_FILE_TOO_LARGE, EFBIG},
};

// As Qt words it: the system message, without its line end.
QString messageOf(DWORD code)
{
    LPWSTR text = nullptr;
    // The system allocates the buffer, hence the address of text passed in its place and LocalFree
    // below. Inserts such as %1 stay as they are, since no arguments are given.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text),
        0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)) : QString();
    LocalFree(text);
    return message.trimmed();
}

} // namespace

QStringList systemTextsFor(int errnoCode)
{
    QStringList texts;
    // Qt words ERROR_FILE_NOT_FOUND (2, the number of ENOENT) in English of its own.
    if (errnoCode == ENOENT)
        texts << QStringLiteral("No such file or directory");
    for (const Kind& kind : kKinds)
        if (kind.errnoCode == errnoCode)
            if (const QString message = messageOf(kind.code); !message.isEmpty())
                texts << message;
    return texts;
}

int errnoOfSystemCode(int code)
{
    for (const Kind& kind : kKinds)
        if (kind.code == DWORD(code))
            return kind.errnoCode;
    return 0;
}

} // namespace platform
