#include "platform/DiskFlush.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

// One syncfs after all the files is far quicker than an fsync per file.
void flushFile(int)
{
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
