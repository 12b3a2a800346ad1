#include "cli/ServerCommand.h"

#include "common/IniFile.h"
#include "common/OperationError.h"
#include "transfer/CredentialStore.h"
#include "transfer/ServerSettings.h"

namespace cli {

namespace {

namespace ss = transfer::serversettings;

int fail(QTextStream& err, const QString& text)
{
    err << "Erro: " << text << "\n";
    err.flush();
    return 2;
}

} // namespace

ServerCommandParse parseServerCommand(const QStringList& arguments,
                                      const std::map<QString, QString>& options)
{
    if (arguments.size() > 1)
        return {std::nullopt,
                QStringLiteral("argumento a mais para servidor: %1").arg(arguments[1])};
    if (arguments.isEmpty())
        return {std::nullopt, QStringLiteral("servidor precisa de uma seção: %1, %2 ou %3")
                                  .arg(ss::ftpCloud, ss::uolHost, ss::download)};
    ServerCommand command;
    for (const QString& known : {ss::ftpCloud, ss::uolHost, ss::download})
        if (arguments.first().compare(known, Qt::CaseInsensitive) == 0)
            command.section = known;
    if (command.section.isEmpty())
        return {std::nullopt, QStringLiteral("seção desconhecida: %1 (use %2, %3 ou %4)")
                                  .arg(arguments.first(), ss::ftpCloud, ss::uolHost, ss::download)};

    const bool http = command.section == ss::download;
    for (const auto& [option, value] : options) {
        const bool urlOption = option == QLatin1String("--url");
        if (urlOption != http)
            return {std::nullopt,
                    QStringLiteral("%1 não vale para a seção %2").arg(option, command.section)};
        if (option == QLatin1String("--host")) {
            command.values[QStringLiteral("Host")] = value;
        } else if (option == QLatin1String("--usuario")) {
            command.values[QStringLiteral("Usuario")] = value;
        } else if (option == QLatin1String("--porta")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return {std::nullopt, QStringLiteral("--porta deve ser um número de 1 a 65535")};
            command.values[QStringLiteral("Porta")] = QString::number(port);
        } else if (urlOption) {
            const QString lower = value.toLower();
            if (!lower.startsWith(QLatin1String("http://")) &&
                !lower.startsWith(QLatin1String("https://")))
                return {std::nullopt, QStringLiteral("--url deve começar com http:// ou https://")};
            // The remote paths are appended to it as they are.
            command.values[QStringLiteral("URLBase")] =
                value.endsWith(QLatin1Char('/')) ? value : value + QLatin1Char('/');
        }
    }
    command.needsPassword = !http;
    return {command, {}};
}

int runServerCommand(const ServerCommand& command, const QString& iniPath, QTextStream& in,
                     QTextStream& out, QTextStream& err, transfer::CredentialStore& store,
                     const HiddenReader& readHidden)
{
    // Values the file cannot hold are refused before the password is stored.
    const IniFile::Values values(command.values.begin(), command.values.end());
    if (QString why; !IniFile(iniPath).accepts(command.section, values, &why))
        return fail(err, why);
    QString password;
    if (command.needsPassword) {
        if (readHidden) {
            const platform::HiddenLine typed = readHidden(QStringLiteral("Senha: "));
            if (typed.status == platform::HiddenLine::Status::Interrupted)
                return 2; // nothing written
            if (typed.status != platform::HiddenLine::Status::Read)
                return fail(err, QStringLiteral("a senha não foi informada."));
            password = typed.text;
        } else {
            // A few KB at most: a pipe from an endless source must not fill memory.
            password = in.readLine(kPasswordLimit + 1);
            if (password.isNull())
                return fail(err, QStringLiteral("a senha não foi informada na entrada padrão."));
            if (password.size() > kPasswordLimit)
                return fail(err, QStringLiteral("a senha da entrada padrão passa de %1 "
                                                "caracteres; nada foi gravado.")
                                     .arg(kPasswordLimit));
        }
        // The keys only go in once the password is kept: a half-provisioned server would
        // log in with a password nobody stored.
        if (!store.storePassword(command.section, password))
            return fail(
                err, QStringLiteral("não foi possível guardar a senha no cofre de credenciais."));
    }
    IniFile ini(iniPath);
    QString why;
    if (!ini.write(command.section, values, &why))
        return fail(err, why);
    out << "Servidor " << command.section << " gravado.\n";
    out.flush();
    return 0;
}

} // namespace cli
