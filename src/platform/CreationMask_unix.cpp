#include "platform/CreationMask.h"

#include <QFile>

#include <mutex>
#include <sys/stat.h>

namespace platform {

// Linux shows the umask without changing it; elsewhere it is set back at once, under a lock.
int creationMask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const int mask = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok)
                    return mask;
            }
    }
    static std::mutex guard;
    const std::lock_guard lock(guard);
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return int(mask);
}

} // namespace platform
