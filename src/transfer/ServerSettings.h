#pragma once

#include <QString>

class IniFile;

namespace transfer {

// How an FTP server's connection is protected: `TLS=Nao|Tentar|Exigir`.
enum class FtpTls
{
    Off,     // plain FTP
    Try,     // AUTH TLS when the server offers it, plain otherwise (never with a pin)
    Require, // AUTH TLS, protected data connections, or no connection
};

// One FTP server's settings: section ServidorFTPCloud (choice 0) or ServidorUOLHost (1).
struct FtpServer
{
    QString section; // also the credential store's name for its password
    QString host;
    int port = 21;
    QString user;
    FtpTls tls = FtpTls::Off;
    // `CertificadoSHA256`: the server certificate's SHA-256 fingerprint, in hex (colons and
    // blanks allowed); when given, the certificate is checked against it, not the store.
    QString certificateSha256 = {};
};

// `[Proxy]`: how HTTP (and, when asked, FTP) reaches the servers.
struct ProxySettings
{
    enum class Mode
    {
        System, // the system's proxy: environment (Linux), Internet settings (Windows)
        None,   // always direct
        Manual, // Endereco (host:porta), with Usuario and the stored password when given
    };
    Mode mode = Mode::System;
    QString address = {};
    QString user = {};
    bool ftp = false; // Manual only: FTP through the proxy, in a CONNECT tunnel
};

// The ServerSettings kept in CentralVELOR.ini; no built-in values.
namespace serversettings {

inline const QString ftpCloud = QStringLiteral("ServidorFTPCloud");
inline const QString uolHost = QStringLiteral("ServidorUOLHost");
inline const QString download = QStringLiteral("ServidorDownload");
inline const QString proxy = QStringLiteral("Proxy"); // also the password's name in the store

FtpServer ftpServer(const IniFile& ini, int choice);
QString urlBase(const IniFile& ini); // `URLBase` of ServidorDownload
ProxySettings proxySettings(const IniFile& ini);

// [Transferencia] Conexoes: files a batch download fetches at once, 1 to 8; any other value
// gives the default.
inline constexpr int defaultConnections = 4;
inline constexpr int maxConnections = 8;
int connections(const IniFile& ini);

} // namespace serversettings
} // namespace transfer
