#pragma once

#include <QString>

namespace platform {

// The ODBC driver that reaches the installed application's SQL Server when
// [ConexaoODBC] Driver is not set.
QString defaultOdbcDriver();

} // namespace platform
