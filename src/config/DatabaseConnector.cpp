/*
 * Opens the link through odbc::Connection with the fixed login time-out; its errors pass through.
 */
#include "config/DatabaseConnector.h"

#include "config/Odbc.h"

namespace config {

std::unique_ptr<odbc::Connection> OdbcConnector::connect(const odbc::SecretText& connectionString)
{
    return odbc::Connection::open(connectionString, loginTimeoutSeconds);
}

} // namespace config
