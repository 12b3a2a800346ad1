/*
 * Builds ownership on flock, whose lock goes with the open file and is dropped when its last
 * descriptor closes, so a process that dies leaves none behind. OwnerLock keeps its own
 * descriptor, holdOpenFile locks one that the caller keeps, and removeIfUnowned must win the same
 * lock before it unlinks a file.
 */
#include "platform/OwnerLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

bool lockNow(int fd)
{
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

OwnerLock::OwnerLock(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (!lockNow(fd)) {
        ::close(fd);
        return;
    }
    m_handle = fd;
}

OwnerLock::~OwnerLock()
{
    release();
}

void OwnerLock::release()
{
    if (m_handle != invalid)
        ::close(int(m_handle));
    m_handle = invalid;
}

void holdOpenFile(int handle)
{
    if (handle >= 0)
        lockNow(handle);
}

bool removeIfUnowned(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // ELOOP is how O_NOFOLLOW reports a symbolic link: the link itself is removed, with no lock
    // involved. A missing file counts as gone.
    if (fd < 0)
        return errno == ENOENT || (errno == ELOOP && ::unlink(name.constData()) == 0);
    const bool free = lockNow(fd);
    // Unlinked while locked: nobody can take it over in between.
    const bool removed = free && (::unlink(name.constData()) == 0 || errno == ENOENT);
    ::close(fd);
    return removed;
}

} // namespace platform
