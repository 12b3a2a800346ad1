/*
 * Builds the connection string in two stages from the ini settings and the server parameters.
 * OdbcSettings::from() supplies driver and attributes, connectionString() joins them with server
 * and database, and withLogin() copies that result into a SecretText with user and password added.
 * Only this last copy holds the clear password, so the first string can be kept and used again.
 */
#include "config/ConnectionString.h"

#include "common/IniFile.h"
#include "config/Odbc.h"
#include "config/ParamConn.h"
#include "platform/OdbcDriver.h"

namespace config {

OdbcSettings OdbcSettings::from(const IniFile& ini)
{
    const QString section = QStringLiteral("ConexaoODBC");
    OdbcSettings settings;
    settings.driver = ini.readString(section, QStringLiteral("Driver"));
    if (settings.driver.isEmpty())
        settings.driver = platform::defaultOdbcDriver();
    settings.attributes = platform::odbcAttributes(
        settings.driver, ini.readString(section, QStringLiteral("Atributos")));
    // A missing key or a rejected value leaves the default in place: " 90 " gives 90, but "1.5",
    // "-1" and "86401" are passed over.
    if (const std::optional<QString> timeout = ini.read(section, QStringLiteral("TempoComando"))) {
        bool ok = false;
        const int seconds = timeout->trimmed().toInt(&ok, 10);
        if (ok && seconds >= 0 && seconds <= longestCommandTimeout)
            settings.commandTimeout = seconds;
    }
    if (const std::optional<QString> wait = ini.read(section, QStringLiteral("EsperaBloqueio"))) {
        bool ok = false;
        const int seconds = wait->trimmed().toInt(&ok, 10);
        if (ok && seconds >= 0 && seconds <= longestCommandTimeout)
            settings.lockWait = seconds;
    }
    return settings;
}

QString connectionString(const tParamConn& d, const OdbcSettings& settings)
{
    QString text = QStringLiteral("Driver=") + odbc::braced(settings.driver) +
                   QStringLiteral(";Server=") + odbc::quoted(d.SrvPriNome) +
                   QStringLiteral(";Database=") + odbc::quoted(d.BancoDeDados) + QLatin1Char(';');
    if (d.Autenticacao == 0)
        text += QStringLiteral("Trusted_Connection=Yes;");
    return text + settings.attributes;
}

odbc::SecretText withLogin(const QString& connectionString, const QString& user,
                           const QString& clearPassword)
{
    // Twice the length covers a password made only of "}", each of which is doubled below; the
    // fixed pieces added here take 13 of the 32 spare characters.
    odbc::SecretText text;
    // Room for everything up front, so no copy of the password is left behind by a move.
    text.reserve(connectionString.size() + 2 * (user.size() + clearPassword.size()) + 32);
    text.append(connectionString);
    // Attributes may end without a semicolon, and UID would then run into the last value.
    if (!connectionString.isEmpty() && !connectionString.endsWith(QLatin1Char(';')))
        text.append(u";");
    text.append(u"UID=");
    text.append(odbc::quoted(user));
    text.append(u";PWD={");
    for (qsizetype i = 0; i < clearPassword.size(); ++i) {
        const QStringView c = QStringView(clearPassword).mid(i, 1);
        text.append(c);
        // A single "}" would end the braced value early, so a}b goes out as {a}}b}.
        if (c == u"}")
            text.append(c);
    }
    text.append(u"};");
    return text;
}

} // namespace config
