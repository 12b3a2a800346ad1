/*
 * Checks and renames files by name, handing failures of the renames back as errno. The checks use
 * lstat, so a symbolic link is judged as itself and not as its target.
 */
#include "platform/FileReplace.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

bool replaceable(const QString& path)
{
    struct stat info;
    // Only a missing path counts as free; any other error, such as a folder that may not be
    // searched, gives false.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    return !S_ISDIR(info.st_mode);
}

bool heldOpen(const QString&)
{
    return false; // an open file stops no rename here
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat first;
    struct stat second;
    // Inode numbers are unique only within one device, so both have to match.
    return ::lstat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::lstat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int replaceFile(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return errno;
    return 0;
}

int renameToNew(const QString& from, const QString& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                    QFile::encodeName(to).constData(), RENAME_NOREPLACE) != 0)
        return errno;
    return 0;
#else
    (void)from;
    (void)to;
    // Looking first and renaming after would be two steps, so the call fails instead.
    return ENOSYS;
#endif
}

} // namespace platform
