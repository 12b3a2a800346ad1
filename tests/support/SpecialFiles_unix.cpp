/*
 * Makes a named pipe and a link to /dev/zero, or gives an empty list if either fails; makeHidden()
 * returns its path unchanged.
 */
#include "support/SpecialFiles.h"

#include "support/TempDir.h"

#include <QFile>
#include <sys/stat.h>

QStringList makeSpecialFiles(const TempDir& dir)
{
    const QString fifo = dir.file("fifo");
    const QString endless = dir.file("zero");
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0 ||
        !QFile::link(QStringLiteral("/dev/zero"), endless))
        return {};
    return {fifo, endless};
}

QString makeHidden(const QString& path)
{
    return path;
}
