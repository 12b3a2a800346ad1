/*
 * Chooses the default from the drivers installed, listed anew at each call.
 */
#include "platform/OdbcDriver.h"

namespace platform {

QString defaultOdbcDriver()
{
    return newestSqlServerDriver(installedOdbcDrivers());
}

} // namespace platform
