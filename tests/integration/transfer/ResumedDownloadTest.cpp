#include "support/CountingClock.h"
#include "support/CutRelay.h"
#include "support/FakeCredentials.h"
#include "support/Nginx.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "support/Vsftpd.h"
#include "transfer/Downloads.h"
#include "transfer/FileServerSession.h"
#include "transfer/ManifestCheck.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString P = "      ...";
const QString P3 = P + "   ";
const QString P6 = P3 + "   ";
const QString kItem = "   -> big.bin";
constexpr qint64 kBig = 50 * 1024 * 1024;
constexpr qint64 kCut = kBig * 6 / 10;

// Bytes that no shift or splice of themselves reproduces.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(data.data()),
                                     static_cast<qsizetype>(size / sizeof(quint32)));
    return data;
}

QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

// The files left in a folder: no part file may stay beside the target.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Runs a callback on the log line that tells the first attempt failed: the moment a maker
// could replace the file on the server.
class FirstFailureView : public RecordingView
{
public:
    std::function<void()> onFirstFailure;
    void appendLine(const QString& line) override
    {
        RecordingView::appendLine(line);
        if (line == P + " Falhou 1" && onFirstFailure)
            onFirstFailure();
    }
};

struct Outcome
{
    bool result = false;
    QStringList log;
    QStringList details;
};

// Downloads downloads/big.bin by the form of server, checked against the signed hash of
// expected (the check must have seen every byte of the file, kept ones included), or, for a
// file of an unsigned folder, with nothing but the transfer's own checks.
Outcome download(ServedTree& t, int server, const QString& local, const QByteArray& expected,
                 const std::function<void()>& onFirstFailure = {}, bool hashed = true)
{
    FirstFailureView view;
    view.onFirstFailure = onFirstFailure;
    const Fields f = t.fields(server);
    EXPECT_TRUE(transfer::connectIfFtp(f, view, t.session.remote()));
    view.appendLine(kItem);
    transfer::ManifestCheck check = transfer::ManifestCheck::expecting(sha256(expected));
    transfer::ManifestCheck* checked = hashed ? &check : nullptr;
    transfer::FileServerSession& files = t.session.fileServer();
    const bool result =
        server == 2 ? files.downloadHttp(t.http.url() + "downloads/big.bin", local, view, t.clock(),
                                         checked)
                    : files.downloadFtp("downloads/big.bin", local, view, t.clock(), checked);
    return {result, view.log, view.details};
}

QStringList secondAttemptLog(int server)
{
    return server == 2 ? QStringList{kItem, P + " Falhou 1", P3 + " Concluído"}
                       : QStringList{kItem, P + " Falhou 1 .. Concluído"};
}

} // namespace

// A transfer cut at 60 % is continued by the second attempt: the server sends only the rest,
// and the file (checked against its signed hash) is the source's, byte for byte.
TEST(ResumedDownload, TheAttemptAfterACutAsksOnlyForTheRest)
{
    ServedTree t;
    const QByteArray source = randomBytes(kBig, 7);
    t.put("big.bin", source);
    for (const int server : {0, 2}) {
        SCOPED_TRACE(server);
        TestServer& served = server == 2 ? t.http : t.ftp;
        served.clearLog();
        served.setFaults({.breakAfter = kCut, .breakNext = 1});
        const QString local = t.work.file(QString("out%1/big.bin").arg(server));
        QDir().mkpath(QFileInfo(local).path());
        const Outcome run = download(t, server, local, source);
        EXPECT_TRUE(run.result) << run.details.join('\n').toStdString();
        EXPECT_EQ(run.log, secondAttemptLog(server));
        EXPECT_EQ(served.bytesSent(2), (QList<qint64>{kCut, kBig - kCut}));
        EXPECT_TRUE(readAll(local) == source);
        EXPECT_EQ(filesIn(QFileInfo(local).path()), QStringList{"big.bin"});
        if (server == 0) {
            EXPECT_EQ(t.ftp.logLines("REST"), QStringList{QString("REST %1").arg(kCut)});
            // Which version the kept bytes are: asked once the first attempt is cut, and again
            // before the attempt that continues them; a file that comes whole asks nothing.
            EXPECT_EQ(t.ftp.logLines("MDTM"), QStringList(2, "MDTM downloads/big.bin"));
        }
    }
}

// What a server cannot continue comes whole from the start, and the file is still exactly
// the server's: a server that refuses REST or ignores Range, and a file the maker replaced
// between the attempts (its ETag changed: the If-Range no longer matches; over FTP its MDTM
// changed). A part answer that is not the rest of the same file (it does not begin where the
// kept bytes end, its file is shorter, or it is another version's) fails its attempt, and the
// next one starts over; the unsigned cases have nothing else to catch a spliced file.
TEST(ResumedDownload, StartsOverWhenTheServerCannotContinue)
{
    struct Case
    {
        const char* name;
        int server;
        TestServer::Faults faults;
        bool replaced;
        QStringList log;
        QList<qint64> sent; // empty: not counted (the refused answer's count is the server's)
        bool hashed = true; // false: an unsigned folder's file
    } cases[] = {
        {"ftp server refusing REST",
         0,
         {.breakAfter = kCut, .breakNext = 1, .noResume = true},
         false,
         secondAttemptLog(0),
         {kCut, kBig}},
        {"http server ignoring Range",
         2,
         {.breakAfter = kCut, .breakNext = 1, .noResume = true},
         false,
         secondAttemptLog(2),
         {kCut, kBig}},
        {"http file replaced between the attempts",
         2,
         {.breakAfter = kCut, .breakNext = 1},
         true,
         secondAttemptLog(2),
         {kCut, kBig}},
        {"http part answer from the wrong byte",
         2,
         {.breakAfter = kCut, .breakNext = 1, .rangeShift = 1000},
         false,
         {kItem, P + " Falhou 1", P3 + " Falhou 2", P6 + " Concluído"},
         {}},
        {"http part answer of a shorter file, unsigned",
         2,
         {.breakAfter = kCut, .breakNext = 1, .rangeTotal = kCut + 10},
         false,
         {kItem, P + " Falhou 1", P3 + " Falhou 2", P6 + " Concluído"},
         {kCut, 10, kBig},
         false},
        {"http part answer of another version, unsigned",
         2,
         {.breakAfter = kCut, .breakNext = 1, .ignoreIfRange = true},
         true,
         {kItem, P + " Falhou 1", P3 + " Falhou 2", P6 + " Concluído"},
         {},
         false},
        {"ftp file replaced by one of the same size, unsigned",
         0,
         {.breakAfter = kCut, .breakNext = 1},
         true,
         secondAttemptLog(0),
         {kCut, kBig},
         false},
    };
    ServedTree t;
    const QByteArray first = randomBytes(kBig, 11);
    const QByteArray second = randomBytes(kBig, 12);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.put("big.bin", first);
        TestServer& served = c.server == 2 ? t.http : t.ftp;
        served.clearLog();
        served.setFaults(c.faults);
        const QString local = t.work.file(QString("out%1/big.bin").arg(++n));
        QDir().mkpath(QFileInfo(local).path());
        const QByteArray& expected = c.replaced ? second : first;
        const Outcome run = download(
            t, c.server, local, expected,
            [&] {
                if (!c.replaced)
                    return;
                // Same size; over FTP its time (MDTM counts seconds) tells it apart.
                QFile file(t.put("big.bin", second));
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                file.setFileTime(QDateTime::currentDateTime().addSecs(3600),
                                 QFileDevice::FileModificationTime);
            },
            c.hashed);
        EXPECT_TRUE(run.result) << run.details.join('\n').toStdString();
        EXPECT_EQ(run.log, c.log);
        if (!c.sent.isEmpty()) {
            EXPECT_EQ(served.bytesSent(c.sent.size()), c.sent);
        }
        EXPECT_TRUE(readAll(local) == expected);
        EXPECT_EQ(filesIn(QFileInfo(local).path()), QStringList{"big.bin"});
    }
}

namespace {

// Breaks the server's sessions off once the transfer has passed a point (the FTP form moves
// the current bar with the bytes received).
class CuttingView : public RecordingView
{
public:
    CuttingView(Vsftpd& server, qint64 at) : m_server(server), m_at(at) {}
    int killed = 0;
    void setBarPosition(Bar bar, int position) override
    {
        RecordingView::setBarPosition(bar, position);
        if (!killed && position >= m_at)
            killed = m_server.cutSessions();
    }

private:
    Vsftpd& m_server;
    qint64 m_at;
};

// A real server's side of the tests: the served tree and the client, without the test servers.
struct RealServerFixture
{
    TempDir root;
    TempDir local;
    FakeCredentials credentials;
    CountingClock clock;
    transfer::FileServerSession session;
    QByteArray source;

    RealServerFixture() { credentials.passwords["ServidorFTPCloud"] = "tecnico@example.com"; }
    // Once the server runs: the file it serves.
    void serve()
    {
        source = randomBytes(kBig, 21);
        root.write("downloads/big.bin", source);
    }
};

qint64 firstNumber(const QString& text, const QString& pattern)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

// vsftpd's session ends at 60 % of the file; the second attempt logs in again, asks REST at
// what was received, and vsftpd sends only the rest.
TEST(ResumedDownload, RealVsftpdSendsOnlyTheRest)
{
    RealServerFixture f;
    Vsftpd ftp(f.root.path());
    if (!ftp.running())
        GTEST_SKIP() << ftp.failure().toStdString();
    f.serve();
    ASSERT_TRUE(f.session.connect(ftp.ftpServer("ServidorFTPCloud"), f.credentials))
        << f.session.lastFailure().toStdString();
    CuttingView view(ftp, kCut);
    view.appendLine(kItem);
    transfer::ManifestCheck check = transfer::ManifestCheck::expecting(sha256(f.source));
    const QString target = f.local.file("big.bin");
    EXPECT_TRUE(f.session.downloadFtp("downloads/big.bin", target, view, f.clock, &check))
        << view.details.join('\n').toStdString();
    EXPECT_GT(view.killed, 0);
    EXPECT_EQ(view.log, secondAttemptLog(0));
    EXPECT_TRUE(readAll(target) == f.source);
    EXPECT_EQ(filesIn(f.local.path()), QStringList{"big.bin"});
    const QString log = ftp.log();
    const qint64 kept = firstNumber(log, R"re("REST (\d+)")re");
    EXPECT_GE(kept, kCut);
    EXPECT_LT(kept, kBig);
    EXPECT_EQ(firstNumber(log, R"re(OK DOWNLOAD: [^\n]*, (\d+) bytes)re"), kBig - kept)
        << log.toStdString();
}

// A relay breaks nginx's first answer off at 60 %; the second attempt asks the rest with
// Range and If-Range, and nginx answers 206 with just that.
TEST(ResumedDownload, RealNginxSendsOnlyTheRest)
{
    RealServerFixture f;
    Nginx web(f.root.path());
    if (!web.running())
        GTEST_SKIP() << web.failure().toStdString();
    f.serve();
    CutRelay relay(web.port(), kCut);
    RecordingView view;
    view.appendLine(kItem);
    transfer::ManifestCheck check = transfer::ManifestCheck::expecting(sha256(f.source));
    const QString target = f.local.file("big.bin");
    EXPECT_TRUE(
        f.session.downloadHttp(relay.url() + "downloads/big.bin", target, view, f.clock, &check))
        << view.details.join('\n').toStdString();
    EXPECT_EQ(view.log, secondAttemptLog(2));
    EXPECT_TRUE(readAll(target) == f.source);
    EXPECT_EQ(filesIn(f.local.path()), QStringList{"big.bin"});
    // The cut answer's line says what nginx handed the relay, not what reached us.
    const QStringList lines = web.accessLog(2);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    const QString resumed = lines.filter(QRegularExpression("^206 ")).value(0);
    const qint64 kept = firstNumber(resumed, R"re("bytes=(\d+)-")re");
    EXPECT_GT(kept, kCut - 1000); // the answer's headers came first through the relay
    EXPECT_LE(kept, kCut);
    EXPECT_EQ(firstNumber(resumed, R"re(^206 (\d+) )re"), kBig - kept) << resumed.toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^200 ")).size(), 1);
}
