#include "support/CountingClock.h"
#include "support/FakeCredentials.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"
#include "support/Vsftpd.h"
#include "transfer/FileServerSession.h"

#include <gtest/gtest.h>

namespace {

const QString kSection = QStringLiteral("ServidorFTPCloud");

struct Fixture
{
    TempDir root;
    TempDir local;
    FakeCredentials credentials;
    CountingClock clock;
    transfer::FileServerSession session;

    Fixture() { credentials.passwords[kSection] = QStringLiteral("tecnico@example.com"); }
};

} // namespace

TEST(RealFtpServer, PlainDownloadFromVsftpd)
{
    Fixture f;
    f.root.write(QStringLiteral("downloads/a.txt"), "conteúdo\n");
    Vsftpd ftp(f.root.path());
    if (!ftp.running())
        GTEST_SKIP() << ftp.failure().toStdString();
    ASSERT_TRUE(f.session.connect(ftp.ftpServer(kSection), f.credentials))
        << f.session.lastFailure().toStdString();
    RecordingView view;
    const QString target = f.local.file(QStringLiteral("a.txt"));
    ASSERT_TRUE(f.session.downloadFtp(QStringLiteral("downloads/a.txt"), target, view, f.clock))
        << view.details.join('\n').toStdString();
    EXPECT_EQ(readAll(target), QByteArray("conteúdo\n"));
    EXPECT_TRUE(ftp.log().contains(QStringLiteral("OK DOWNLOAD")));
}
