#pragma once

#include <QString>
#include <memory>

class Clock;
class OperationView;

namespace transfer {

class CredentialStore;
struct FtpServer;

// The FTP client owned by the window (one libcurl handle, left open between operations)
// and the HTTP download, each with its DownloadWithRetry form.
class FileServerSession
{
public:
    FileServerSession();
    ~FileServerSession();

    // ConnectFileServer: closes any open connection (orderly QUIT), then connects and logs
    // in to the given server, passive, binary, IPv4. Nothing is logged or shown.
    bool connect(const FtpServer& server, CredentialStore& credentials);
    void disconnect();

    // DownloadWithRetry, FTP form: needs an open connection.
    bool downloadFtp(const QString& remotePath, const QString& localFile, OperationView& view,
                     Clock& clock);
    // DownloadWithRetry, HTTP form.
    bool downloadHttp(const QString& url, const QString& localFile, OperationView& view,
                      Clock& clock);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace transfer
