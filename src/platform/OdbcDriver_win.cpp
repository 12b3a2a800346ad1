#include "platform/OdbcDriver.h"

namespace platform {

QString defaultOdbcDriver()
{
    return QStringLiteral("ODBC Driver 18 for SQL Server");
}

} // namespace platform
