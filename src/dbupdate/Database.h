#pragma once

#include <QString>

class Clock;

namespace config {
class DatabaseConnection;
struct tParamConn;
} // namespace config

namespace dbupdate {

// What a database update works with on the database's side: the settings file ([ODBC]: the
// time-outs, the lock's wait), the connection left open between operations, the
// DadosConn/PrincipalConn parameters read into it, and the clock of its waits.
struct Database
{
    QString iniPath;
    config::DatabaseConnection& connection;
    config::tParamConn& dadosConn;
    Clock& clock;
};

} // namespace dbupdate
