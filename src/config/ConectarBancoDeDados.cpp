#include "config/ConectarBancoDeDados.h"

#include "common/Clock.h"
#include "common/OperationView.h"
#include "common/PasswordScrambler.h"
#include "config/ConnectionString.h"
#include "config/DatabaseConnection.h"
#include "config/Odbc.h"
#include "config/ParamConn.h"

#include <algorithm>

namespace config {

namespace {

// The driver's or server's text without the password: a server that asks for it in clear
// may quote it back. Every form it may take goes: clear, as braced in the string, and stored.
QString withoutPassword(QString text, const tParamConn& d)
{
    if (d.Senha.isEmpty())
        return text;
    QString clear = scrambler::passwordScrambler(d.Senha);
    QString braced = clear;
    braced.replace(QLatin1Char('}'), QStringLiteral("}}"));
    for (const QString& form : {braced, clear, d.Senha})
        if (!form.isEmpty())
            text.replace(form, QStringLiteral("****"));
    odbc::wipe(braced);
    odbc::wipe(clear);
    return text;
}

// One attempt; the error text, without the password, when it fails.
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
        return withoutPassword(error.message(), d);
    } catch (const std::exception& error) {
        return withoutPassword(QString::fromUtf8(error.what()), d);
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
    // Bounded here too, whatever DadosConn holds, so the counter cannot run past its type.
    const int attempts = std::min(d.SrvPriRepConecao, maxConnectionAttempts);
    for (int n = 1; n <= attempts && !connection.isOpen(); ++n) {
        const std::optional<QString> error = attempt(d, connection);
        if (!error)
            continue;
        if (n == attempts && d.SrvSecNome.isEmpty())
            detail = QStringLiteral("\r\r") + *error;
        if (d.Autenticacao == 1)
            clock.sleepMs(waitAfterFailedLoginMs);
    }
    if (!connection.isOpen())
        view.information(connectionFailedText + detail);
}

} // namespace config
