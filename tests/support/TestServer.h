#pragma once

// File servers for tests and benchmarks: an FTP server (pyftpdlib) or an HTTP/1.1 server
// (keep-alive), each a /usr/bin/python3 script of this folder serving one local folder on a
// free port of 127.0.0.1. The process starts in the constructor and is stopped by the
// destructor.
//
//   TempDir root;                               // the tree served, e.g. root/downloads/x.txt
//   TestServer ftp(TestServer::Kind::Ftp, root.path());      // account "cv" / "segredo"
//   TestServer http(TestServer::Kind::Http, root.path());
//   ftp.port();                                 // the port it listens on
//   ftp.url();                                  // "ftp://127.0.0.1:PORT/", "http://.../"
//   ftp.ftpServer("ServidorFTPCloud");          // transfer::FtpServer for it
//   ftp.writeSettings(iniPath, "ServidorFTPCloud");   // Host/Porta/Usuario (or URLBase)
//
//   Faults, applied from the server's next command on (setFaults replaces them all):
//   ftp.setFaults({.noSize = true});           // FTP: SIZE answers 502
//   ftp.setFaults({.breakAfter = 100});        // transfer broken after 100 bytes (FTP 426;
//                                              // HTTP: connection closed mid-body)
//   ftp.setFaults({.breakAfter = 100, .breakNext = 1});  // only the next retrieval breaks
//   ftp.setFaults({.noResume = true});         // FTP: REST answered 502; HTTP: Range ignored
//   http.setFaults({.rangeShift = 10});        // HTTP: "bytes=N-" answered from N - 10
//   http.setFaults({.rangeTotal = 1010});      // HTTP: "bytes=N-" answered 206 with bytes N to
//                                              // 1009 "of 1010" (a shorter file's rest)
//   http.setFaults({.ignoreIfRange = true});   // HTTP: "bytes=N-" answered 206 with the
//                                              // current file's rest and its ETag, whatever
//                                              // version If-Range names
//   ftp.setFaults({.refuseLogin = true});      // FTP: every login answered 530
//   ftp.setFaults({.delayMs = 50});            // every answer delayed 50 ms
//   ftp.setFaults({.failNext = 1});            // next retrieval fails (FTP 451, HTTP 500)
//   http.setFaults({.shortBody = true});       // HTTP: half the body, then connection closed
//   http.setFaults({.status = 404});           // HTTP: every GET answered 404 (or 500...);
//                                              // 204 and 304 bodiless, 206 half the file
//   http.setFaults({.encoding = "gzip"});      // HTTP: the file sent with that
//                                              // Content-Encoding (gzip, deflate compressed;
//                                              // any other name as it is)
//   http.setFaults({.portal = true});          // HTTP: a login page (200, text/html) for all
//   http.setFaults({.redirect = base});        // HTTP: 302 to base + the path asked
//   ftp.setFaults({.retrReply = "550 x"});     // FTP: RETR answered with this line
//   ftp.setFaults({.stallAfter = 100});        // 100 bytes of the body, then silence with the
//                                              // connection held open (FTP and HTTP)
//   ftp.setFaults({.stallAfter = 100, .stallNext = 1});  // only the next retrieval stalls
//   ftp.setFaults({.mute = true});             // FTP: connections accepted, never greeted
//   ftp.setFaults({.maxPerAddress = 2});       // FTP: a third connection from 127.0.0.1 is
//                                              // answered 421 and closed
//   http.setFaults({.shortBody = true, .noLength = true}); // HTTP/1.0 with no length, cut
//                                              // short: the client cannot tell
//   ftp.setFaults({.noMlsd = true});          // FTP: no folder listing with sizes (MLSD)
//   ftp.setFaults({.listedSizeOffset = 1});   // FTP: MLSD lists every file 1 byte longer
//   http.setFaults({.firstRangeOnly = true}); // HTTP: "bytes=A-B,C-D" answered with A-B alone
//   HTTP closed ranges ("bytes=A-B", several too) are answered 206, several as
//   multipart/byteranges, and logged "RANGE bytes=...".
//   A missing file is simply a file that is not in the folder (FTP 550, HTTP 404).
//
//   Options at start: TestServer(kind, root, {.user = "u", .password = "p"}) or
//   {.anonymous = true} (FTP "anonymous" login accepted; the account stays too when given),
//   {.tls = true} (HTTP: https with a certificate made for 127.0.0.1; certificate() is its
//   file, which the client must be told to trust), with .certificateDates for one that is not
//   valid today.
//
//   The server's log: log() gives one line per command or request received, in order:
//   FTP "USER cv", "PASS ******", "SIZE downloads/x", "RETR downloads/x", "QUIT", and the
//   events "LOGIN cv" and "DISCONNECT"; HTTP "GET /downloads/x". clearLog() empties it;
//   logLines(prefix) keeps the lines starting with prefix; waitForLine(line) waits (up to
//   5 s) until the server has logged that line, e.g. "QUIT" after a disconnect.
//   bytesSent() gives the body bytes each retrieval sent, in order (FTP RETR, HTTP GET).
//   HTTP files carry an ETag and a Last-Modified, and an open Range ("bytes=N-") is answered
//   206 with the rest unless its If-Range names another version of the file.

#include "support/HostProcess.h"
#include "support/TestCertificate.h"
#include "transfer/ServerSettings.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TestServer
{
public:
    enum class Kind
    {
        Ftp,
        Http
    };
    struct Options
    {
        QString user = QStringLiteral("cv");
        QString password = QStringLiteral("segredo");
        bool anonymous = false;
        bool tls = false;
        CertificateDates certificateDates = CertificateDates::Current; // with tls
    };
    struct Faults
    {
        bool noSize = false;
        qint64 breakAfter = -1;
        bool refuseLogin = false;
        int delayMs = 0;
        int failNext = 0;
        bool shortBody = false;
        int status = 0;
        qint64 stallAfter = -1;
        int stallNext = -1;
        bool mute = false;
        int maxPerAddress = 0; // FTP: above this many connections from one address, 421
        QString encoding = {};
        bool portal = false;
        QString redirect = {};
        QString retrReply = {};
        bool noLength = false; // HTTP: HTTP/1.0, no Content-Length, the close ends the body
        int breakNext = -1;    // with breakAfter: how many retrievals break; below 0 every one
        bool noResume = false;
        qint64 rangeShift = 0;      // HTTP: an asked range answered from this many bytes earlier
        qint64 rangeTotal = -1;     // HTTP: an asked range answered as part of a file this long
        bool ignoreIfRange = false; // HTTP: an asked range answered whatever If-Range names
        bool noMlsd = false;        // FTP: FEAT offers no MLST, MLSD answered 500
        int listedSizeOffset = 0;   // FTP: MLSD gives each size plus this (a stale listing)
        bool firstRangeOnly = false; // HTTP: several ranges asked, the first one answered
    };

    TestServer(Kind kind, const QString& root);
    TestServer(Kind kind, const QString& root, const Options& options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    Kind kind() const { return m_kind; }
    // The port, once the server listens (the first call waits for it: servers constructed
    // one after the other start side by side).
    quint16 port() const;
    const Options& options() const { return m_options; }
    QString url() const;
    // With tls: the server's certificate (PEM), as the test's own program sees it.
    QString certificate() const;
    transfer::FtpServer ftpServer(const QString& section) const;
    // FTP: Host, Porta, Usuario of section; HTTP: URLBase of ServidorDownload.
    void writeSettings(const QString& iniPath, const QString& section) const;

    void setFaults(const Faults& faults);

    QStringList log() const;
    QStringList logLines(const QString& prefix) const;
    // The server logs what it received asynchronously: wait until line is there.
    bool waitForLine(const QString& line, int timeoutMs = 5000) const;
    void clearLog();
    // The server writes it once each retrieval has ended: wait for count entries (up to 5 s).
    QList<qint64> bytesSent(int count) const;

private:
    Kind m_kind;
    Options m_options;
    QTemporaryDir m_state;
    mutable HostProcess m_process;
    mutable quint16 m_port = 0;
    int m_faultsWritten = 0;
};
