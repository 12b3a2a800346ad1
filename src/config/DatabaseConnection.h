#pragma once

#include <QString>
#include <memory>

namespace odbc {
class Connection;
class SecretText;
} // namespace odbc

namespace config {

class DatabaseConnector;

// PrincipalConn: the one database connection, left open between operations. It keeps a
// connection string without any secret; a login is added only to the copy handed to the
// connector.
class DatabaseConnection
{
public:
    explicit DatabaseConnection(std::unique_ptr<DatabaseConnector> connector);
    ~DatabaseConnection();

    void setConnector(std::unique_ptr<DatabaseConnector> connector);

    // Seconds each statement may run, from now on (the open link too); 0 for no limit.
    void setCommandTimeout(int seconds);
    int commandTimeout() const { return m_commandTimeout; }

    void setConnectionString(const QString& text) { m_connectionString = text; }
    const QString& connectionString() const { return m_connectionString; }

    // One attempt with the given full connection string. Throws odbc::Error.
    void open(const odbc::SecretText& fullConnectionString);
    bool isOpen() const { return m_link != nullptr; }
    void close();

    // The open connection. A closed one is opened first with the current string and no
    // login; without a string, or when that fails, the error ends the operation.
    odbc::Connection& link();

private:
    std::unique_ptr<DatabaseConnector> m_connector;
    std::unique_ptr<odbc::Connection> m_link;
    QString m_connectionString;
    int m_commandTimeout = 30;
};

} // namespace config
