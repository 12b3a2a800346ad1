#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The ODBC driver that reaches the installed application's SQL Server when
// [ConexaoODBC] Driver is not set: on Windows the newest SQL Server driver installed,
// elsewhere FreeTDS.
QString defaultOdbcDriver();

// The SQL Server drivers of Windows, newest first; the last ships with every Windows.
QStringList sqlServerDrivers();

// The first of sqlServerDrivers() that installed names (as the driver manager lists them);
// the last of them when none does.
QString newestSqlServerDriver(const QStringList& installed);

// The drivers the ODBC driver manager lists.
QStringList installedOdbcDrivers();

// The extra attributes of the connection string for driver: as given, with Encrypt=Optional
// added for ODBC Driver 18 when they say nothing of Encrypt (that driver otherwise demands a
// trusted server certificate, which a customer's local server rarely has).
QString odbcAttributes(const QString& driver, const QString& attributes);

} // namespace platform
