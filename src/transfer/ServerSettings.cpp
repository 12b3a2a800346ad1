#include "transfer/ServerSettings.h"

#include "common/IniFile.h"

namespace transfer::serversettings {

namespace {

bool named(const QString& value, const QString& name)
{
    return value.compare(name, Qt::CaseInsensitive) == 0;
}

// A value that names none of the three asks for protection all the same: a mistyped "Sim"
// must not send the password in the clear.
// With a pin the customer expects TLS: Tentar then falls back to nothing, so that a server (or
// someone between) refusing AUTH TLS never gets the password in the clear.
FtpTls tlsMode(const std::optional<QString>& value, bool pinned)
{
    const QString text = value ? value->trimmed() : QString();
    if (text.isEmpty() || named(text, QStringLiteral("Nao")) || named(text, QStringLiteral("Não")))
        return FtpTls::Off;
    if (named(text, QStringLiteral("Tentar")) && !pinned)
        return FtpTls::Try;
    return FtpTls::Require;
}

} // namespace

FtpServer ftpServer(const IniFile& ini, int choice)
{
    FtpServer server;
    server.section = choice == 1 ? uolHost : ftpCloud;
    server.host = ini.readString(server.section, QStringLiteral("Host"));
    server.port = ini.readInt(server.section, QStringLiteral("Porta"), 21);
    server.user = ini.readString(server.section, QStringLiteral("Usuario"));
    server.certificateSha256 = ini.readString(server.section, QStringLiteral("CertificadoSHA256"));
    server.tls = tlsMode(ini.read(server.section, QStringLiteral("TLS")),
                         !server.certificateSha256.trimmed().isEmpty());
    return server;
}

ProxySettings proxySettings(const IniFile& ini)
{
    ProxySettings settings;
    const QString mode = ini.readString(proxy, QStringLiteral("Modo"));
    if (named(mode, QStringLiteral("Nenhum")))
        settings.mode = ProxySettings::Mode::None;
    else if (named(mode, QStringLiteral("Manual")))
        settings.mode = ProxySettings::Mode::Manual;
    settings.address = ini.readString(proxy, QStringLiteral("Endereco"));
    settings.user = ini.readString(proxy, QStringLiteral("Usuario"));
    settings.ftp = named(ini.readString(proxy, QStringLiteral("FTP")), QStringLiteral("Sim"));
    return settings;
}

QString urlBase(const IniFile& ini)
{
    return ini.readString(download, QStringLiteral("URLBase"));
}

int connections(const IniFile& ini)
{
    const int value = ini.readInt(QStringLiteral("Transferencia"), QStringLiteral("Conexoes"),
                                  defaultConnections);
    return value >= 1 && value <= maxConnections ? value : defaultConnections;
}

} // namespace transfer::serversettings
