/*
 * Checks the settings of one server or of the proxy and saves them in the INI file, while the
 * password goes to the credential store. parseServerCommand does no input or output: it settles
 * the section, passes each option through checked, maps it to its key and decides whether a
 * password is needed. runServerCommand then tests the values against the file, reads and stores
 * the password, and writes the keys last. That order must hold, so that a refusal on the way
 * leaves the keys unwritten.
 */
#include "cli/ServerCommand.h"

#include "common/IniFile.h"
#include "common/OperationError.h"
#include "transfer/CredentialStore.h"
#include "transfer/FolderServer.h"
#include "transfer/ServerSettings.h"

#include <QRegularExpression>
#include <variant>

namespace cli {

namespace {

namespace ss = transfer::serversettings;

int fail(QTextStream& err, const QString& text)
{
    err << "Erro: " << text << "\n";
    err.flush();
    return 2;
}

// One of the words a key takes, in its own spelling whatever the case typed; empty if none.
QString oneOf(const QString& value, const QStringList& words)
{
    for (const QString& word : words)
        if (value.compare(word, Qt::CaseInsensitive) == 0)
            return word;
    return {};
}

// The options each kind of section takes, with the key each writes.
const std::map<QString, QString>& keysOf(const QString& section)
{
    // The map of a section also decides which options are legal there: --usuario works for FTP and
    // for the proxy, --url for the download section alone.
    static const std::map<QString, QString> ftp{
        {QStringLiteral("--host"), QStringLiteral("Host")},
        {QStringLiteral("--porta"), QStringLiteral("Porta")},
        {QStringLiteral("--usuario"), QStringLiteral("Usuario")},
        {QStringLiteral("--tls"), QStringLiteral("TLS")},
        {QStringLiteral("--certificado"), QStringLiteral("CertificadoSHA256")}};
    static const std::map<QString, QString> http{
        {QStringLiteral("--url"), QStringLiteral("URLBase")}};
    static const std::map<QString, QString> proxy{
        {QStringLiteral("--modo"), QStringLiteral("Modo")},
        {QStringLiteral("--endereco"), QStringLiteral("Endereco")},
        {QStringLiteral("--usuario"), QStringLiteral("Usuario")},
        {QStringLiteral("--ftp"), QStringLiteral("FTP")}};
    // Both FTP sections share one map, which is also what any other name would get, so the caller
    // has to settle the section first.
    return section == ss::download ? http : section == ss::proxy ? proxy : ftp;
}

// The value to write for an option, or the usage problem.
std::variant<QString, QString> checked(const QString& option, const QString& value)
{
    using Result = std::variant<QString, QString>;
    // Both alternatives are QString, so the type cannot tell them apart: index 0 is a value and
    // index 1 a problem, and each Result must name its index.
    const auto problem = [](const QString& text) { return Result(std::in_place_index<1>, text); };
    const auto words = [&](const QStringList& allowed) {
        const QString word = oneOf(value, allowed);
        return word.isEmpty() ? problem(QStringLiteral("%1 deve ser %2")
                                            .arg(option, allowed.join(QStringLiteral(", "))))
                              : Result(std::in_place_index<0>, word);
    };
    if (option == QLatin1String("--porta")) {
        bool ok = false;
        const int port = value.toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return problem(QStringLiteral("--porta deve ser um número de 1 a 65535"));
        // Written back from the number, so "0021" is stored as 21.
        return Result(std::in_place_index<0>, QString::number(port));
    }
    if (option == QLatin1String("--url")) {
        // Lower case is for testing the scheme; the address itself is stored with the case typed,
        // since a path may depend on it.
        const QString lower = value.toLower();
        // An office's mirror is a folder, kept as typed.
        if (transfer::folderserver::isFolder(value))
            return Result(std::in_place_index<0>, value);
        if (!lower.startsWith(QLatin1String("http://")) &&
            !lower.startsWith(QLatin1String("https://")))
            return problem(QStringLiteral("--url deve começar com http:// ou https://, ou ser "
                                          "uma pasta (\\\\servidor\\pasta, C:\\pasta, "
                                          "file://...)"));
        // The remote paths are appended to it as they are.
        return Result(std::in_place_index<0>,
                      value.endsWith(QLatin1Char('/')) ? value : value + QLatin1Char('/'));
    }
    if (option == QLatin1String("--tls"))
        return words({QStringLiteral("Nao"), QStringLiteral("Tentar"), QStringLiteral("Exigir")});
    if (option == QLatin1String("--modo"))
        return words(
            {QStringLiteral("Sistema"), QStringLiteral("Nenhum"), QStringLiteral("Manual")});
    if (option == QLatin1String("--ftp"))
        return words({QStringLiteral("Sim"), QStringLiteral("Nao")});
    if (option == QLatin1String("--certificado")) {
        // Colons and spaces are taken out of a copy for the test alone: 32 pairs parted by colons
        // pass as 64 digits and are stored as typed. An empty value passes too, and is written as
        // an empty key.
        QString hex = value;
        hex.remove(QLatin1Char(':')).remove(QLatin1Char(' '));
        static const QRegularExpression sha256(QStringLiteral("^[0-9A-Fa-f]{64}$"));
        if (!value.isEmpty() && !sha256.match(hex).hasMatch())
            return problem(QStringLiteral("--certificado deve ser o SHA-256 do certificado do "
                                          "servidor: 64 dígitos hexadecimais"));
    }
    if (option == QLatin1String("--endereco")) {
        // The last colon parts the port, so "proxy:8080" gives 8080. With no colon, or with
        // nothing before it as in ":8080", toInt is not called and ok stays false, which refuses
        // the value.
        const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int port = colon > 0 ? value.mid(colon + 1).toInt(&ok) : 0;
        if (!ok || port < 1 || port > 65535 || value.contains(QLatin1Char('@')))
            return problem(QStringLiteral("--endereco deve ser host:porta (a conta vai em "
                                          "--usuario, a senha na entrada padrão)"));
    }
    // --host and --usuario arrive here with no check of their own and go on as typed.
    return Result(std::in_place_index<0>, value);
}

} // namespace

ServerCommandParse parseServerCommand(const QStringList& arguments,
                                      const std::map<QString, QString>& options)
{
    const QStringList sections{ss::ftpCloud, ss::uolHost, ss::download, ss::proxy};
    if (arguments.size() > 1)
        return {std::nullopt,
                QStringLiteral("argumento a mais para servidor: %1").arg(arguments[1])};
    if (arguments.isEmpty())
        return {std::nullopt, QStringLiteral("servidor precisa de uma seção: %1, %2, %3 ou %4")
                                  .arg(ss::ftpCloud, ss::uolHost, ss::download, ss::proxy)};
    ServerCommand command;
    // From here on the section has its listed spelling, whatever case was typed; the later
    // comparisons with the ss names are exact and rely on that.
    command.section = oneOf(arguments.first(), sections);
    if (command.section.isEmpty())
        return {std::nullopt,
                QStringLiteral("seção desconhecida: %1 (use %2, %3, %4 ou %5)")
                    .arg(arguments.first(), ss::ftpCloud, ss::uolHost, ss::download, ss::proxy)};

    const std::map<QString, QString>& keys = keysOf(command.section);
    // The first bad option ends the parse, and the command filled so far is dropped.
    for (const auto& [option, value] : options) {
        const auto key = keys.find(option);
        if (key == keys.end())
            return {std::nullopt,
                    QStringLiteral("%1 não vale para a seção %2").arg(option, command.section)};
        const auto result = checked(option, value);
        if (result.index() == 1)
            return {std::nullopt, std::get<1>(result)};
        command.values[key->second] = std::get<0>(result);
    }
    // The proxy's password only goes with an account.
    const auto user = command.values.find(QStringLiteral("Usuario"));
    // The FTP sections need a password even when no option was given, and the download section
    // needs none. For the proxy, "--usuario conta" asks for one, while an absent or empty
    // --usuario does not.
    command.needsPassword = command.section == ss::proxy
                                ? user != command.values.end() && !user->second.isEmpty()
                                : command.section != ss::download;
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
        // With a hidden reader the password comes from its prompt and the input stream is left
        // unread.
        if (readHidden) {
            const platform::HiddenLine typed = readHidden(QStringLiteral("Senha: "));
            // An interrupted prompt ends with 2 like the failures, but without a message.
            if (typed.status == platform::HiddenLine::Status::Interrupted)
                return 2; // nothing written
            if (typed.status != platform::HiddenLine::Status::Read)
                return fail(err, QStringLiteral("a senha não foi informada."));
            password = typed.text;
        } else {
            // A few KB at most: a pipe from an endless source must not fill memory.
            password = in.readLine(kPasswordLimit + 1);
            // Null means the stream had already ended; an empty line is not null and counts as an
            // empty password.
            if (password.isNull())
                return fail(err, QStringLiteral("a senha não foi informada na entrada padrão."));
            // One character more than the limit was asked for, so a longer line shows itself here
            // by its size instead of being cut and stored short.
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
    // The section and values are those accepted above, but the write can still fail, so its result
    // is tested before success is printed.
    IniFile ini(iniPath);
    QString why;
    if (!ini.write(command.section, values, &why))
        return fail(err, why);
    if (command.section == ss::proxy)
        out << "Proxy gravado.\n";
    else
        out << "Servidor " << command.section << " gravado.\n";
    out.flush();
    return 0;
}

} // namespace cli
