/*
 * Copies a file's bytes through a fixed buffer into a target that must not exist yet. The source
 * is opened and checked first, so a bad source creates no target; once the target is made, any
 * error removes it again. Fd closes the descriptors on every early return.
 */
#include "platform/FileCopy.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

int copyData(int in, int out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take fewer bytes than asked, so the rest is offered again from where it
        // stopped.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += put;
        }
    }
}

} // namespace

int copyNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    Fd in{::open(source.constData(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        return errno;
    struct stat info;
    if (::fstat(in.fd, &info) != 0)
        return errno;
    // Opening a directory read-only succeeds, so it has to be refused here.
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    // O_EXCL: an existing target (or a link in its place) is never replaced.
    Fd out{
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777)};
    if (out.fd < 0)
        return errno;
    int error = copyData(in.fd, out.fd);
    // Closed by hand because close can still report a write error; -1 then keeps the destructor
    // from closing it twice.
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (error == 0 && closed != 0)
        error = errno;
    if (error != 0)
        ::unlink(target.constData()); // a truncated copy must not count as copied
    return error;
}

} // namespace platform
