#include "platform/DiskFlush.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

// One syncfs after all the files is far quicker than an fsync per file. Each file's
// write-back starts now, without waiting for it: the one flush of the file system at the end
// then finds most of the bytes on disk already, written while the rest was being made.
void flushFile(int handle)
{
#ifdef __linux__
    if (handle >= 0)
        ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)handle;
#endif
}

void flushFileSystem(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
#ifdef __linux__
    ::syncfs(fd);
#else
    ::sync();
#endif
    ::close(fd);
}

} // namespace platform
