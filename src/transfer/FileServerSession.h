#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class Clock;
class OperationView;

namespace transfer {

class CredentialStore;
class ReceivedCheck;
class SpareConnections;
struct ByteRange;
struct FtpServer;
struct ProxySettings;
enum class RangesFetched;

// How long a server may stay silent before the exchange is given up.
struct NetworkLimits
{
    int loginMs = 15000;    // connecting and logging in
    int transferMs = 30000; // a download attempt, from its first command to its last byte
};

// How an HTTP download is asked of the caches on its way (an office's caching proxy).
enum class Caching
{
    Allowed,    // archives and packages: a cache may answer; the file's hash decides its truth
    Revalidate, // lists and manifests: "Cache-Control: no-cache", never yesterday's copy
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

    // A batch's further connections: logins to the same server with the same account,
    // limits and route, until `count` have been made since this session logged in. Each runs
    // on a thread of its own, starting now (while the batch's lists come), and is kept for
    // every batch until this session logs out. Once in, each lists one of `folders` (remote,
    // ending in "/") not yet listed, as setListedSizes would on a file's first use, until
    // none is left. Nothing is logged. FTP only.
    void standBy(int count, const QStringList& folders = {});
    SpareConnections& spares();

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
    // Within a batch: each file's size from one MLSD listing of its folder, when the server
    // offers MLSD, instead of a SIZE before each file (a file the listing lacks still gets its
    // SIZE). The listings are shared with the further connections and last as long as this
    // login, so that sizes never outlive the operation that listed them. Off by default.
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
    // DownloadWithRetry, HTTP form. A file its check refuses is asked again past the caches:
    // a proxy may still hold the copy a new release replaced.
    bool downloadHttp(const QString& url, const QString& localFile, OperationView& view,
                      Clock& clock, ReceivedCheck* check = nullptr,
                      Caching caching = Caching::Allowed);

    // Byte ranges of a file (RangeFetch.cpp): by FTP (address: the remote path; needs an open
    // connection) or HTTP (address: the URL). See transfer::fetchRanges.
    RangesFetched fetchRanges(bool ftpForm, const QString& address,
                              const std::vector<ByteRange>& ranges,
                              const std::function<bool(qint64, const char*, qint64)>& sink,
                              OperationView& view, qint64* received);

private:
    bool stoppedBy(OperationView& view);
    // A further connection with this one's server, account and settings, not yet logged in.
    std::unique_ptr<FileServerSession> spareAlongside() const;

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace transfer
