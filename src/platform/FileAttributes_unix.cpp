#include "platform/FileAttributes.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace platform {

bool isHiddenOrSystem(const QString& path)
{
    // FIFOs, sockets and devices stand where Windows has its system files.
    const QFileInfo info(path);
    return info.fileName().startsWith(QLatin1Char('.')) || !info.isFile();
}

unsigned keptAttributes(const QString&)
{
    return 0;
}

void restoreAttributes(const QString&, unsigned)
{
}

bool extractedAlike(const QString& path, int mode, int creationMask)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // A new file gets 0666 less the mask; a stored mode then replaces it, less the mask.
    return int(status.st_mode & 07777) == ((mode != 0 ? mode : 0666) & ~creationMask);
}

} // namespace platform
