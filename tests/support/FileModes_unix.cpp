/*
 * Works on modes through system calls and on the immutable flag by running chattr.
 */
#include "support/FileModes.h"

#include <QFile>
#include <QProcess>

#include <sys/stat.h>

int setUmask(int mask)
{
    return int(::umask(mode_t(mask)));
}

int modeOf(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Drops the file type: st_mode 0100644 gives 0644.
    return int(info.st_mode & 07777);
}

namespace {

bool chattr(const char* flag, const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("chattr"), {QString::fromLatin1(flag), path});
    // A chattr that is not installed, is refused or takes over ten seconds gives false.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

bool makeUndeletable(const QString& path)
{
    return chattr("+i", path);
}

void makeDeletable(const QString& path)
{
    chattr("-i", path);
}
