/*
 * On Linux paths need no translation and a helper no preparation.
 */
#include "support/HostProcess.h"

QString hostPath(const QString& path)
{
    return path;
}

void HostProcess::prepare(QProcess&)
{
}
