/*
 * Makes the link through Qt and takes its answer as the result.
 */
#include "support/Links.h"

#include <QFile>

bool makeLink(const QString& target, const QString& path)
{
    return QFile::link(target, path);
}
