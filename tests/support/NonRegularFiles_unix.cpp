/*
 * Makes the special files with mkfifo and a Qt link, all or nothing in the list returned.
 */
#include "support/NonRegularFiles.h"

#include "support/TempDir.h"

#include <QFile>
#include <sys/stat.h>

QStringList makeNonRegularFiles(const TempDir& dir)
{
    const QString fifo = dir.file("fifo");
    const QString endless = dir.file("zero");
    // mkfifo fails on an existing path, so a second call for the same folder gives an empty list.
    if (!makeFifo(fifo) || !QFile::link(QStringLiteral("/dev/zero"), endless))
        return {};
    return {fifo, endless};
}

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

QString makeHidden(const QString& path)
{
    return path;
}
