/*
 * Lists the installed ODBC drivers, chooses among the SQL Server ones and completes the connection
 * attributes for the chosen driver. The choice follows the order of sqlServerDrivers, not that of
 * the installed list, so reordering it changes which driver is used. odbcAttributes reads the
 * given attributes with attributeKeys to see whether Encrypt is already among them.
 */
#include "platform/OdbcDriver.h"

// The ODBC headers need the Windows types there.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide characters must be UTF-16");

namespace platform {

namespace {

const QString driver18 = QStringLiteral("ODBC Driver 18 for SQL Server");

// The keys of "key=value;" attributes; a value in braces may hold ';' (and "}}" for '}').
QStringList attributeKeys(const QString& attributes)
{
    QStringList keys;
    qsizetype i = 0;
    while (i < attributes.size()) {
        const qsizetype equals = attributes.indexOf(QLatin1Char('='), i);
        const qsizetype semicolon = attributes.indexOf(QLatin1Char(';'), i);
        // A piece without '=' before its ';' names no key and is skipped, as are empty pieces such
        // as the second ';' in "a=1;;b=2".
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            i = semicolon < 0 ? attributes.size() : semicolon + 1;
            continue;
        }
        keys << attributes.mid(i, equals - i).trimmed();
        i = equals + 1;
        while (i < attributes.size() && attributes[i].isSpace())
            ++i;
        if (i < attributes.size() && attributes[i] == QLatin1Char('{')) {
            for (++i; i < attributes.size(); ++i) {
                if (attributes[i] != QLatin1Char('}'))
                    continue;
                // A doubled '}' is a literal brace inside the value and both are passed over; a
                // single one ends the value. For "A={x;Encrypt=y};B=1" the keys are A and B, since
                // what the braces hold is never searched.
                if (i + 1 < attributes.size() && attributes[i + 1] == QLatin1Char('}'))
                    ++i;
                else
                    break;
            }
        }
        const qsizetype end = attributes.indexOf(QLatin1Char(';'), i);
        i = end < 0 ? attributes.size() : end + 1;
    }
    return keys;
}

} // namespace

QStringList sqlServerDrivers()
{
    return {driver18, QStringLiteral("ODBC Driver 17 for SQL Server"),
            QStringLiteral("SQL Server Native Client 11.0"), QStringLiteral("SQL Server")};
}

QString newestSqlServerDriver(const QStringList& installed)
{
    const QStringList drivers = sqlServerDrivers();
    for (const QString& driver : drivers)
        if (installed.contains(driver, Qt::CaseInsensitive))
            return driver;
    return drivers.last();
}

QStringList installedOdbcDrivers()
{
    QStringList drivers;
    SQLHENV environment = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment)))
        return drivers;
    // The version must be set before SQLDriversW is called: the driver manager refuses to list
    // drivers on an environment without one.
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                  0);
    SQLWCHAR name[512];
    SQLWCHAR attributes[2048];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDriversW(environment, direction, name, SQLSMALLINT(std::size(name)),
                                     &nameLength, attributes, SQLSMALLINT(std::size(attributes)),
                                     &attributesLength))) {
        // The length reported is that of the full name even when the buffer cut it short, so it is
        // capped at 511, the most that fits before the terminating null.
        const qsizetype length = qMin<qsizetype>(nameLength, qsizetype(std::size(name)) - 1);
        drivers << QString::fromUtf16(reinterpret_cast<const char16_t*>(name), length);
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return drivers;
}

QString odbcAttributes(const QString& driver, const QString& attributes)
{
    // Whole keys are compared, so a value that merely contains the word Encrypt does not count as
    // a setting.
    if (driver.compare(driver18, Qt::CaseInsensitive) != 0 ||
        attributeKeys(attributes).contains(QStringLiteral("Encrypt"), Qt::CaseInsensitive))
        return attributes;
    // A ';' is put in between only where needed: "APP=x" becomes "APP=x;Encrypt=Optional;", while
    // "APP=x;" and empty attributes are simply added to.
    const bool separated = attributes.trimmed().isEmpty() || attributes.trimmed().endsWith(';');
    return attributes + (separated ? "" : ";") + QStringLiteral("Encrypt=Optional;");
}

} // namespace platform
