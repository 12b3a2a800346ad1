#pragma once

// What FileServerSession holds, shared by the files of its parts: the FTP exchange, the HTTP
// exchange, one retrieval into the part file and the attempts of a download.

#include "transfer/CertificatePin.h"
#include "transfer/CurlExchange.h"
#include "transfer/FileServerSession.h"
#include "transfer/FolderListings.h"
#include "transfer/Retrieval.h"
#include "transfer/ServerRoutes.h"
#include "transfer/ServerSettings.h"
#include "transfer/SpareConnections.h"

#include <QByteArray>
#include <QString>
#include <curl/curl.h>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class OperationView;
class QUrl;

namespace transfer {

struct FileServerSession::Impl
{
    // What one read from a connection may take: an application's archive then comes in a few
    // hundred reads and writes instead of thousands (the library's own is 16 KiB).
    static constexpr long receiveBuffer = 256 * 1024;

    // Each multi handle keeps its connections between exchanges: the FTP control connection
    // (closed with QUIT when the multi handle goes), the HTTP keep-alive.
    CURLM* ftpMulti = nullptr;
    CURL* ftp = nullptr;
    QByteArray ftpBase; // "ftp://host:port/"
    QByteArray ftpUser;
    QByteArray ftpPassword; // kept for the batch's further connections, never shown
    bool connected = false;
    FtpTls ftpTls = FtpTls::Off;
    CertificatePin pin;
    CURLM* httpMulti = nullptr;
    CURL* http = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    NetworkLimits limits;
    QByteArray trustedCertificates; // empty: the system's store
    std::shared_ptr<ServerRoutes> routes = std::make_shared<ServerRoutes>();
    QString ftpRoute;
    CURLcode lastCode = CURLE_OK;
    QString cause;             // why the last attempt failed, for the journal
    bool checkRefused = false; // the last attempt's bytes came whole and its check refused them
    bool stopped = false;      // the last download was cut by the user's stop
    // Sizes from folder listings (setListedSizes), shared with the batch's further
    // connections; they last as long as this login.
    bool listedSizes = false;
    std::shared_ptr<FolderListings> listings = std::make_shared<FolderListings>();
    SpareConnections spares;

    ~Impl();

    // The FTP exchange (FtpExchange.cpp).
    void closeFtp();
    bool login(const std::function<bool()>& stopRequested);
    void protectFtp(CURL* h);
    Attempt ftpAttempt(const QString& remotePath, Continuation& c, const QString& localFile,
                       OperationView& view, ReceivedCheck* check);
    QByteArray askModified(const QString& remotePath, const std::function<bool()>& stopped);
    static std::pair<QString, QByteArray> folderAndName(const QString& remotePath);
    std::optional<qint64> listedSize(const QString& remotePath, OperationView& view);
    void forgetListedSize(const QString& remotePath);
    FolderListings::Sizes listFolder(const QString& folder, const std::function<bool()>& stopped);
    bool knowsListing(const std::function<bool()>& stopped);
    std::optional<bool> askFeatures(const std::function<bool()>& stopped);
    bool exchange(const Silence& silence, const std::function<bool()>& stopped);

    // The HTTP exchange (HttpExchange.cpp).
    Attempt httpAttempt(const QString& address, Continuation& c, const QString& localFile,
                        OperationView& view, ReceivedCheck* check);
    Attempt folderAttempt(const QString& address, Continuation& c, OperationView& view,
                          ReceivedCheck* check);
    Attempt routedRetrieve(const QUrl& url, const QByteArray& encoded, Continuation& c,
                           const QString& localFile, OperationView& view, ReceivedCheck* check);
    CURL* newHttpHandle();
    static QString httpProblem(CURL* handle, const QByteArray& url, Transfer& t);

    // One retrieval into the part file (Retrieval.cpp).
    Attempt retrieve(CURLM* multi, CURL* handle, const QByteArray& url, Continuation& c,
                     const QString& localFile, OperationView& view, bool ftpForm,
                     ReceivedCheck* check, qint64 knownSize = -1);
    Attempt outcome(Ending ending, CURLcode code, Transfer& t, CURL* handle, const QByteArray& url,
                    const QString& localFile, ReceivedCheck* check);
    static QString diskFull(const PartFile& file);
    static QString sizeProblem(qint64 received, qint64 expected);
    QString failureText(CURL* handle, CURLcode code, const Transfer& t, bool ftpForm) const;

    // What the next attempt of a download may continue (DownloadRetry.cpp).
    static void carryOver(Continuation& c, const Transfer& t, CURL* handle);
};

} // namespace transfer
