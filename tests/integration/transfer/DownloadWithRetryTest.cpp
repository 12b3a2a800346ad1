/*
 * Drives transfer::downloadWithRetry and connectIfFtp against test FTP and HTTP servers, and
 * checks what is left: log lines, pauses, progress bar, server logs and files on disk. Server
 * index 0 is the first FTP server, 1 the second, 2 is HTTP. A typical test puts a file on a
 * ServedTree, sets faults on one server, connects, appends the item line to a RecordingView and
 * downloads. The connection comes first because an FTP download runs on the session it opened, and
 * the item line because the download writes its outcome onto it. Faults and recorded pauses live
 * in the tree, so tests that loop over cases on one tree must reset them.
 */
#include "common/IniFile.h"
#include "support/Expected.h"
#include "support/FakeCredentials.h"
#include "support/Links.h"
#include "support/PrintFields.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "transfer/Downloads.h"
#include "transfer/FileServerSession.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Expected starts of the log lines after a failure. Each further failure is indented three more
// spaces, so a download that fails throughout logs kItem, P + " Falhou 1", P3 + " Falhou 2", P6 +
// " Falhou 3".
const QString P = "      ...";
const QString P3 = P + "   ";
const QString P6 = P3 + "   ";
// The line a caller writes before the download. Success at the first attempt or a stop extends
// this same line, while a failure leaves it bare and starts a new one.
const QString kItem = "   -> x.bin";

// The files left in a folder: a failed attempt must leave neither the target nor a
// temporary file.
QStringList filesIn(const QString& folder)
{
    // Hidden and System are included so that a leftover with a dotted name cannot escape the
    // check. Folders are not listed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// A repeating a to z pattern, so that a cut, or a piece shifted by anything but a multiple of 26,
// compares unequal. For size 3000 the last byte is at index 2999, and 2999 % 26 = 9 gives 'j'.
QByteArray bytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    // The array starts uninitialized, so this loop has to write each byte up to size.
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + i % 26);
    return data;
}

// The pauses asked of the clock (a std::vector: QList<int> == trips UBSan when empty).
std::vector<int> pauses(ServedTree& t)
{
    return {t.clock().sleeps.begin(), t.clock().sleeps.end()};
}

struct Fetched
{
    bool result;
    QStringList log;
};

// Does one whole download as a caller would: connect, item line, download. The view is local and
// only its log is handed back, so tests that look at the bar, messages or failures build their own
// view.
Fetched fetch(ServedTree& t, int server, const QString& remote, const QString& local)
{
    RecordingView view;
    const Fields f = t.fields(server);
    // EXPECT and not ASSERT, because ASSERT macros return without a value and this function
    // returns one. For HTTP the call is expected to succeed too, with no FTP login behind it.
    EXPECT_TRUE(transfer::connectIfFtp(f, view, t.session.remote()));
    view.appendLine(kItem);
    const bool result = transfer::downloadWithRetry(remote, local, f, view, t.session.remote());
    return {result, view.log};
}

} // namespace

// Pins the log text and pauses of success at once, success at the second attempt and failure of
// all three. The two forms differ only in the second case: FTP completes the failure's own line
// ("Falhou 1 .. Concluído"), HTTP opens a new line indented by P3.
TEST(DownloadWithRetry, OutcomeTableForBothForms)
{
    struct Case
    {
        const char* name;
        int server;
        // How many of the coming transfers the server fails before it serves normally again: 1
        // makes the first attempt fail and the second deliver.
        int failNext;
        // False means the file is never put on the server, so no attempt can succeed.
        bool present;
        bool result;
        QStringList log;
        // Expected pauses in milliseconds, one after each failed attempt. The last failure is
        // followed by a pause too, hence three entries for three failures.
        std::vector<int> pauses;
    } cases[] = {
        {"ftp first", 0, 0, true, true, {kItem + " .. Concluído"}, {}},
        {"ftp second", 0, 1, true, true, {kItem, P + " Falhou 1 .. Concluído"}, {500}},
        {"ftp never",
         0,
         0,
         false,
         false,
         {kItem, P + " Falhou 1", P3 + " Falhou 2", P6 + " Falhou 3"},
         {500, 500, 500}},
        {"http first", 2, 0, true, true, {kItem + " .. Concluído"}, {}},
        {"http second", 2, 1, true, true, {kItem, P + " Falhou 1", P3 + " Concluído"}, {500}},
        {"http never",
         2,
         0,
         false,
         false,
         {kItem, P + " Falhou 1", P3 + " Falhou 2", P6 + " Falhou 3"},
         {500, 500, 500}},
    };
    ServedTree t;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own file name and folder, so a file from an earlier case cannot
        // satisfy or spoil a later one.
        const QString name = QString("x%1.bin").arg(++n);
        if (c.present)
            t.put(name, bytes(3000));
        (c.server == 2 ? t.http : t.ftp).setFaults({.failNext = c.failNext});
        // The clock is shared by the cases and keeps adding to its list; without the clear, the
        // pauses of earlier cases would be counted here.
        t.clock().sleeps.clear();
        const QString folder = t.work.file(QString("out%1").arg(n));
        QDir().mkpath(folder);
        const Fetched run = fetch(t, c.server, "downloads/" + name, joined(folder, name));
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.log, c.log);
        EXPECT_EQ(pauses(t), c.pauses);
        // For an absent file this expects empty contents, which an empty file would give as well.
        // The folder listing below tells the two apart.
        EXPECT_EQ(readAll(joined(folder, name)), c.present ? bytes(3000) : QByteArray());
        EXPECT_EQ(filesIn(folder), c.present ? QStringList{name} : QStringList{});
    }
}

// Faults that must never count as downloaded nor touch the target: an earlier local copy is
// put in place first, and it must be there unchanged afterwards, with no part file beside it.
TEST(DownloadWithRetry, IncompleteOrRefusedTransfersLeaveTheEarlierFileAsItWas)
{
    struct Case
    {
        const char* name;
        int server;
        TestServer::Faults faults;
        // Defaults to true so that only the two missing-file rows need to spell it out.
        bool present = true;
    } cases[] = {
        {"ftp missing file", 0, {}, false},
        {"ftp broken transfer", 0, {.breakAfter = 1000}},
        {"ftp broken at once", 0, {.breakAfter = 0}},
        {"http missing file", 2, {}, false},
        {"http broken transfer", 2, {.breakAfter = 1000}},
        {"http body shorter than Content-Length", 2, {.shortBody = true}},
        {"http 404", 2, {.status = 404}},
        {"http 500", 2, {.status = 500}},
    };
    ServedTree t;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString("x%1.bin").arg(++n);
        if (c.present)
            t.put(name, bytes(5000));
        // Both servers are reset, not just the one in use, so that the faults of the previous case
        // do not carry over.
        t.ftp.setFaults({});
        t.http.setFaults({});
        (c.server == 2 ? t.http : t.ftp).setFaults(c.faults);
        // The name serves as both folder and file: for x1.bin the target is outx1.bin/x1.bin, and
        // the listing below looks in outx1.bin.
        const QString local = t.work.write("out" + joined(name, name), "an earlier copy");
        const Fetched run = fetch(t, c.server, "downloads/" + name, local);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.log,
                  (QStringList{kItem, P + " Falhou 1", P3 + " Falhou 2", P6 + " Falhou 3"}));
        // Exactly the target's name: an extra entry would be a part file left behind, an empty
        // list would mean the earlier copy was lost.
        EXPECT_EQ(filesIn(t.work.file("out" + name)), QStringList{name});
        EXPECT_EQ(readAll(local), "an earlier copy");
    }
}

// The file downloaded is a new file: the umask decides its mode, whatever the mode of the
// file it replaces.
TEST(DownloadWithRetry, DownloadedFilesGetTheModeOfAnyNewFile)
{
    if (expected::windows)
        GTEST_SKIP() << "Windows files have no mode bits for a umask to take from";
    // The expected modes are 0666 with the umask bits taken away: 022 gives 0644, 027 gives 0640
    // and 002 gives 0664.
    struct Case
    {
        int server;
        mode_t umask;
        QFileDevice::Permissions expected;
    } cases[] = {
        {0, 022, {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther}},
        {2, 022, {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther}},
        {0, 027, {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup}},
        {2,
         002,
         {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
          QFile::ReadOther}},
    };
    ServedTree t;
    t.put("x.bin", bytes(100));
    // The umask belongs to the whole process and can only be read by setting it. The old value is
    // kept to be put back at the end, so that later tests are not affected.
    const mode_t saved = ::umask(022);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const QString fresh = t.work.file(QString("fresh%1.bin").arg(++n));
        // Uses n as already incremented by the line above, so the first case works on fresh1.bin
        // and old1.bin.
        const QString replaced = t.work.write(QString("old%1.bin").arg(n), "old");
        // 0600 matches none of the expected modes, so a download that kept the mode of the
        // replaced file would fail in each case.
        QFile(replaced).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ::umask(c.umask);
        EXPECT_TRUE(fetch(t, c.server, "downloads/x.bin", fresh).result);
        EXPECT_TRUE(fetch(t, c.server, "downloads/x.bin", replaced).result);
        ::umask(022);
        // Qt reports the rights of the current user next to those of the owner. They depend on who
        // runs the test, so they are masked out before comparing.
        constexpr auto userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        EXPECT_EQ(QFileInfo(fresh).permissions() & ~userBits, c.expected);
        EXPECT_EQ(QFileInfo(replaced).permissions() & ~userBits, c.expected);
    }
    ::umask(saved);
}

// A server that gives no size must not stop the download; only the progress display suffers.
TEST(DownloadWithRetry, FtpWithoutSizeStillDeliversAndTheBarStays)
{
    ServedTree t;
    t.put("x.bin", bytes(70000));
    t.ftp.setFaults({.noSize = true});
    RecordingView view;
    const Fields f = t.fields(0);
    ASSERT_TRUE(transfer::connectIfFtp(f, view, t.session.remote()));
    view.appendLine(kItem);
    EXPECT_TRUE(transfer::downloadWithRetry("downloads/x.bin", t.work.file("x.bin"), f, view,
                                            t.session.remote()));
    EXPECT_EQ(view.log, QStringList{kItem + " .. Concluído"});
    EXPECT_EQ(readAll(t.work.file("x.bin")), bytes(70000));
    // With no size known the maximum ends up as -1, which leaves the bar an empty range.
    EXPECT_EQ(view.current.max(), -1);
    EXPECT_EQ(view.current.position(), 0); // every position was outside [0, -1]
    // Shows that the size was asked for, so the -1 comes from the server's refusal and not from a
    // skipped question.
    EXPECT_TRUE(t.ftp.log().contains("SIZE downloads/x.bin"));
}

TEST(DownloadWithRetry, FtpProgressMovesTheCurrentBarToTheSize)
{
    ServedTree t;
    t.put("x.bin", bytes(300000));
    RecordingView view;
    const Fields f = t.fields(0);
    ASSERT_TRUE(transfer::connectIfFtp(f, view, t.session.remote()));
    view.appendLine(kItem);
    EXPECT_TRUE(transfer::downloadWithRetry("downloads/x.bin", t.work.file("x.bin"), f, view,
                                            t.session.remote()));
    // Exactly one maximum is set in the whole download, and it is the file's size in bytes.
    EXPECT_EQ(view.eventsStartingWith("max Current"), QStringList{"max Current: 300000"});
    EXPECT_EQ(view.current.position(), 300000);
}

// HTTP does not show bytes on the bar: whatever the file's size, the maximum is 1 and the finished
// download stands at 1.
TEST(DownloadWithRetry, HttpSetsTheBarToOneOfOne)
{
    ServedTree t;
    t.put("x.bin", bytes(300000));
    const Fetched run = fetch(t, 2, "downloads/x.bin", t.work.file("x.bin"));
    EXPECT_TRUE(run.result);
    // fetch() keeps its view to itself, so the file is downloaded again with a view whose bar can
    // be read. HTTP needs no connection step first.
    RecordingView view;
    view.appendLine(kItem);
    transfer::downloadWithRetry("downloads/x.bin", t.work.file("x.bin"), t.fields(2), view,
                                t.session.remote());
    EXPECT_EQ(view.eventsStartingWith("max Current"), QStringList{"max Current: 1"});
    EXPECT_EQ(view.current.position(), 1);
}

// A file another program holds cannot be replaced; a folder in its place stands in for that
// lock here (root may replace read-only files). Neither form asks the server for it.
TEST(DownloadWithRetry, TargetThatCannotBeReplacedFailsWithoutTheNetwork)
{
    for (const int server : {0, 2}) {
        SCOPED_TRACE(server);
        // A new tree for each server, so that the logs and pauses checked below hold this run
        // only.
        ServedTree t;
        t.put("x.bin", bytes(10));
        // Writing a file below x.bin makes x.bin a folder that is not empty, which a rename cannot
        // replace with a file.
        t.work.write("x.bin/held", "x");
        const Fetched run = fetch(t, server, "downloads/x.bin", t.work.file("x.bin"));
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.log,
                  (QStringList{kItem, P + " Falhou 1", P3 + " Falhou 2", P6 + " Falhou 3"}));
        EXPECT_EQ(t.http.log(), QStringList{});
        // The FTP log cannot be expected empty as the HTTP one is, because fetch() logs in first.
        // Only the commands about the file itself must be missing.
        EXPECT_EQ(t.ftp.logLines("SIZE"), QStringList{});
        EXPECT_EQ(t.ftp.logLines("RETR"), QStringList{});
        EXPECT_EQ(pauses(t), (std::vector<int>{500, 500, 500}));
        EXPECT_EQ(readAll(t.work.file("x.bin/held")), "x");
        // Only files are listed, so the x.bin folder does not appear and the settings file is all
        // that remains.
        EXPECT_EQ(filesIn(t.work.path()), QStringList{"CentralVELOR.ini"});
    }
}

// Each connectIfFtp call closes the open session before logging in, even when the server is the
// same one.
TEST(DownloadWithRetry, SwitchingServersLogsOutAndInAgain)
{
    ServedTree t;
    TestServer& uol = t.second();
    RecordingView view;
    ASSERT_TRUE(transfer::connectIfFtp(t.fields(0), view, t.session.remote()));
    // The server fills its log while the client goes on, so the test waits for the line instead of
    // reading the log at once.
    ASSERT_TRUE(t.ftp.waitForLine("LOGIN cv"));
    ASSERT_TRUE(transfer::connectIfFtp(t.fields(1), view, t.session.remote()));
    EXPECT_TRUE(t.ftp.waitForLine("QUIT"));
    EXPECT_TRUE(uol.waitForLine("LOGIN uol"));
    EXPECT_EQ(t.ftp.logLines("USER"), QStringList{"USER cv"});
    EXPECT_EQ(uol.logLines("USER"), QStringList{"USER uol"});
    // The same server again: closed and reopened all the same.
    ASSERT_TRUE(transfer::connectIfFtp(t.fields(1), view, t.session.remote()));
    EXPECT_TRUE(uol.waitForLine("QUIT"));
    EXPECT_EQ(uol.logLines("LOGIN"), (QStringList{"LOGIN uol", "LOGIN uol"}));
    EXPECT_EQ(view.messages, QStringList{});
}

TEST(DownloadWithRetry, HttpChoiceNeverConnectsByFtp)
{
    ServedTree t;
    t.put("x.bin", bytes(10));
    // If the HTTP choice tried FTP after all, the connection would fail here and so would the
    // check inside fetch().
    IniFile(t.iniPath()).write("ServidorFTPCloud", "Porta", "1"); // nobody listens there
    const Fetched run = fetch(t, 2, "downloads/x.bin", t.work.file("x.bin"));
    EXPECT_TRUE(run.result);
    EXPECT_EQ(t.ftp.log(), QStringList{});
    EXPECT_EQ(t.http.log(), QStringList{"GET /downloads/x.bin"});
}

TEST(DownloadWithRetry, RefusedLoginOrMissingPasswordShowsTheWarning)
{
    // The file is there: only the missing connection makes the downloads fail.
    struct Case
    {
        const char* name;
        TestServer::Faults faults;
        bool forgetPassword;
        // A null port keeps the one from writeSettings; otherwise it replaces it.
        const char* port;
    } cases[] = {
        {"login refused", {.refuseLogin = true}, false, nullptr},
        {"no password in the store", {}, true, nullptr},
        {"nobody listening", {}, false, "1"},
    };
    ServedTree t;
    t.put("x.bin", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.ftp.setFaults(c.faults);
        // Rewrites the section for each case before a port is overridden below, so the order of
        // the two matters.
        t.ftp.writeSettings(t.iniPath(), "ServidorFTPCloud");
        t.session.setCredentials(std::make_unique<FakeCredentials>());
        // The cast holds because the line above has just installed a FakeCredentials. Passwords
        // are looked up by the name of the settings section.
        static_cast<FakeCredentials&>(t.session.credentials()).passwords["ServidorFTPCloud"] =
            "segredo";
        if (c.forgetPassword)
            t.session.setCredentials(std::make_unique<FakeCredentials>());
        if (c.port)
            IniFile(t.iniPath()).write("ServidorFTPCloud", "Porta", c.port);
        RecordingView view;
        EXPECT_FALSE(transfer::connectIfFtp(t.fields(0), view, t.session.remote()));
        // The warning goes to the messages and not to the log, which must still be empty before
        // the item line is added.
        EXPECT_EQ(view.messages, QStringList{"Aviso: Falha ao Conectar ao Servidor de Arquivos!"});
        EXPECT_EQ(view.log, QStringList{});
        // Later FTP downloads fail all three attempts without a connection.
        view.appendLine(kItem);
        EXPECT_FALSE(transfer::downloadWithRetry("downloads/x.bin", t.work.file("x.bin"),
                                                 t.fields(0), view, t.session.remote()));
        // The item line and one line for each of the three failed attempts.
        EXPECT_EQ(view.log.size(), 4);
    }
}

TEST(DownloadWithRetry, AnonymousServerAcceptsTheAnonymousAccount)
{
    TempDir root;
    root.write("downloads/x.bin", "anon");
    TestServer server(TestServer::Kind::Ftp, root.path(), {.user = {}, .anonymous = true});
    TempDir work;
    Session session(work.file("CentralVELOR.ini"));
    auto credentials = std::make_unique<FakeCredentials>();
    credentials->passwords["ServidorFTPCloud"] = "tecnico@example.invalid";
    // Taken before the move, which empties the pointer but not the object. The session then owns
    // the store, so the reference stays valid while the session lives.
    FakeCredentials& store = *credentials;
    session.setCredentials(std::move(credentials));
    transfer::FtpServer settings = server.ftpServer("ServidorFTPCloud");
    // Overrides the account that the server's own settings carry; the password is still found
    // under the section name.
    settings.user = "anonymous";
    EXPECT_TRUE(session.fileServer().connect(settings, store));
    EXPECT_TRUE(server.waitForLine("LOGIN anonymous"));
}

namespace {
// Asks to stop once the transfer has begun (the window closing).
class ClosingView : public RecordingView
{
public:
    // Mutable because stopRequested() is const yet has to count its calls: the first two answer
    // false, the third and later ones true.
    mutable int asked = 0;
    bool stopRequested() const override { return ++asked > 2; }
};
} // namespace

TEST(DownloadWithRetry, StopAbortsTheTransferAndRemovesItsPartialFile)
{
    ServedTree t;
    // Large enough that the transfer is still running when the view is asked for the third time.
    t.put("x.bin", bytes(4 * 1024 * 1024));
    for (int server : {0, 2}) {
        SCOPED_TRACE(server);
        QDir().mkpath(t.work.file("out"));
        const Fields f = t.fields(server);
        RecordingView connecting; // the login asks too: only the transfer's asking counts here
        ASSERT_TRUE(transfer::connectIfFtp(f, connecting, t.session.remote()));
        ClosingView view;
        view.appendLine(kItem);
        EXPECT_FALSE(transfer::downloadWithRetry("downloads/x.bin", t.work.file("out/x.bin"), f,
                                                 view, t.session.remote()));
        // Cut by the user: no failed attempt and no failure.
        EXPECT_EQ(view.log, QStringList{kItem + " .. Interrompido"});
        EXPECT_EQ(view.failures, QStringList{});
        // The list is never cleared between the two servers, so this also shows that neither stop
        // was followed by a pause.
        EXPECT_EQ(pauses(t), std::vector<int>{});
        EXPECT_EQ(filesIn(t.work.file("out")), QStringList{});
    }
}

namespace {

using Steady = std::chrono::steady_clock;

// The window closing a while after the operation began.
class ClosingLaterView : public RecordingView
{
public:
    // The countdown starts when the view is built, so build it just before the operation it is to
    // interrupt. A steady clock keeps the delay right if the system time is changed.
    explicit ClosingLaterView(int ms) : m_closing(Steady::now() + std::chrono::milliseconds(ms)) {}
    bool stopRequested() const override { return Steady::now() >= m_closing; }

private:
    Steady::time_point m_closing;
};

// Runs work on another thread and says whether it ended within a bound far below the limits
// in force, which only the stop request can explain.
template <typename Work> bool endsWithin(int seconds, Work work)
{
    // The async policy is needed: a deferred task would not start until wait(), and wait_for()
    // would never report it ready.
    auto done = std::async(std::launch::async, work);
    const bool ended = done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
    // Waits even when the bound has passed, since the work refers to the caller's local variables
    // and must not outlive them. A late end therefore returns false, but only after the work is
    // over.
    done.wait();
    return ended;
}

// Ten minutes in milliseconds, sixty times the 10 seconds endsWithin() is given below.
constexpr int kLong = 600000; // limits no test waits for

} // namespace

// Silence mid-body, or before the first header, is a failed attempt like any other: its line,
// its pause, the next attempt; the earlier copy stays and no part file is left.
TEST(DownloadWithRetry, AServerSilentPastTheLimitFailsTheAttempt)
{
    struct Case
    {
        const char* name;
        int server;
        TestServer::Faults faults;
    } cases[] = {
        {"ftp silent mid-body", 0, {.stallAfter = 1000}},
        {"http silent mid-body", 2, {.stallAfter = 1000}},
        {"http silent before the headers", 2, {.delayMs = 4000}},
    };
    ServedTree t;
    t.put("x.bin", bytes(5000));
    // Low limits keep the test short: each silent attempt ends after about a second, well before
    // the 4000 ms delay of the last case.
    t.session.fileServer().setLimits({.loginMs = 1000, .transferMs = 1000});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (c.server == 2 ? t.http : t.ftp).setFaults(c.faults);
        t.clock().sleeps.clear();
        const QString local = t.work.write(QString("out%1/x.bin").arg(++n), "an earlier copy");
        const Fetched run = fetch(t, c.server, "downloads/x.bin", local);
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.log,
                  (QStringList{kItem, P + " Falhou 1", P3 + " Falhou 2", P6 + " Falhou 3"}));
        EXPECT_EQ(pauses(t), (std::vector<int>{500, 500, 500}));
        EXPECT_EQ(readAll(local), "an earlier copy");
        EXPECT_EQ(filesIn(QFileInfo(local).path()), QStringList{"x.bin"});
        (c.server == 2 ? t.http : t.ftp).setFaults({});
    }
    // A silent spell does not spoil the connection for the next file.
    const Fetched after = fetch(t, 0, "downloads/x.bin", t.work.file("after.bin"));
    EXPECT_TRUE(after.result);
    EXPECT_EQ(readAll(t.work.file("after.bin")), bytes(5000));
}

// The attempt after a silent one starts afresh: over FTP on a new control connection, which
// is put in binary mode again before SIZE (the bar's Max comes from it).
TEST(DownloadWithRetry, TheAttemptAfterASilentOneDelivers)
{
    ServedTree t;
    t.put("x.bin", bytes(5000));
    t.session.fileServer().setLimits({.loginMs = 1000, .transferMs = 1000});
    for (const int server : {0, 2}) {
        SCOPED_TRACE(server);
        (server == 2 ? t.http : t.ftp).setFaults({.stallAfter = 1000, .stallNext = 1});
        const QString local = t.work.file(QString("x%1.bin").arg(server));
        RecordingView view;
        const Fields f = t.fields(server);
        ASSERT_TRUE(transfer::connectIfFtp(f, view, t.session.remote()));
        view.appendLine(kItem);
        EXPECT_TRUE(
            transfer::downloadWithRetry("downloads/x.bin", local, f, view, t.session.remote()));
        // The same difference between the two forms as in the outcome table: FTP finishes the
        // failure's line, HTTP starts another.
        const QStringList expected = server == 2
                                         ? QStringList{kItem, P + " Falhou 1", P3 + " Concluído"}
                                         : QStringList{kItem, P + " Falhou 1 .. Concluído"};
        EXPECT_EQ(view.log, expected);
        EXPECT_EQ(readAll(local), bytes(5000));
        // Only FTP takes the maximum from the size; the HTTP bar goes to 1.
        if (server == 0) {
            EXPECT_EQ(view.current.max(), 5000);
        }
    }
}

// Replacing is renaming: a link in the target's place is replaced as a link, and the file
// it points to stays as it was.
TEST(DownloadWithRetry, ALinkInPlaceOfTheTargetIsReplacedNotFollowed)
{
    ServedTree t;
    t.put("x.bin", bytes(100));
    // Were the link followed, these words would be overwritten by the 100 downloaded bytes.
    const QString outside = t.work.write("outside.txt", "not ours");
    for (const int server : {0, 2}) {
        SCOPED_TRACE(server);
        const QString local = t.work.file(QString("out%1/x.bin").arg(server));
        QDir().mkpath(QFileInfo(local).path());
        if (!makeLink(outside, local))
            GTEST_SKIP() << kNoLinksHere;
        EXPECT_TRUE(fetch(t, server, "downloads/x.bin", local).result);
        EXPECT_FALSE(QFileInfo(local).isSymLink());
        EXPECT_EQ(readAll(local), bytes(100));
        EXPECT_EQ(readAll(outside), "not ours");
    }
}

TEST(DownloadWithRetry, AnFtpServerThatNeverGreetsIsAFailedConnection)
{
    ServedTree t;
    t.ftp.setFaults({.mute = true});
    // Only the login limit is short, so it alone can end the wait for the greeting.
    t.session.fileServer().setLimits({.loginMs = 1000, .transferMs = kLong});
    RecordingView view;
    EXPECT_FALSE(transfer::connectIfFtp(t.fields(0), view, t.session.remote()));
    EXPECT_EQ(view.messages, QStringList{"Aviso: Falha ao Conectar ao Servidor de Arquivos!"});
}

// Closing the window ends a wait on a silent server at once: during the login (no warning
// then: nobody is there to read it), and during a transfer (its partial file removed, the
// earlier copy kept).
TEST(DownloadWithRetry, StopEndsAnyWaitOnTheNetwork)
{
    ServedTree t;
    t.put("x.bin", bytes(5000));
    t.session.fileServer().setLimits({.loginMs = kLong, .transferMs = kLong});

    t.ftp.setFaults({.mute = true});
    ClosingLaterView login(300);
    // Starts as true so that the false expected below must come from the call itself.
    bool connected = true;
    EXPECT_TRUE(endsWithin(
        10, [&] { connected = transfer::connectIfFtp(t.fields(0), login, t.session.remote()); }));
    EXPECT_FALSE(connected);
    EXPECT_EQ(login.messages, QStringList{});

    for (const int server : {0, 2}) {
        SCOPED_TRACE(server);
        TestServer& served = server == 2 ? t.http : t.ftp;
        // For FTP this lifts the mute setting of the first half, without which the login could not
        // succeed.
        served.setFaults({});
        // The login gets a view that never closes, and the stall is set only after it, so that the
        // stop falls in the transfer.
        RecordingView quiet;
        ASSERT_TRUE(transfer::connectIfFtp(t.fields(server), quiet, t.session.remote()));
        served.setFaults({.stallAfter = 1000});
        const QString local = t.work.write(QString("out%1/x.bin").arg(server), "an earlier copy");
        ClosingLaterView view(300);
        view.appendLine(kItem);
        bool result = true;
        EXPECT_TRUE(endsWithin(10, [&] {
            result = transfer::downloadWithRetry("downloads/x.bin", local, t.fields(server), view,
                                                 t.session.remote());
        }));
        EXPECT_FALSE(result);
        // Cut by the user: no failed attempt and no failure.
        EXPECT_EQ(view.log, QStringList{kItem + " .. Interrompido"});
        EXPECT_EQ(view.failures, QStringList{});
        EXPECT_EQ(readAll(local), "an earlier copy");
        EXPECT_EQ(filesIn(QFileInfo(local).path()), QStringList{"x.bin"});
        served.setFaults({});
    }
}
