#include "signing/ManifestCheck.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "transfer/Downloads.h"
#include "transfer/FileServerSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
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
// expected (the check must have seen every byte of the file, kept ones included).
Outcome download(ServedTree& t, int server, const QString& local, const QByteArray& expected,
                 const std::function<void()>& onFirstFailure = {})
{
    FirstFailureView view;
    view.onFirstFailure = onFirstFailure;
    const Fields f = t.fields(server);
    EXPECT_TRUE(transfer::connectIfFtp(f, view, t.session));
    view.appendLine(kItem);
    signing::ManifestCheck check = signing::ManifestCheck::expecting(sha256(expected));
    transfer::FileServerSession& files = t.session.fileServer();
    const bool result =
        server == 2
            ? files.downloadHttp(t.http.url() + "downloads/big.bin", local, view, t.clock(), &check)
            : files.downloadFtp("downloads/big.bin", local, view, t.clock(), &check);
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
        }
    }
}

// What a server cannot continue comes whole from the start, and the file is still exactly
// the server's: a server that refuses REST or ignores Range, and a file the maker replaced
// between the attempts (its ETag changed: the If-Range no longer matches). A part answer that
// does not begin where the kept bytes end fails its attempt, and the next one starts over.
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
        const Outcome run = download(t, c.server, local, expected, [&] {
            if (c.replaced)
                t.put("big.bin", second);
        });
        EXPECT_TRUE(run.result) << run.details.join('\n').toStdString();
        EXPECT_EQ(run.log, c.log);
        if (!c.sent.isEmpty()) {
            EXPECT_EQ(served.bytesSent(c.sent.size()), c.sent);
        }
        EXPECT_TRUE(readAll(local) == expected);
        EXPECT_EQ(filesIn(QFileInfo(local).path()), QStringList{"big.bin"});
    }
}
