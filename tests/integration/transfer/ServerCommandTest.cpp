/*
 * Runs the `servidor` command inside the test process, with strings in place of the standard
 * streams, and checks its exit status, its messages and the CentralVELOR.ini it leaves in a
 * temporary folder. Ordinary settings are read back from that file, while passwords must turn up
 * only in the credential store. Two tests carry on to a FileServerSession, which has to reach a
 * live test server with what the command stored. The store outlives a single test, so stored
 * passwords are removed after each one, and tests that depend on it skip themselves when it cannot
 * be reached.
 */
#include "cli/CliApp.h"
#include "common/IniFile.h"
#include "platform/CredentialBus.h"
#include "support/CountingClock.h"
#include "support/PrintFields.h"
#include "support/RecordingView.h"
#include "support/StoredPasswords.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/Tinyproxy.h"
#include "transfer/FileServerSession.h"
#include "transfer/KeychainCredentialStore.h"
#include "transfer/ServerSettings.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

struct Result
{
    int status;
    QString out;
    QString err;
};

// The input is taken by value because QTextStream needs a modifiable QString to read from. The
// strings are declared before the streams that point at them, so they outlive them.
Result runCli(const QStringList& arguments, const QString& workingDirectory, QString input)
{
    QString outText, errText;
    QTextStream in(&input), out(&outText), err(&errText);
    const int status = cli::run(arguments, workingDirectory, {in, out, err, false});
    return {status, outText, errText};
}

// The credential store answers through an event loop and the session bus of the test run.
class ServerCommand : public ::testing::Test
{
protected:
    // Qt allows one application object per process, so one that already exists is reused. The one
    // created here is not deleted and serves the rest of the run.
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance())
            app = new QCoreApplication(argc, argv);
    }
    // What the commands stored stays with this test.
    void TearDown() override
    {
        // This runs after failed and skipped tests too. A test that stores a password under
        // another section must add that section here, or the password stays in the store for later
        // tests.
        forgetStoredPasswords({"ServidorFTPCloud", "ServidorUOLHost", "Proxy"});
    }
    // On Linux a session bus; on Windows the Credential Manager is always there.
    static bool busAvailable() { return platform::credentialStoreReachable(); }
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static rather than locals of SetUpTestSuite.
    static inline int argc = 1;
    static inline char name[] = "test";
    static inline char* argv[] = {name, nullptr};
    static inline QCoreApplication* app = nullptr;
};

// Takes the session bus away for the duration of a scope (Linux: the Credential Manager of
// Windows cannot be taken away, and the store stays reachable there).
class NoSessionBus
{
public:
    NoSessionBus() : m_saved(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~NoSessionBus()
    {
        // An unset variable and an empty one both read as empty here, and either way the variable
        // stays unset afterwards.
        if (!m_saved.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_saved);
    }

private:
    QByteArray m_saved;
};

} // namespace

TEST_F(ServerCommand, UsageErrorsWriteNothing)
{
    TempDir dir;
    // Several rows differ from an accepted call in one detail: "AB:CD" is refused where 64
    // hexadecimal digits pass in a later test, and "proxy.local" lacks the port that
    // "proxy.local:3128" has.
    const QStringList cases[] = {
        {"servidor"},
        {"servidor", "ServidorNenhum"},
        {"servidor", "ServidorFTPCloud", "extra"},
        {"servidor", "ServidorDownload", "--host", "h"},
        {"servidor", "ServidorFTPCloud", "--url", "http://h/"},
        {"servidor", "ServidorUOLHost", "--porta", "0"},
        {"servidor", "ServidorUOLHost", "--porta", "x"},
        {"servidor", "ServidorDownload", "--url", "ftp://h/"},
        {"servidor", "ServidorFTPCloud", "--host"},
        {"servidor", "ServidorFTPCloud", "--tls", "Sim"},
        {"servidor", "ServidorFTPCloud", "--certificado", "AB:CD"},
        {"servidor", "ServidorFTPCloud", "--modo", "Manual"},
        {"servidor", "Proxy", "--host", "h"},
        {"servidor", "Proxy", "--modo", "Automatico"},
        {"servidor", "Proxy", "--endereco", "proxy.local"},
        {"servidor", "Proxy", "--endereco", "cv:senha@proxy.local:3128"},
        {"servidor", "Proxy", "--ftp", "talvez"},
    };
    for (const QStringList& arguments : cases) {
        // A password is supplied every time, so a refusal comes from the arguments and not from
        // missing input.
        const Result r = runCli(arguments, dir.path(), "senha\n");
        EXPECT_EQ(r.status, cli::exitUsage) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("Uso: centralvelor-cli")) << r.err.toStdString();
    }
    // All the cases share one folder, so this single check covers every one of them.
    EXPECT_FALSE(QFile::exists(dir.file("CentralVELOR.ini")));
}

TEST_F(ServerCommand, ProvisionsAnFtpServerThatTheSessionThenLogsInTo)
{
    if (!busAvailable())
        GTEST_SKIP() << "no session bus: run through make test";
    TempDir root, dir;
    TestServer server(TestServer::Kind::Ftp, root.path(),
                      {.user = "tecnico", .password = "p@ss w;rd"});
    // The section is typed in lower case but is stored and reported as ServidorFTPCloud. The input
    // ends in "\r\n", and both characters must go while the space, "@" and ";" inside the password
    // stay.
    const Result r = runCli({"servidor", "servidorftpcloud", "--host", "127.0.0.1", "--porta",
                             QString::number(server.port()), "--usuario", "tecnico"},
                            dir.path(), "p@ss w;rd\r\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Servidor ServidorFTPCloud gravado.\n");
    EXPECT_EQ(r.err, "");
    const IniFile ini(dir.file("CentralVELOR.ini"));
    EXPECT_EQ(ini.read("ServidorFTPCloud", "Host"), "127.0.0.1");
    EXPECT_EQ(ini.read("ServidorFTPCloud", "Porta"), QString::number(server.port()));
    EXPECT_EQ(ini.read("ServidorFTPCloud", "Usuario"), "tecnico");
    EXPECT_FALSE(readAll(dir.file("CentralVELOR.ini")).contains("p@ss")); // only in the store
    transfer::KeychainCredentialStore store;
    EXPECT_EQ(store.password("ServidorFTPCloud"), "p@ss w;rd");

    transfer::FileServerSession session;
    transfer::FtpServer settings = server.ftpServer("ServidorFTPCloud");
    EXPECT_TRUE(session.connect(settings, store));
    EXPECT_TRUE(server.waitForLine("LOGIN tecnico"));

    // Without a session bus the store is out of reach: no password, and the login fails.
    NoSessionBus noBus;
    // Where the store does not depend on the bus, the rest cannot be provoked and the test ends
    // here. On either path noBus is destroyed when the body ends, before TearDown, which needs the
    // bus back to remove the password.
    if (platform::credentialStoreReachable())
        return;
    EXPECT_EQ(store.password("ServidorFTPCloud"), std::nullopt);
    // The session that logged in a moment ago must fail now, so an earlier login does not stand in
    // for a password the store can no longer give.
    EXPECT_FALSE(session.connect(settings, store));
    const Result again = runCli({"servidor", "ServidorFTPCloud"}, dir.path(), "outra\n");
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.err, "Erro: não foi possível guardar a senha no cofre de credenciais.\n");
}

TEST_F(ServerCommand, DownloadSectionTakesOnlyTheUrlAndNoPassword)
{
    TempDir dir;
    // Standard input is empty, so success shows that no password was required. The base is given
    // without its final slash and is saved with one.
    const Result r =
        runCli({"servidor", "ServidorDownload", "--url", "https://arquivos.example/velor"},
               dir.path(), "");
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(IniFile(dir.file("CentralVELOR.ini")).read("ServidorDownload", "URLBase"),
              "https://arquivos.example/velor/");
}

TEST_F(ServerCommand, FtpSectionWithoutAPasswordOnStdinWritesNothing)
{
    TempDir dir;
    const Result r = runCli({"servidor", "ServidorUOLHost", "--host", "h"}, dir.path(), "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Erro: a senha não foi informada na entrada padrão.\n");
    // The password is checked before anything is saved: the host given on the command line must
    // not reach the file alone.
    EXPECT_FALSE(QFile::exists(dir.file("CentralVELOR.ini")));
}

TEST_F(ServerCommand, FtpTlsKeysAreWrittenAsTheSessionReadsThem)
{
    TempDir dir;
    const Result r = runCli({"servidor", "ServidorUOLHost", "--tls", "exigir", "--certificado",
                             QString(64, QLatin1Char('a'))},
                            dir.path(), "senha\n");
    // Status 2 is excused only when the store is unreachable. With a working store it falls
    // through to the assertion below and fails the test.
    if (r.status == 2 && !busAvailable())
        GTEST_SKIP() << "no session bus: run through make test";
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Index 1 selects the ServidorUOLHost section just written, so the word "exigir" has to come
    // back as FtpTls::Require through the program's own reader.
    const transfer::FtpServer server =
        transfer::serversettings::ftpServer(IniFile(dir.file("CentralVELOR.ini")), 1);
    EXPECT_EQ(server.tls, transfer::FtpTls::Require);
    EXPECT_EQ(server.certificateSha256, QString(64, QLatin1Char('a')));
}

TEST_F(ServerCommand, ProvisionsAProxyWhoseStoredPasswordTheDownloadsThenUse)
{
    if (!busAvailable())
        GTEST_SKIP() << "no session bus: run through make test";
    // The proxy is set up with an account, and the password reaches the session only through the
    // store.
    Tinyproxy proxy({.user = "cv", .password = "Pr0xyCofre"});
    ASSERT_TRUE(proxy.running()) << proxy.failure().toStdString();
    TempDir root, dir, local;
    root.write("downloads/a.txt", "pelo proxy\n");
    TestServer http(TestServer::Kind::Http, root.path());
    const Result r = runCli({"servidor", "proxy", "--modo", "manual", "--endereco", proxy.address(),
                             "--usuario", "cv", "--ftp", "sim"},
                            dir.path(), "Pr0xyCofre\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Proxy gravado.\n");
    EXPECT_FALSE(readAll(dir.file("CentralVELOR.ini")).contains("Pr0xyCofre")); // store only
    // These settings come from the file, which holds no password; setProxy is therefore given the
    // store as well.
    const transfer::ProxySettings settings =
        transfer::serversettings::proxySettings(IniFile(dir.file("CentralVELOR.ini")));
    EXPECT_EQ(settings.mode, transfer::ProxySettings::Mode::Manual);
    EXPECT_EQ(settings.address, proxy.address());
    EXPECT_EQ(settings.user, "cv");
    EXPECT_TRUE(settings.ftp);

    transfer::KeychainCredentialStore store;
    transfer::FileServerSession session;
    session.setProxy(settings, store);
    RecordingView view;
    CountingClock clock;
    EXPECT_TRUE(
        session.downloadHttp(http.url() + "downloads/a.txt", local.file("a.txt"), view, clock))
        << view.details.join('\n').toStdString();
    // A client sends a proxy the full URL in its GET line, so finding it in the proxy's requests
    // proves that the download did not go straight to the server.
    EXPECT_TRUE(proxy.requests().join('\n').contains("GET " + http.url() + "downloads/a.txt"))
        << proxy.log().toStdString();

    // Without an account no password is asked for.
    const Result open = runCli({"servidor", "Proxy", "--modo", "Sistema"}, dir.path(), "");
    EXPECT_EQ(open.status, 0) << open.err.toStdString();
}
