#include "OfficePcs.h"

#include "support/TestServer.h"
#include "transfer/ServerSettings.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

// A refresh stopped halfway (SIGTERM, as a scheduled task's end sends it) changes nothing in
// the mirror, which still serves a whole installation; the next refresh takes up the files
// the stopped one had fetched instead of fetching them again.
TEST(MirrorStop, AStoppedRefreshLeavesTheMirrorAsItWas)
{
    OfficePcs office;
    TempDir shared;
    const QString mirror = shared.file("CentralVELOR");
    TestServer http(TestServer::Kind::Http, office.root.path());
    office.trust(0);
    http.writeSettings(office.iniPath(0), transfer::serversettings::download);
    office.publish("primeira");
    const QStringList refresh{"--aplicacoes", "Motoris"};
    ASSERT_EQ(office.run(0, QStringList{"espelhar", mirror} + refresh).status, 0);

    office.publish("segunda");
    http.setFaults({.delayMs = 400}); // the refresh takes a few seconds
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_STATE_HOME", office.states.file("pc0"));
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(office.folder(0));
    cli.start(CV_BIN_DIR "/centralvelor-cli", QStringList{"--pasta-principal", office.folder(0),
                                                          "--servidor", "2", "espelhar", mirror} +
                                                  refresh);
    ASSERT_TRUE(cli.waitForStarted());
    // Once the new archive waits beside the old one, the refresh is stopped.
    const QString staged =
        joined(mirror, ".espelhar-novo/downloads/Atualizacoes/Sistemas/Motoris.zip");
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(staged) && timer.elapsed() < 60000)
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(staged));
    ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 2) << cli.readAllStandardOutput().toStdString();
    EXPECT_TRUE(QString::fromUtf8(cli.readAllStandardOutput())
                    .contains("Interrompido pelo usuário: o espelho ficou como estava."));

    // Another PC installs the whole old release from the mirror.
    office.pointAt(1, mirror);
    const CliResult install = office.update(1);
    EXPECT_EQ(install.status, 0) << install.out.toStdString();
    EXPECT_EQ(office.installed(1), QByteArray("primeira"));
    EXPECT_EQ(office.run(1, {"acbr-nfe"}).status, 0);
    EXPECT_EQ(readAll(joined(office.folder(1), "Schemas/ACBrNFe/nfe_v4.00.xsd")),
              "<schema/>\nprimeira");

    // The next refresh finishes, the staged archive not fetched again.
    http.setFaults({});
    http.clearLog();
    const CliResult done = office.run(0, QStringList{"espelhar", mirror} + refresh);
    EXPECT_EQ(done.status, 0) << done.out.toStdString();
    EXPECT_EQ(http.log().count("GET /downloads/Atualizacoes/Sistemas/Motoris.zip"), 0);
    EXPECT_EQ(office.update(1).status, 0);
    EXPECT_EQ(office.installed(1), QByteArray("segunda"));
}
