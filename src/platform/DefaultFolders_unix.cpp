#include "platform/DefaultFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

QString defaultMainFolder()
{
    return QDir::homePath() + QStringLiteral("/VELORSYSTEMS");
}

QString userStateFolder()
{
    // A relative XDG_STATE_HOME is ignored, as the XDG base-directory rules say.
    const QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    const QString base = !state.isEmpty() && QDir::isAbsolutePath(state)
                             ? state
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base) + QStringLiteral("/centralvelor");
}

QString machineLockFolder()
{
    // A fixed folder every process of the machine shares: not $TMPDIR, which one run may have
    // set and another not, nor /tmp, which a service may have private (PrivateTmp=).
    for (const char* folder : {"/run/lock", "/var/lock"})
        if (QFileInfo(QString::fromLatin1(folder)).isDir())
            return QString::fromLatin1(folder);
    return QStringLiteral("/tmp");
}

} // namespace platform
