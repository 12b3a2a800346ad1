#include "config/Odbc.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide characters must be UTF-16");

namespace odbc {

namespace {

SQLWCHAR* wide(const char16_t* text)
{
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text));
}

SQLWCHAR* wide(const QString& text)
{
    return reinterpret_cast<SQLWCHAR*>(const_cast<ushort*>(text.utf16()));
}

bool succeeded(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// What drivers answer for a statement that reached its time-out: the ODBC states, and the
// server's own "query cancelled" (PostgreSQL), which only the time-out asks for here.
bool isTimeoutState(const QString& state)
{
    return state == QLatin1String("HYT00") || state == QLatin1String("HYT01") ||
           state == QLatin1String("57014");
}

// A statement the server runs only outside a transaction: PostgreSQL's "active SQL
// transaction" state, and SQL Server's "not allowed within multi-statement transaction".
bool isOutsideTransactionState(const QString& state, SQLINTEGER nativeError, const QString& text)
{
    return state == QLatin1String("25001") || nativeError == 574 || nativeError == 226 ||
           text.contains(QLatin1String("within a transaction"), Qt::CaseInsensitive);
}

// The handle's diagnostic records as one text, one record per line; *coded gets them with
// their SQLSTATE and native error, *timedOut whether one of them is a time-out, *outside
// whether the server wants the statement outside a transaction.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, QString* coded = nullptr,
                    bool* timedOut = nullptr, bool* outside = nullptr)
{
    QStringList records;
    QStringList codedRecords;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER nativeError = 0;
        SQLWCHAR message[2048] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &nativeError, message,
                                            SQLSMALLINT(std::size(message)), &length);
        if (!succeeded(rc))
            break;
        const qsizetype chars = std::min<qsizetype>(length, qsizetype(std::size(message)) - 1);
        const QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(message), chars).trimmed();
        const QString stateText = QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
        if (timedOut && isTimeoutState(stateText))
            *timedOut = true;
        if (outside && isOutsideTransactionState(stateText, nativeError, text))
            *outside = true;
        if (!text.isEmpty() && !records.contains(text)) {
            records << text;
            codedRecords << QStringLiteral("SQLSTATE %1, erro nativo %2: %3")
                                .arg(stateText, QString::number(nativeError), text);
        }
    }
    if (coded)
        *coded = codedRecords.join(QLatin1Char('\r'));
    if (records.isEmpty())
        return QStringLiteral("Erro de ODBC sem diagnóstico.");
    return records.join(QLatin1Char('\r'));
}

[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle)
{
    QString coded;
    bool timedOut = false;
    bool outside = false;
    const QString text = diagnostics(type, handle, &coded, &timedOut, &outside);
    throw Error(text, coded, timedOut, outside);
}

template <SQLSMALLINT Type> class Handle
{
public:
    Handle() = default;
    ~Handle()
    {
        if (m_handle != SQL_NULL_HANDLE)
            SQLFreeHandle(Type, m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    void allocate(SQLHANDLE parent, SQLSMALLINT parentType)
    {
        if (!succeeded(SQLAllocHandle(Type, parent, &m_handle))) {
            m_handle = SQL_NULL_HANDLE;
            if (parent == SQL_NULL_HANDLE)
                throw Error(QStringLiteral("Não foi possível iniciar o ODBC."));
            fail(parentType, parent);
        }
    }
    SQLHANDLE get() const { return m_handle; }

private:
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

} // namespace

// ---------------------------------------------------------------------------------------
struct Connection::Handles
{
    Handle<SQL_HANDLE_ENV> environment;
    Handle<SQL_HANDLE_DBC> connection;
    bool connected = false;

    ~Handles()
    {
        if (connected)
            SQLDisconnect(connection.get());
    }
};

// One statement handle with its bound parameters; the buffers live as long as the handle.
class Connection::Statement
{
public:
    Statement(SQLHANDLE connection, int queryTimeout, const QStringList& parameters)
        : m_parameters(parameters), m_lengths(size_t(parameters.size()))
    {
        m_handle.allocate(connection, SQL_HANDLE_DBC);
        // Best effort: a driver without time-outs still runs the statement.
        SQLSetStmtAttr(m_handle.get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(SQLULEN(queryTimeout)), SQL_IS_UINTEGER);
        for (qsizetype i = 0; i < m_parameters.size(); ++i) {
            QString& value = m_parameters[i];
            value.detach();
            m_lengths[size_t(i)] = SQLLEN(value.size() * sizeof(char16_t));
            const SQLULEN columnSize = SQLULEN(std::max<qsizetype>(value.size(), 1));
            const SQLRETURN rc = SQLBindParameter(
                m_handle.get(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                columnSize, 0, wide(value), m_lengths[size_t(i)], &m_lengths[size_t(i)]);
            check(rc);
        }
    }

    SQLHANDLE handle() const { return m_handle.get(); }

    void run(const QString& sql)
    {
        const SQLRETURN rc = SQLExecDirectW(m_handle.get(), wide(sql), SQLINTEGER(sql.size()));
        if (rc != SQL_NO_DATA)
            check(rc);
    }

    bool hasColumns()
    {
        SQLSMALLINT columns = 0;
        check(SQLNumResultCols(m_handle.get(), &columns));
        return columns > 0;
    }

    // Next result of the command; false when there is none left.
    bool nextResult()
    {
        const SQLRETURN rc = SQLMoreResults(m_handle.get());
        if (rc == SQL_NO_DATA)
            return false;
        check(rc);
        return true;
    }

    // The first column of the current row as text.
    QString text()
    {
        QString value;
        SQLWCHAR chunk[1024];
        for (;;) {
            SQLLEN length = 0;
            const SQLRETURN rc =
                SQLGetData(m_handle.get(), 1, SQL_C_WCHAR, chunk, SQLLEN(sizeof(chunk)), &length);
            if (rc == SQL_NO_DATA || length == SQL_NULL_DATA)
                break;
            check(rc);
            const qsizetype room = qsizetype(std::size(chunk)) - 1;
            const qsizetype chars =
                length == SQL_NO_TOTAL
                    ? room
                    : std::min<qsizetype>(length / SQLLEN(sizeof(SQLWCHAR)), room);
            value += QString::fromUtf16(reinterpret_cast<const char16_t*>(chunk), chars);
            if (rc == SQL_SUCCESS)
                break;
        }
        return value;
    }

    bool fetch()
    {
        const SQLRETURN rc = SQLFetch(m_handle.get());
        if (rc == SQL_NO_DATA)
            return false;
        check(rc);
        return true;
    }

private:
    void check(SQLRETURN rc)
    {
        if (!succeeded(rc))
            fail(SQL_HANDLE_STMT, m_handle.get());
    }

    Handle<SQL_HANDLE_STMT> m_handle;
    QStringList m_parameters;
    std::vector<SQLLEN> m_lengths;
};

// Cancels a statement still running when its time-out is up, for drivers that do not keep
// the time-out themselves. One thread per connection, armed around each statement, so a
// statement costs no thread of its own.
class Connection::Watchdog
{
public:
    Watchdog() : m_thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void arm(SQLHANDLE statement, int seconds)
    {
        bool wake = false;
        {
            const std::lock_guard lock(m_mutex);
            m_statement = statement;
            m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            m_fired = false;
            // An idle watchdog looks again within one time-out, which is before this deadline;
            // only a shorter time-out than the one it sleeps on needs waking it.
            wake = std::chrono::seconds(seconds) < m_period;
            m_period = std::chrono::seconds(seconds);
        }
        if (wake)
            m_changed.notify_all();
    }

    // True when the statement was cancelled. After this the handle is never touched again.
    bool disarm()
    {
        const std::lock_guard lock(m_mutex);
        m_statement = SQL_NULL_HANDLE;
        return m_fired;
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (m_statement == SQL_NULL_HANDLE || m_fired) {
                m_changed.wait_for(lock, m_period);
            } else if (std::chrono::steady_clock::now() >= m_deadline) {
                SQLCancel(m_statement); // ODBC's way to stop a statement from another thread
                m_fired = true;
            } else {
                m_changed.wait_until(lock, m_deadline);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    SQLHANDLE m_statement = SQL_NULL_HANDLE;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::seconds m_period = std::chrono::hours(25); // longer than any time-out
    bool m_fired = false;
    bool m_quit = false;
    std::thread m_thread; // last: started once the members it uses exist
};

// The watchdog armed for one statement while it lives.
class Connection::Armed
{
public:
    Armed(Connection& connection, const Statement& statement)
    {
        if (connection.m_queryTimeout <= 0)
            return;
        if (!connection.m_watchdog)
            connection.m_watchdog = std::make_unique<Watchdog>();
        m_watchdog = connection.m_watchdog.get();
        m_watchdog->arm(statement.handle(), connection.m_queryTimeout);
    }
    ~Armed()
    {
        if (m_watchdog)
            m_watchdog->disarm();
    }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

    // The statement's error, marked as a time-out when the watchdog cancelled it.
    [[noreturn]] void fail(const Error& error)
    {
        const bool cancelled = m_watchdog && m_watchdog->disarm();
        m_watchdog = nullptr;
        throw Error(error.message(), error.records(), error.timedOut() || cancelled,
                    error.outsideTransaction());
    }

private:
    Watchdog* m_watchdog = nullptr;
};

Connection::Connection() : m_handles(std::make_unique<Handles>())
{
}

// The watchdog goes before the handles it may cancel on.
Connection::~Connection()
{
    m_watchdog.reset();
}

std::unique_ptr<Connection> Connection::open(const SecretText& connectionString,
                                             int loginTimeoutSeconds)
{
    // The driver interface takes the string's length as a 16-bit number: a longer string
    // would reach the driver cut short, or with a negative length.
    constexpr qsizetype longest = std::numeric_limits<SQLSMALLINT>::max();
    if (connectionString.size() > longest)
        throw Error(QStringLiteral("A cadeia de conexão ODBC tem %1 caracteres; o driver aceita "
                                   "no máximo %2.")
                        .arg(connectionString.size())
                        .arg(longest));
    std::unique_ptr<Connection> result(new Connection);
    Handles& h = *result->m_handles;
    h.environment.allocate(SQL_NULL_HANDLE, 0);
    SQLSetEnvAttr(h.environment.get(), SQL_ATTR_ODBC_VERSION,
                  reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_OV_ODBC3)), 0);
    h.connection.allocate(h.environment.get(), SQL_HANDLE_ENV);
    SQLSetConnectAttr(h.connection.get(), SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(SQLULEN(loginTimeoutSeconds)), 0);
    // No output buffer: the driver's completed string would hold the password again.
    const SQLRETURN rc = SQLDriverConnectW(
        h.connection.get(), nullptr, wide(connectionString.data()),
        SQLSMALLINT(connectionString.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!succeeded(rc))
        fail(SQL_HANDLE_DBC, h.connection.get());
    h.connected = true;
    return result;
}

void Connection::execute(const QString& sql, const QStringList& parameters)
{
    Statement statement(m_handles->connection.get(), m_queryTimeout, parameters);
    Armed armed(*this, statement);
    try {
        statement.run(sql);
        while (statement.nextResult()) {
        }
    } catch (const Error& error) {
        armed.fail(error);
    }
}

bool Connection::returnsRow(const QString& sql, const QStringList& parameters)
{
    Statement statement(m_handles->connection.get(), m_queryTimeout, parameters);
    Armed armed(*this, statement);
    try {
        statement.run(sql);
        do {
            if (statement.hasColumns())
                return statement.fetch();
        } while (statement.nextResult());
    } catch (const Error& error) {
        armed.fail(error);
    }
    throw Error(QStringLiteral("O comando não retornou um conjunto de registros."));
}

std::optional<QString> Connection::firstValue(const QString& sql, const QStringList& parameters)
{
    Statement statement(m_handles->connection.get(), m_queryTimeout, parameters);
    Armed armed(*this, statement);
    try {
        statement.run(sql);
        do {
            if (statement.hasColumns()) {
                if (!statement.fetch())
                    return std::nullopt;
                return statement.text();
            }
        } while (statement.nextResult());
    } catch (const Error& error) {
        armed.fail(error);
    }
    throw Error(QStringLiteral("O comando não retornou um conjunto de registros."));
}

QString Connection::serverProduct()
{
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetInfoW(m_handles->connection.get(), SQL_DBMS_NAME, name,
                                     SQLSMALLINT(sizeof(name)), &length);
    if (!succeeded(rc))
        return {};
    const qsizetype chars =
        std::min<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), qsizetype(std::size(name)) - 1);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(name), chars);
}

void Connection::begin()
{
    if (m_inTransaction)
        return;
    const SQLRETURN rc = SQLSetConnectAttr(
        m_handles->connection.get(), SQL_ATTR_AUTOCOMMIT,
        reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_OFF)), SQL_IS_UINTEGER);
    if (!succeeded(rc))
        fail(SQL_HANDLE_DBC, m_handles->connection.get());
    m_inTransaction = true;
}

namespace {

// Back to autocommit even when the end failed: the server has dropped a transaction it
// could not finish. A rollback that fails leaves nothing to undo (a server that rolled back
// on its own, a dead connection that the next statement reports), so only a commit throws.
void endTransaction(SQLHANDLE connection, SQLSMALLINT how)
{
    const SQLRETURN ended = SQLEndTran(SQL_HANDLE_DBC, connection, how);
    QString coded;
    bool timedOut = false;
    const QString text =
        succeeded(ended) ? QString() : diagnostics(SQL_HANDLE_DBC, connection, &coded, &timedOut);
    SQLSetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_ON)), SQL_IS_UINTEGER);
    if (!succeeded(ended) && how == SQL_COMMIT)
        throw Error(text, coded, timedOut);
}

} // namespace

void Connection::commit()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    endTransaction(m_handles->connection.get(), SQL_COMMIT);
}

void Connection::rollback() noexcept
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    endTransaction(m_handles->connection.get(), SQL_ROLLBACK);
}

} // namespace odbc
