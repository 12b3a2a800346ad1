#include "config/ConectarBancoDeDados.h"

#include "common/Clock.h"
#include "common/OperationView.h"
#include "common/PasswordScrambler.h"
#include "config/ConnectionString.h"
#include "config/DatabaseConnection.h"
#include "config/Odbc.h"
#include "config/ParamConn.h"

namespace config {

namespace {

// One attempt; the error text when it fails.
std::optional<QString> attempt(const tParamConn& d, DatabaseConnection& connection)
{
    try {
        if (d.Autenticacao == 0) {
            connection.open(odbc::SecretText(connection.connectionString()));
        } else {
            QString password = scrambler::passwordScrambler(d.Senha);
            const odbc::SecretText full =
                withLogin(connection.connectionString(), d.Usuario, password);
            odbc::wipe(password);
            connection.open(full);
        }
        return std::nullopt;
    } catch (const OperationError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

void ConectarBancoDeDados(const tParamConn& d, const OdbcSettings& settings,
                          DatabaseConnection& connection, Clock& clock, OperationView& view)
{
    if (d.Autenticacao != 0 && d.Autenticacao != 1)
        return;
    connection.setConnectionString(connectionString(d, settings));
    QString detail;
    for (int n = 1; n <= d.SrvPriRepConecao && !connection.isOpen(); ++n) {
        const std::optional<QString> error = attempt(d, connection);
        if (!error)
            continue;
        if (n == d.SrvPriRepConecao && d.SrvSecNome.isEmpty())
            detail = QStringLiteral("\r\r") + *error;
        if (d.Autenticacao == 1)
            clock.sleepMs(waitAfterFailedLoginMs);
    }
    if (!connection.isOpen())
        view.information(connectionFailedText + detail);
}

} // namespace config
