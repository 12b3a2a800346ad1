/*
 * Runs the client's FTP session against a real vsftpd, in plain FTP and over TLS, and compares
 * what the client reports with what the server logged. Fixture holds the served folder, the
 * client's folder, the password and the session; a test starts the server on the fixture's root,
 * connects, and only then downloads. Where vsftpd cannot run, the tests are skipped instead of
 * failing.
 */
#include "common/IniFile.h"
#include "support/CountingClock.h"
#include "support/Expected.h"
#include "support/FakeCredentials.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"
#include "support/Vsftpd.h"
#include "transfer/BatchFetcher.h"
#include "transfer/FileServerSession.h"
#include "transfer/ServerSettings.h"

#include <gtest/gtest.h>

namespace {

// Names both the settings section and the entry the password is stored under, so the two must stay
// the same.
const QString kSection = QStringLiteral("ServidorFTPCloud");

// Members are destroyed in reverse order, so the session goes before the clock, credentials and
// folders declared above it. Tests declare the server after the fixture, which ends it while its
// root folder still exists.
struct Fixture
{
    TempDir root;
    TempDir local;
    FakeCredentials credentials;
    CountingClock clock;
    transfer::FileServerSession session;

    Fixture()
    {
        root.write(QStringLiteral("downloads/a.txt"), "conteúdo\n");
        credentials.passwords[kSection] = QStringLiteral("tecnico@example.com");
    }

    // The server's settings as a technician writes them, read back as the program does.
    transfer::FtpServer settings(const Vsftpd& ftp, const QString& tls, const QString& pin)
    {
        // The settings file lies in the client's folder, outside the tree the server offers.
        IniFile ini(local.file(QStringLiteral("CentralVELOR.ini")));
        ini.write(kSection, {{QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("Porta"), QString::number(ftp.port())},
                             {QStringLiteral("Usuario"), Vsftpd::user},
                             {QStringLiteral("TLS"), tls},
                             {QStringLiteral("CertificadoSHA256"), pin}});
        return transfer::serversettings::ftpServer(ini, 0);
    }

    // True only when the download reports success and the file holds exactly the bytes the
    // constructor wrote, so the two texts must change together. The details are copied out before
    // that comparison and are therefore there for a failed fetch as well.
    bool fetch(QStringList* details = nullptr)
    {
        RecordingView view;
        const QString target = local.file(QStringLiteral("a.txt"));
        const bool fetched =
            session.downloadFtp(QStringLiteral("downloads/a.txt"), target, view, clock);
        if (details)
            *details = view.details;
        return fetched && readAll(target) == QByteArray("conteúdo\n");
    }
};

} // namespace

// Takes the server's settings straight from Vsftpd, without the settings file, and leaves TLS out
// of the picture.
TEST(RealFtpServer, PlainDownloadFromVsftpd)
{
    Fixture f;
    Vsftpd ftp(f.root.path());
    if (!ftp.running())
        GTEST_SKIP() << ftp.failure().toStdString();
    ASSERT_TRUE(f.session.connect(ftp.ftpServer(kSection), f.credentials))
        << f.session.lastFailure().toStdString();
    QStringList details;
    EXPECT_TRUE(f.fetch(&details)) << details.join('\n').toStdString();
    EXPECT_TRUE(ftp.log().contains(QStringLiteral("OK DOWNLOAD")));
}

TEST(RealFtpServer, TlsSettingsAgainstVsftpd)
{
    enum class Trust
    {
        System, // the system's store: the throwaway certificate is not in it
        TestCa, // the test trusts the server's certificate
    };
    // Varied apart from Trust: a right pin is accepted although the system's store does not know
    // the certificate, and a wrong pin is refused although the test trusts it.
    enum class Pin
    {
        None,
        Right,
        Wrong,
        Malformed,
    };
    struct Case
    {
        const char* name;
        bool serverTls;
        // The text as it stands in the settings file. Some rows change its case or put spaces
        // around it, to go through the reading of the value too.
        const char* tls;
        Trust trust;
        Pin pin;
        const char* failure; // empty: logs in and fetches over TLS (or plain, for a plain server)
        CertificateDates dates = CertificateDates::Current;
    } cases[] = {
        {"trusted certificate", true, "Exigir", Trust::TestCa, Pin::None, ""},
        {"untrusted certificate", true, "Exigir", Trust::System, Pin::None,
         "o certificado do servidor não é confiável"},
        {"pinned self-signed", true, "Exigir", Trust::System, Pin::Right, ""},
        {"wrong pin", true, "exigir", Trust::TestCa, Pin::Wrong, "não é o de CertificadoSHA256"},
        {"malformed pin", true, "Exigir", Trust::TestCa, Pin::Malformed,
         "CertificadoSHA256 da seção ServidorFTPCloud não é um SHA-256"},
        {"try against TLS", true, "Tentar", Trust::TestCa, Pin::None, ""},
        {"mistyped value asks for TLS", true, "Sim", Trust::TestCa, Pin::None, ""},
        {"require against plain", false, "Exigir", Trust::System, Pin::None,
         "o servidor não aceitou TLS"},
        {"try against plain", false, "Tentar", Trust::System, Pin::None, ""},
        // A pin means TLS is expected: Tentar no longer falls back to plain.
        {"try with a pin against plain", false, "Tentar", Trust::System, Pin::Wrong,
         "o servidor não aceitou TLS"},
        {"try with a pin against TLS", true, " tentar ", Trust::System, Pin::Right, ""},
        {"off against plain", false, "Nao", Trust::System, Pin::None, ""},
        {"certificate of a later date", true, "Exigir", Trust::TestCa, Pin::None,
         "o certificado do servidor não é válido na data deste computador (",
         CertificateDates::NotYetValid},
        {"expired certificate", true, "Exigir", Trust::TestCa, Pin::None,
         "confira a data e a hora do computador; ", CertificateDates::Expired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Of the rows in the table, only "untrusted certificate" meets all these conditions.
        if (expected::wineSchannel && c.serverTls && c.trust == Trust::System && c.pin == Pin::None)
            continue; // Wine's Schannel takes any certificate; Windows refuses this one
        // A new session for each row keeps trusted certificates and logins from carrying over to
        // the next.
        Fixture f;
        Vsftpd ftp(f.root.path(), {.tls = c.serverTls, .certificateDates = c.dates});
        // GTEST_SKIP returns from the whole test, so the rows after this one do not run either.
        if (!ftp.running())
            GTEST_SKIP() << ftp.failure().toStdString();
        // Has to come before connect(), where the certificate is judged.
        if (c.trust == Trust::TestCa)
            f.session.setTrustedCertificates(ftp.certificate());
        QString pin;
        // A SHA-256 is 32 bytes, or 64 hex digits. Sixty-four times 'A' therefore passes as a pin
        // and fails on comparison, while 20 digits fail on form. Without a pin the key is written
        // empty.
        if (c.pin == Pin::Right)
            pin = ftp.certificateSha256().toLower(); // the case of the hex does not matter
        else if (c.pin == Pin::Wrong)
            pin = QString(64, QLatin1Char('A')); // well formed, another certificate's
        else if (c.pin == Pin::Malformed)
            pin = ftp.certificateSha256().left(20);
        const bool connected = f.session.connect(f.settings(ftp, c.tls, pin), f.credentials);
        const QString log = ftp.log();
        if (*c.failure) {
            EXPECT_FALSE(connected);
            // Only part of the message is compared, since some go on with details that vary, such
            // as a date.
            EXPECT_TRUE(f.session.lastFailure().contains(QString::fromUtf8(c.failure)))
                << f.session.lastFailure().toStdString();
            // Nothing secret went to a server that was not trusted.
            EXPECT_FALSE(log.contains(QStringLiteral("\"PASS "))) << log.toStdString();
            continue;
        }
        ASSERT_TRUE(connected) << f.session.lastFailure().toStdString();
        if (expected::wineSchannel && c.serverTls) {
            // The login went over TLS and asked for protected data connections; no file comes
            // over one under Wine.
            EXPECT_TRUE(log.contains(QStringLiteral("\"PROT P\""))) << log.toStdString();
            continue;
        }
        QStringList details;
        EXPECT_TRUE(f.fetch(&details)) << details.join('\n').toStdString();
        // Read again because the earlier copy was taken before the download.
        const QString finalLog = ftp.log();
        // 234 is the server's acceptance of AUTH TLS. Comparing with serverTls checks both
        // directions: a TLS server must show it, a plain one must not.
        EXPECT_EQ(finalLog.contains(QStringLiteral("\"234 ")), c.serverTls)
            << finalLog.toStdString();
        EXPECT_EQ(finalLog.contains(QStringLiteral("\"PROT P\"")), c.serverTls);
        EXPECT_TRUE(finalLog.contains(QStringLiteral("OK DOWNLOAD")));
    }
}

// A batch over FTPS with a pinned self-signed certificate: the further connections, logged
// in ahead, take the session's server, account and pin, and every file comes over a
// protected data connection. vsftpd offers no MLSD, so each file asks SIZE.
TEST(RealFtpServer, ABatchOverPinnedTlsOnFourConnections)
{
    Fixture f;
    constexpr int kFiles = 12;
    // Each file has its own length, from 100 bytes for f0 to 111 for f11, so contents saved under
    // another file's name would show in the final comparison.
    for (int i = 0; i < kFiles; ++i)
        f.root.write(QStringLiteral("downloads/lote/f%1.txt").arg(i), QByteArray(100 + i, 'x'));
    Vsftpd ftp(f.root.path(), {.tls = true});
    if (!ftp.running())
        GTEST_SKIP() << ftp.failure().toStdString();
    if (expected::wineSchannel)
        GTEST_SKIP() << "Wine's Schannel does not see vsftpd's TLS close of a data connection";
    // No certificate is trusted here, so the pin alone has to carry the login.
    ASSERT_TRUE(
        f.session.connect(f.settings(ftp, "Exigir", ftp.certificateSha256()), f.credentials))
        << f.session.lastFailure().toStdString();
    f.session.setListedSizes(true);
    // Three connections in reserve and the session's own make the four that the fetcher is given
    // and that the log counts below expect.
    f.session.standBy(3, {QStringLiteral("downloads/lote/")});

    RecordingView view;
    int fetched = 0;
    transfer::BatchFetcher fetcher(f.session, true, f.clock, 4);
    // Shared by the fetcher, prepare and the final check, so all three mean the same path for an
    // index.
    const auto target = [&](int i) { return f.local.file(QStringLiteral("f%1.txt").arg(i)); };
    const auto prepare = [&](int i, OperationView& log, transfer::BatchFetcher::Outcome*) {
        log.appendLine(QStringLiteral("   -> ") + target(i));
        return std::optional<transfer::BatchFetcher::Fetch>(
            {QStringLiteral("downloads/lote/f%1.txt").arg(i), target(i), nullptr});
    };
    // Adds 1 for a success and 0 for any other outcome.
    const auto count = [&](transfer::BatchFetcher::Outcome outcome) {
        fetched += outcome == transfer::BatchFetcher::Outcome::Succeeded;
    };
    EXPECT_TRUE(fetcher.run(kFiles, target, prepare, count, view));
    EXPECT_EQ(fetched, kFiles) << view.details.join('\n').toStdString();
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(readAll(target(i)), QByteArray(100 + i, 'x')) << i;

    const QString log = ftp.log();
    // Exactly four logins for twelve files: the connections are reused from file to file, and none
    // had to log in again.
    EXPECT_EQ(log.count(QStringLiteral("OK LOGIN")), 4) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("OK DOWNLOAD")), kFiles);
    // Every connection protected its data connections; none went without.
    EXPECT_EQ(log.count(QStringLiteral("\"PROT P\"")), 4);
}
