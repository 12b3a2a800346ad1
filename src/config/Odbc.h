#pragma once

#include "common/OperationError.h"
#include "config/OdbcText.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// A small RAII layer over ODBC (unixODBC here, the system's ODBC on Windows): Unicode calls
// only, diagnostics turned into error texts, parameters always bound, never spliced.
namespace odbc {

// An ODBC call that failed; the text is the driver's diagnostic records, one per line.
class Error : public OperationError
{
public:
    explicit Error(QString message, QString records = {}, bool timedOut = false,
                   bool outsideTransaction = false)
        : OperationError(std::move(message)), m_records(std::move(records)), m_timedOut(timedOut),
          m_outsideTransaction(outsideTransaction)
    {
    }
    // Each record with its SQLSTATE and native error, one per line (the message when none).
    QString records() const { return m_records.isEmpty() ? message() : m_records; }
    // The statement ran into its time-out (the driver's, or cancelled on reaching it).
    bool timedOut() const { return m_timedOut; }
    // The server refused the statement because a transaction was open (CREATE DATABASE,
    // VACUUM, ALTER DATABASE): it runs only on its own.
    bool outsideTransaction() const { return m_outsideTransaction; }

private:
    QString m_records;
    bool m_timedOut = false;
    bool m_outsideTransaction = false;
};

class Connection
{
public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // SQLDriverConnectW without prompting. The login time-out bounds the attempt, so a
    // server that never answers cannot hang it. A string longer than the driver interface
    // can take is refused before any driver call. Throws Error.
    static std::unique_ptr<Connection> open(const SecretText& connectionString,
                                            int loginTimeoutSeconds);

    // Time-out of every statement run from now on; 0 waits for ever. A driver that does not
    // enforce it itself (SQLite) has the statement cancelled when the time is up.
    void setQueryTimeout(int seconds) { m_queryTimeout = seconds; }
    int queryTimeout() const { return m_queryTimeout; }

    // Runs sql as one command and reads every result to its end, so that an error raised
    // by a later statement of a batch is not lost. Throws Error.
    void execute(const QString& sql, const QStringList& parameters = {});

    // Runs a query: true when its first result set holds a row. Throws Error, also when the
    // command gives no result set at all.
    bool returnsRow(const QString& sql, const QStringList& parameters = {});

    // The first column of the first row as text; nothing when there is no row. Throws Error.
    std::optional<QString> firstValue(const QString& sql, const QStringList& parameters = {});

    // The server's product name as the driver gives it ("PostgreSQL", "SQLite",
    // "Microsoft SQL Server"); empty when the driver does not say.
    QString serverProduct();

    // Manual transactions: every statement from begin() on is one unit, until commit() or
    // rollback(), which go back to autocommit. begin() and commit() throw Error.
    void begin();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const { return m_inTransaction; }

private:
    Connection();
    struct Handles;
    class Statement;
    class Watchdog;
    class Armed;
    std::unique_ptr<Handles> m_handles;
    std::unique_ptr<Watchdog> m_watchdog;
    int m_queryTimeout = 30;
    bool m_inTransaction = false;
};

} // namespace odbc
