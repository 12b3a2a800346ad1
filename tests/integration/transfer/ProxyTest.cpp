/*
 * Downloads over HTTP, HTTPS and FTP with a local Tinyproxy set in the client, and checks both
 * ends: the lines the client's view recorded and the requests the proxy logged. The two HTTP tests
 * go through ProxyFixture, while the FTP test puts its own server, credentials and session
 * together. A new proxy is started for each case or round, so a request found in its log belongs
 * to that one alone.
 */
#include "support/ProxyFixture.h"
#include "support/Tinyproxy.h"

#include <gtest/gtest.h>

namespace {

using Mode = transfer::ProxySettings::Mode;

// The mode starts as Manual, so a case for another mode has to overwrite it afterwards. The
// password is not part of these settings; it is handed over through the credentials.
transfer::ProxySettings manual(const QString& address, const QString& user = {}, bool ftp = false)
{
    return {Mode::Manual, address, user, ftp};
}

QString joined(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TEST(Proxy, ManualProxyCarriesHttpWithItsAnswersAsCauses)
{
    struct Case
    {
        const char* name;
        Tinyproxy::Options proxy;
        Mode mode;
        // The user goes into the settings and storedPassword into the credentials. With both empty
        // against a proxy that has an account, the expected answer is 407; a wrong password gets
        // 401 instead.
        QString user;
        QString storedPassword;
        bool tls;
        const char* failure; // empty: fetched through the proxy (or direct, for Nenhum)
    } cases[] = {
        {"open proxy", {}, Mode::Manual, {}, {}, false, ""},
        {"https through the tunnel", {}, Mode::Manual, {}, {}, true, ""},
        {"basic authentication",
         {.user = "cv", .password = "Pr0xyS3nha"},
         Mode::Manual,
         "cv",
         "Pr0xyS3nha",
         false,
         ""},
        {"wrong password",
         {.user = "cv", .password = "Pr0xyS3nha"},
         Mode::Manual,
         "cv",
         "errada",
         false,
         "status HTTP 401"}, // tinyproxy's answer to a wrong password
        {"no account",
         {.user = "cv", .password = "Pr0xyS3nha"},
         Mode::Manual,
         {},
         {},
         false,
         "o proxy pede autenticação: status HTTP 407"},
        {"https, wrong password",
         {.user = "cv", .password = "Pr0xyS3nha"},
         Mode::Manual,
         "cv",
         "errada",
         true,
         "o proxy recusou o túnel: status HTTP 401"},
        {"refusing proxy", {.refuse = true}, Mode::Manual, {}, {}, false, "status HTTP 403"},
        {"none: direct", {.refuse = true}, Mode::None, {}, {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tinyproxy proxy(c.proxy);
        ASSERT_TRUE(proxy.running()) << proxy.failure().toStdString();
        ProxyFixture f({.tls = c.tls});
        f.credentials.passwords[transfer::serversettings::proxy] = c.storedPassword;
        transfer::ProxySettings settings = manual(proxy.address(), c.user);
        // A None case still carries the proxy's address, so it shows that the mode decides and not
        // the presence of an address.
        settings.mode = c.mode;
        const bool fetched = f.fetch(settings);
        const QString details = joined(f.view.details);
        // Over TLS the proxy sees only a CONNECT with host and port; over plain HTTP it sees the
        // whole URL.
        const QString target = c.tls ? QStringLiteral("CONNECT 127.0.0.1:%1").arg(f.http.port())
                                     : QStringLiteral("GET %1downloads/a.txt").arg(f.http.url());
        // This proxy refuses whatever it is asked, so a fetch that went through it would fail; the
        // empty request log confirms the direct route.
        if (c.mode == Mode::None) {
            EXPECT_TRUE(fetched) << details.toStdString();
            EXPECT_TRUE(proxy.requests().isEmpty()) << proxy.log().toStdString();
            continue;
        }
        // Checked for failing cases too: it shows the request did reach the proxy.
        EXPECT_TRUE(proxy.requests().join('\n').contains(target)) << proxy.log().toStdString();
        // The guard is needed because contains() with an empty string is true, which would fail
        // the cases without a password.
        if (!c.storedPassword.isEmpty()) {
            EXPECT_FALSE(details.contains(c.storedPassword)); // never in the journal
        }
        if (!*c.failure) {
            EXPECT_TRUE(fetched) << details.toStdString();
            EXPECT_TRUE(details.contains(
                QStringLiteral("proxy %1 ([Proxy] Modo=Manual)").arg(proxy.address())))
                << details.toStdString();
            continue;
        }
        EXPECT_FALSE(fetched);
        // Three failed attempts still make a single reported failure.
        ASSERT_EQ(f.view.failures.size(), 1);
        EXPECT_EQ(f.view.details.count(), 4); // the route, then each of the three attempts
        EXPECT_TRUE(details.contains(QStringLiteral("via proxy %1: ").arg(proxy.address())))
            << details.toStdString();
        EXPECT_TRUE(details.contains(QString::fromUtf8(c.failure))) << details.toStdString();
    }
}

TEST(Proxy, ManualWithoutAddressFailsEachAttemptSayingSo)
{
    ProxyFixture f;
    EXPECT_FALSE(f.fetch(manual(QString())));
    EXPECT_TRUE(
        joined(f.view.details).contains(QStringLiteral("[Proxy] Modo=Manual sem Endereco")));
    // Nothing reached the web server, so a missing address does not turn into a direct download.
    EXPECT_TRUE(f.http.log().isEmpty());
}

TEST(Proxy, FtpGoesThroughTheTunnelOnlyWhenAsked)
{
    TempDir root;
    root.write(QStringLiteral("downloads/a.txt"), "pelo túnel\n");
    TestServer ftp(TestServer::Kind::Ftp, root.path());
    for (const bool tunnel : {true, false}) {
        SCOPED_TRACE(tunnel ? "FTP=Sim" : "FTP=Nao");
        Tinyproxy proxy;
        ASSERT_TRUE(proxy.running()) << proxy.failure().toStdString();
        TempDir local;
        FakeCredentials credentials;
        credentials.passwords[QStringLiteral("ServidorFTPCloud")] = ftp.options().password;
        CountingClock clock;
        transfer::FileServerSession session;
        // The proxy must be set before connect(), which already opens the control connection.
        session.setProxy(manual(proxy.address(), {}, tunnel), credentials);
        ASSERT_TRUE(session.connect(ftp.ftpServer(QStringLiteral("ServidorFTPCloud")), credentials))
            << session.lastFailure().toStdString();
        RecordingView view;
        const QString target = local.file(QStringLiteral("a.txt"));
        ASSERT_TRUE(session.downloadFtp(QStringLiteral("downloads/a.txt"), target, view, clock))
            << joined(view.details).toStdString();
        EXPECT_EQ(readAll(target), QByteArray("pelo túnel\n"));
        const QStringList requests = proxy.requests();
        // The closing space ends the port number: without it, port 4000 would also match a request
        // for 40001.
        const QString control = QStringLiteral("CONNECT 127.0.0.1:%1 ").arg(ftp.port());
        if (tunnel) {
            // The control connection and the passive data connection, each in a tunnel.
            EXPECT_TRUE(requests.join('\n').contains(control)) << proxy.log().toStdString();
            EXPECT_GE(requests.size(), 2);
            EXPECT_TRUE(session.ftpRoute().contains(proxy.address()));
        } else {
            EXPECT_TRUE(requests.isEmpty()) << proxy.log().toStdString();
            EXPECT_TRUE(session.ftpRoute().isEmpty());
        }
    }
}
