#include "platform/FileAttributes.h"

#include <QFileInfo>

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

} // namespace platform
