#pragma once

// One retrieval of the file-server session into a download's part file, FTP or HTTP, and what
// the attempts of one download hand on to each other.

#include "transfer/CurlExchange.h"
#include "transfer/FolderServer.h"
#include "transfer/PartFile.h"

#include <QByteArray>
#include <QString>
#include <curl/curl.h>
#include <optional>
#include <utility>

class OperationView;

namespace transfer {

class ReceivedCheck;

enum class Attempt
{
    Succeeded,
    Failed,
    Stopped
};

// What the attempts of one download hand on to each other: its part file, and what the bytes
// kept in it are the beginning of, so that the next attempt asks only for the rest. Nothing
// else continues a part file: neither another download nor a later run.
struct Continuation
{
    explicit Continuation(const QString& target) : file(target) {}
    PartFile file;
    qint64 kept = 0;      // bytes the next attempt asks the server to skip; 0: from the start
    qint64 size = -1;     // the whole length of the file they belong to (FTP: its SIZE)
    QByteArray validator; // HTTP: the ETag or Last-Modified of the answer they came from
    // FTP: the file's MDTM when they came, where the server has MDTM; asked once per download,
    // after the first cut, and again before each attempt that continues them.
    QByteArray modified;
    bool modifiedAsked = false;
    bool pastCaches = false;     // HTTP: "Cache-Control: no-cache" on the next attempts
    folderserver::Resume folder; // a folder standing for the HTTP site
};

// An HTTP answer's headers that decide whether its body continues a part file.
struct HttpAnswer
{
    long status = 0;
    QByteArray etag;
    QByteArray lastModified;
    QByteArray encoding;
    QByteArray range; // Content-Range

    // What an If-Range can name the file by: a strong ETag, else the modification time.
    QByteArray validator() const;
    bool encoded() const;
    // "bytes FIRST-LAST/LENGTH": FIRST and LENGTH (-1 when unknown); nullopt when not that form.
    std::optional<std::pair<qint64, qint64>> rangeStartAndLength() const;
};

// One retrieval into a part file beside the target; see FileServerSession::Impl::retrieve.
// Its FTP replies are read in FtpExchange.cpp, its HTTP headers in HttpExchange.cpp.
struct Transfer
{
    PartFile* file = nullptr;
    ReceivedCheck* check = nullptr;
    OperationView* view = nullptr;
    bool ftpForm = false; // FTP: the current bar follows the bytes received
    Silence silence;
    qint64 lastPosition = -1;
    // Bytes of the part file this attempt asked the server to skip; 0 once it starts over.
    qint64 offset = 0;
    // FTP: the answer to our SIZE, and whether the bar has been set from it.
    qint64 size = -1;
    bool barSet = false;
    QByteArray lastReply; // FTP: the server's last reply line, for the journal
    bool writeFailed = false;
    bool cutShort = false;     // the transfer broke off, or ended before the file's end
    bool restAccepted = false; // FTP: "350" to our REST
    bool dataBegun = false;    // FTP: the server's "150" or "125" to RETR
    qint64 keptSize = -1;      // the whole length of the file the kept bytes belong to
    QByteArray keptValidator;  // HTTP: what If-Range named them by
    HttpAnswer answer;         // HTTP: the answer being read (the last of any redirects)
    qint64 total = -1;         // HTTP: the whole length a 206 gives
    QString refused;           // why the answer cannot continue the part file

    // Every server reply line (FTP) or header line (HTTP).
    static size_t header(char* data, size_t size, size_t count, void* self);
    static size_t write(char* data, size_t size, size_t count, void* self);
    static int progress(void* self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t);

    // False ends the transfer.
    bool ftpReply(const QByteArray& line);
    bool ftpDataBegins();
    bool httpHeader(const QByteArray& line);
    bool httpBodyBegins();

    bool startOver();
    void setBar();
};

} // namespace transfer
