#pragma once

#include <QString>
#include <functional>
#include <memory>

class Clock;
class OperationView;

namespace transfer {

class CredentialStore;
class ReceivedCheck;
struct FtpServer;
struct ProxySettings;

// How long a server may stay silent before the exchange is given up.
struct NetworkLimits
{
    int loginMs = 15000;    // connecting and logging in
    int transferMs = 30000; // a download attempt, from its first command to its last byte
};

// The FTP client owned by the window (one libcurl handle, left open between operations)
// and the HTTP download, each with its DownloadWithRetry form.
class FileServerSession
{
public:
    FileServerSession();
    ~FileServerSession();

    // ConnectFileServer: closes any open connection (orderly QUIT), then connects and logs
    // in to the given server, passive, binary, IPv4. Nothing is logged or shown. Gives up
    // when the server stays silent past the login limit, or soon after stopRequested() turns
    // true.
    bool connect(const FtpServer& server, CredentialStore& credentials,
                 const std::function<bool()>& stopRequested = {});
    void disconnect();
    bool connected() const;

    // Another control connection to the server `first` is logged in to, with the same
    // account and limits, for a batch that fetches several files at once. Nothing is logged.
    bool connectAlongside(const FileServerSession& first,
                          const std::function<bool()>& stopRequested);

    // Why the last connection or download attempt failed, for the run journal.
    const QString& lastFailure() const;
    // Whether the last download ended because the user stopped (not a failed attempt).
    bool lastStopped() const;

    // `[Proxy]` for the operation that begins: HTTP addresses (and FTP, when asked) are
    // reached as it says. The system's proxy is looked up once per server in the operation,
    // on its first download there, and the journal is told which route was taken.
    void setProxy(const ProxySettings& proxy, CredentialStore& credentials);
    // How the last login reached the FTP server, for the journal: the proxy's tunnel, or
    // empty when direct.
    const QString& ftpRoute() const;
    // A batch's further connection: the limits, trusted certificates, proxy and lookups of
    // first.
    void takeSettingsOf(const FileServerSession& first);
    // Within a batch: each file's size from one MLSD listing of its folder on this connection,
    // when the server offers MLSD, instead of a SIZE before each file (a file the listing
    // lacks still gets its SIZE). Off by default; switching forgets the listings, so that
    // sizes never outlive the batch that listed them. Further connections take it from `first`.
    void setListedSizes(bool on);
    bool listedSizes() const;

    // Tests shorten the limits; the defaults are the product's.
    void setLimits(const NetworkLimits& limits);
    NetworkLimits limits() const;
    // Tests trust the certificate of their own https server (a PEM file) instead of the
    // system's store, which the product uses.
    void setTrustedCertificates(const QString& pemFile);

    // DownloadWithRetry, FTP form: needs an open connection. A check, when given, must
    // accept the bytes of an attempt before they replace localFile.
    bool downloadFtp(const QString& remotePath, const QString& localFile, OperationView& view,
                     Clock& clock, ReceivedCheck* check = nullptr);
    // DownloadWithRetry, HTTP form.
    bool downloadHttp(const QString& url, const QString& localFile, OperationView& view,
                      Clock& clock, ReceivedCheck* check = nullptr);

private:
    bool stoppedBy(OperationView& view);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace transfer
