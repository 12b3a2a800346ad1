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
    // A relative XDG_STATE_HOME is ignored, as the XDG base-directory rules say.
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
