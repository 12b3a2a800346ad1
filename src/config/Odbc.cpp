#include "config/Odbc.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>
#include <limits>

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

// The handle's diagnostic records as one text, one record per line; *coded gets them with
// their SQLSTATE and native error.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle, QString* coded = nullptr)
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
        if (!text.isEmpty() && !records.contains(text)) {
            records << text;
            codedRecords << QStringLiteral("SQLSTATE %1, erro nativo %2: %3")
                                .arg(
                                    QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5),
                                    QString::number(nativeError), text);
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
    const QString text = diagnostics(type, handle, &coded);
    throw Error(text, coded);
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
SecretText::SecretText(QStringView text)
{
    append(text);
}

SecretText::~SecretText()
{
    wipe();
}

SecretText::SecretText(SecretText&& other) noexcept : m_chars(std::move(other.m_chars))
{
}

SecretText& SecretText::operator=(SecretText&& other) noexcept
{
    if (this != &other) {
        wipe();
        m_chars = std::move(other.m_chars);
    }
    return *this;
}

void SecretText::reserve(qsizetype size)
{
    if (size_t(size) <= m_chars.capacity())
        return;
    // Move by hand so that the old buffer is wiped before it is freed.
    std::vector<char16_t> bigger;
    bigger.reserve(size_t(size));
    bigger.assign(m_chars.begin(), m_chars.end());
    wipe();
    m_chars = std::move(bigger);
}

void SecretText::append(QStringView text)
{
    const qsizetype needed = size() + text.size();
    if (size_t(needed) > m_chars.capacity())
        reserve(std::max<qsizetype>(needed, qsizetype(m_chars.capacity()) * 2));
    m_chars.insert(m_chars.end(), text.utf16(), text.utf16() + text.size());
}

QString SecretText::reveal() const
{
    return QString::fromUtf16(m_chars.data(), size());
}

void SecretText::wipe()
{
    volatile char16_t* chars = m_chars.data();
    for (size_t i = 0; i < m_chars.size(); ++i)
        chars[i] = 0;
    m_chars.clear();
}

void wipe(QString& text)
{
    if (text.isEmpty())
        return;
    // data() detaches first when the buffer is shared.
    volatile char16_t* chars = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        chars[i] = 0;
    text.clear();
}

QString quoted(const QString& value)
{
    static const QString special = QStringLiteral(";{}=");
    const bool needsBraces =
        std::any_of(value.begin(), value.end(), [](QChar c) { return special.contains(c); });
    return needsBraces ? braced(value) : value;
}

QString braced(QStringView value)
{
    QString result = QStringLiteral("{");
    result.reserve(value.size() * 2 + 2);
    for (QChar c : value) {
        result += c;
        if (c == QLatin1Char('}'))
            result += c;
    }
    result += QLatin1Char('}');
    return result;
}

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

Connection::Connection() : m_handles(std::make_unique<Handles>())
{
}

Connection::~Connection() = default;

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
    statement.run(sql);
    while (statement.nextResult()) {
    }
}

bool Connection::returnsRow(const QString& sql, const QStringList& parameters)
{
    Statement statement(m_handles->connection.get(), m_queryTimeout, parameters);
    statement.run(sql);
    do {
        if (statement.hasColumns())
            return statement.fetch();
    } while (statement.nextResult());
    throw Error(QStringLiteral("O comando não retornou um conjunto de registros."));
}

} // namespace odbc
