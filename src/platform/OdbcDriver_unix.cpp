/*
 * Names one fixed driver without checking that it is installed.
 */
#include "platform/OdbcDriver.h"

namespace platform {

QString defaultOdbcDriver()
{
    return QStringLiteral("FreeTDS");
}

} // namespace platform
