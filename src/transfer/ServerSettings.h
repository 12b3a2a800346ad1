#pragma once

#include <QString>

class IniFile;

namespace transfer {

// One FTP server's settings: section ServidorFTPCloud (choice 0) or ServidorUOLHost (1).
struct FtpServer
{
    QString section; // also the credential store's name for its password
    QString host;
    int port = 21;
    QString user;
};

// The ServerSettings kept in CentralVELOR.ini; no built-in values.
namespace serversettings {

inline const QString ftpCloud = QStringLiteral("ServidorFTPCloud");
inline const QString uolHost = QStringLiteral("ServidorUOLHost");
inline const QString download = QStringLiteral("ServidorDownload");

FtpServer ftpServer(const IniFile& ini, int choice);
QString urlBase(const IniFile& ini); // `URLBase` of ServidorDownload

// [Transferencia] Conexoes: files a batch download fetches at once, 1 to 8; any other value
// gives the default.
inline constexpr int defaultConnections = 4;
inline constexpr int maxConnections = 8;
int connections(const IniFile& ini);

} // namespace serversettings
} // namespace transfer
