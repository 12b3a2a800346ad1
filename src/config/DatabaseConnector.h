#pragma once

#include <memory>

namespace odbc {
class Connection;
class SecretText;
} // namespace odbc

namespace config {

// Opens one ODBC connection. The real one calls the driver; tests may put a substitute in
// front of it to make attempts fail where no SQL Server can run.
class DatabaseConnector
{
public:
    virtual ~DatabaseConnector() = default;
    // Throws odbc::Error when the attempt fails.
    virtual std::unique_ptr<odbc::Connection> connect(const odbc::SecretText& connectionString) = 0;
};

// The driver itself, with the login time-out of 5 seconds per attempt.
class OdbcConnector : public DatabaseConnector
{
public:
    static constexpr int loginTimeoutSeconds = 5;
    std::unique_ptr<odbc::Connection> connect(const odbc::SecretText& connectionString) override;
};

} // namespace config
