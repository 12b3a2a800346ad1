#include "platform/DefaultFolders.h"

#include <QDir>
#include <QFile>

namespace platform {

QString defaultMainFolder()
{
    return QDir::homePath() + QStringLiteral("/VELORSYSTEMS");
}

QString userStateFolder()
{
    // The base directory specification: a relative value is to be ignored.
    const QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    const QString base = !state.isEmpty() && QDir::isAbsolutePath(state)
                             ? state
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base) + QStringLiteral("/centralvelor");
}

QString machineLockFolder()
{
    return QDir::tempPath();
}

} // namespace platform
