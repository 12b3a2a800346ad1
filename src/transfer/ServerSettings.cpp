#include "transfer/ServerSettings.h"

#include "common/IniFile.h"

namespace transfer::serversettings {

FtpServer ftpServer(const IniFile& ini, int choice)
{
    FtpServer server;
    server.section = choice == 1 ? uolHost : ftpCloud;
    server.host = ini.readString(server.section, QStringLiteral("Host"));
    server.port = ini.readInt(server.section, QStringLiteral("Porta"), 21);
    server.user = ini.readString(server.section, QStringLiteral("Usuario"));
    return server;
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
