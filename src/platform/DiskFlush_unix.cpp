#include "platform/DiskFlush.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

// One syncfs after all the files is far quicker than an fsync per file. Each file's
// write-back starts now, without waiting for it: the one flush of the file system at the end
// then finds most of the bytes on disk already, written while the rest was being made.
int flushFile(int handle)
{
#ifdef __linux__
    if (handle >= 0 && ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 &&
        errno != EINVAL && errno != ENOSYS && errno != ESPIPE)
        return errno; // not a file it can start (a pipe, a file system without it): no fault
#else
    (void)handle;
#endif
    return 0;
}

int syncFile(int handle)
{
    int result;
    do
        result = ::fdatasync(handle);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// Since Linux 5.8 syncfs reports a write-back error of the file system since this file was
// opened: a pulled-out or failing disk, a full quota on a network share.
int flushFileSystem(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
#ifdef __linux__
    const int error = ::syncfs(fd) == 0 ? 0 : errno;
#else
    ::sync();
    const int error = 0;
#endif
    ::close(fd);
    return error;
}

int flushFolder(const QString& folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace platform
