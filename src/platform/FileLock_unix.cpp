#include "platform/FileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

FileLock::~FileLock()
{
    unlock();
}

FileLock::State FileLock::lock(const QString& path, bool wait)
{
    unlock();
    const QByteArray name = QFile::encodeName(path);
    // 0666 under the umask; another user's copy can still lock a file it may only read.
    // O_NONBLOCK: a FIFO someone left under the name of a shared lock folder must not hold
    // the opening up; a regular file's locking does not heed it.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        m_why = QString::fromLocal8Bit(std::strerror(errno));
        return State::Failed;
    }
    int result;
    do
        result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return State::Busy;
        m_why = QString::fromLocal8Bit(std::strerror(error));
        return State::Failed;
    }
    m_handle = fd;
    return State::Held;
}

void FileLock::unlock()
{
    if (m_handle == kNone)
        return;
    ::close(int(m_handle)); // closing the descriptor lets the lock go
    m_handle = kNone;
}

} // namespace platform
