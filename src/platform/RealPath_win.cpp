/*
 * Opens the folder and asks Windows for the final path of the handle, then strips the "\\?\"
 * prefix from the answer. When the folder cannot be opened or the path cannot be read, Qt's
 * canonical path is used instead.
 */
#include "platform/RealPath.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace platform {

QString realFolderPath(const QString& existingFolder)
{
    // The path is made absolute first, and CreateFileW opens a folder only with
    // FILE_FLAG_BACKUP_SEMANTICS.
    const QString native = QDir::toNativeSeparators(QFileInfo(existingFolder).absoluteFilePath());
    // Opening the folder itself (no access asked) lets the system say which folder it is.
    const HANDLE folder = CreateFileW(reinterpret_cast<LPCWSTR>(native.utf16()), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return QFileInfo(existingFolder).canonicalFilePath();
    wchar_t buffer[32768];
    const DWORD length = GetFinalPathNameByHandleW(folder, buffer, DWORD(std::size(buffer)),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(folder);
    // A length at or above the buffer size is the size needed, not what was written, so the buffer
    // holds no usable path then.
    if (length == 0 || length >= std::size(buffer))
        return QFileInfo(existingFolder).canonicalFilePath();
    QString path = QString::fromWCharArray(buffer, int(length));
    // "\\?\UNC\server\share\..." is "\\server\share\..."; "\\?\C:\..." is "C:\...".
    if (path.startsWith(QLatin1String("\\\\?\\UNC\\"), Qt::CaseInsensitive))
        path = QStringLiteral("\\\\") + path.mid(8);
    else if (path.startsWith(QLatin1String("\\\\?\\")))
        path = path.mid(4);
    return path;
}

} // namespace platform
