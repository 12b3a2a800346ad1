/*
 * Looks at and removes folder entries through lstat, unlink and rmdir, none of which follows a
 * link in the last part of the path, so a link's target is left alone.
 */
#include "platform/RemoveEntry.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool isLink(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool isPresent(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool removeEntry(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return false;
    // A link to a folder is not S_ISDIR under lstat and so goes to unlink; rmdir fails on a folder
    // that is not empty.
    return (S_ISDIR(info.st_mode) ? ::rmdir(name.constData()) : ::unlink(name.constData())) == 0;
}

std::error_code removeFile(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return {};
    return std::error_code(errno, std::generic_category());
}

} // namespace platform
