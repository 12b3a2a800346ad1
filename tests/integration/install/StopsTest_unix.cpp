// What a stop says is what happened, for the real centralvelor-cli: a stop that ended the work
// early is exit status 2 with no success line; one that came while the commit put the last
// files in place (nothing left to stop at) leaves a finished update reported as finished.
#include "support/FaultyDisk.h"
#include "support/ServedTree.h"
#include "support/ZipMaker.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kCli = QStringLiteral(CV_BIN_DIR "/centralvelor-cli");

// Caudal (catalogue row 2) over HTTP into the tree's work folder, without shortcuts.
QStringList updateArguments(const ServedTree& t)
{
    return {"--pasta-principal",      t.work.path(),          "--sistema", "2", "--servidor", "2",
            "--sem-atalho-programas", "--sem-atalho-desktop", "atualizar"};
}

// The record of a commit under way in the application folder, once there is one.
bool commitRecorded(const QString& systemFolder)
{
    QDirIterator it(systemFolder, {".descompactando-*"}, QDir::Dirs | QDir::Hidden);
    while (it.hasNext())
        if (QFileInfo::exists(it.next() + "/registro"))
            return true;
    return false;
}

} // namespace

TEST(Stops, AStopDuringTheCommitLeavesAFinishedUpdateReportedAsFinished)
{
    if (!faultydisk::available())
        GTEST_SKIP() << "no fault shim here";
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ServedTree t;
        std::vector<ZipEntry> entries{{"Caudal.exe", "novo exe"}};
        for (int i = 0; i < 30; ++i)
            entries.push_back({QString("dados/%1.txt").arg(i), QByteArray::number(i)});
        ASSERT_TRUE(makeZip(t.put("Atualizacoes/Sistemas/Caudal.zip", {}), entries));
        t.work.write("Caudal/Caudal.exe", "exe instalado");
        const QString system = t.work.file("Caudal");

        // Each rename into the application folder is slow: the commit takes seconds.
        QProcess cli;
        cli.setProcessEnvironment(
            faultydisk::with(QProcessEnvironment::systemEnvironment(), system, {}, 150));
        cli.setWorkingDirectory(t.work.path());
        cli.start(kCli, updateArguments(t));
        ASSERT_TRUE(cli.waitForStarted());
        const QDeadlineTimer deadline(120000);
        while (!commitRecorded(system) && cli.state() == QProcess::Running &&
               !deadline.hasExpired())
            QThread::msleep(10);
        ASSERT_TRUE(commitRecorded(system)) << cli.readAllStandardError().toStdString();
        kill(pid_t(cli.processId()), signal);

        ASSERT_TRUE(cli.waitForFinished(120000));
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.endsWith("\nSistema Atualizado com Sucesso.\n")) << out.toStdString();
        EXPECT_EQ(readAll(t.work.file("Caudal/Caudal.exe")), "novo exe");
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(readAll(t.work.file(QString("Caudal/dados/%1.txt").arg(i))),
                      QByteArray::number(i));
        EXPECT_FALSE(commitRecorded(system));
    }
}

TEST(Stops, AStopDuringTheDownloadEndsEarlyWithNothingUnpacked)
{
    ServedTree t;
    ASSERT_TRUE(
        makeZip(t.put("Atualizacoes/Sistemas/Caudal.zip", {}), {{"Caudal.exe", "novo exe"}}));
    t.work.write("Caudal/Caudal.exe", "exe instalado");
    t.http.setFaults({.delayMs = 60000});
    QProcess cli;
    cli.setWorkingDirectory(t.work.path());
    cli.start(kCli, updateArguments(t));
    ASSERT_TRUE(cli.waitForStarted());
    ASSERT_TRUE(t.http.waitForLine("GET /downloads/Atualizacoes/Sistemas/Caudal.zip", 20000));
    kill(pid_t(cli.processId()), SIGTERM);

    ASSERT_TRUE(cli.waitForFinished(30000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    EXPECT_EQ(cli.exitCode(), 2) << out.toStdString();
    EXPECT_TRUE(out.contains("Baixando Arquivo(s) do Sistema...\n")) << out.toStdString();
    EXPECT_TRUE(out.endsWith(" .. Interrompido\n")) << out.toStdString();
    EXPECT_FALSE(out.contains("Descomprimindo")) << out.toStdString();
    EXPECT_FALSE(out.contains("Falha ao Atualizar")) << out.toStdString();
    EXPECT_EQ(readAll(t.work.file("Caudal/Caudal.exe")), "exe instalado");
    t.http.setFaults({});
}
