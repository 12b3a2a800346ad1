#pragma once

#include <QString>

class IniFile;

namespace odbc {
class SecretText;
}

namespace config {

struct tParamConn;

// [ConexaoODBC] of CentralVELOR.ini: which driver reaches the application's database and
// what extra attributes it needs.
struct OdbcSettings
{
    static constexpr int defaultCommandTimeout = 30;
    static constexpr int longestCommandTimeout = 86400;

    QString driver;
    QString attributes; // "key=value;" pairs appended as written
    // TempoComando: seconds a batch or register query may run, 0 for no limit; a value that is
    // no whole number from 0 to 86400 gives the default.
    int commandTimeout = defaultCommandTimeout;
    // EsperaBloqueio: seconds a database update waits for another one of the same database to
    // end; a value that is no whole number from 0 to 86400 gives the default.
    static constexpr int defaultLockWait = 600;
    int lockWait = defaultLockWait;

    static OdbcSettings from(const IniFile& ini);
};

// Driver={D};Server=S;Database=B; + Trusted_Connection=Yes; for integrated security +
// the extra attributes. Never holds a login.
QString connectionString(const tParamConn& dadosConn, const OdbcSettings& settings);

// The copy handed to the connect call: the string, then UID (braced when it needs it) and
// PWD, always braced.
odbc::SecretText withLogin(const QString& connectionString, const QString& user,
                           const QString& clearPassword);

} // namespace config
