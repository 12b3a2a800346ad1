/*
 * Makes a Windows symbolic link and then looks at the path itself, so that the result rests on
 * what exists there.
 */
#include "support/Links.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

bool makeLink(const QString& target, const QString& path)
{
    // Windows must be told whether the target is a folder, so a relative target is resolved here
    // just for that; the link keeps it as given.
    const QString resolved = QDir(QFileInfo(path).path()).absoluteFilePath(target);
    const DWORD flags = (QFileInfo(resolved).isDir() ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    const std::wstring link = QDir::toNativeSeparators(path).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    if (!CreateSymbolicLinkW(link.c_str(), to.c_str(), flags))
        return false;
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
