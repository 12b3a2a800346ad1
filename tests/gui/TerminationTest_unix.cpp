// A logout, a shutdown or kill (SIGTERM, SIGHUP) does to the window what its close button
// does: the operation stops at its next safe point and is journalled, the settings are saved,
// the window closes and the program ends by itself.
#include "WindowHarness.h"
#include "platform/StopSignals.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// Whether the process has a handler of its own for the signal (its SigCgt mask says so).
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

} // namespace

TEST(Termination, ASignalDuringAnOperationStopsItThenSavesAndCloses)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        WindowHarness h;
        QDir().mkpath(h.dir.file("VELOR"));
        h.dir.write(
            "CentralVELOR.ini",
            ("[TFrmPrincipal]\r\nvPastaPrincipal_Text=" + h.dir.file("VELOR") + "\r\n").toUtf8());
        auto started = std::make_shared<std::atomic<bool>>(false);
        WindowOperations operations;
        operations.updateAuxiliaries = [started](const Fields&, OperationView& view, Session&) {
            view.appendLine("Baixando...");
            *started = true;
            while (!view.stopRequested())
                QThread::msleep(5);
            return Outcome::Success; // as if it reached a tidy end: the stop still counts
        };
        MainWindow& w = h.open(operations);
        platform::closeOnStopRequests(
            &w, [&w] { w.close(); }, [&w] { return !w.isVisible(); });
        h.find<QToolButton>("Botao08")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return started->load(); }));

        ::kill(::getpid(), signal);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 10000));
        EXPECT_FALSE(w.busy());
        EXPECT_TRUE(h.iniLines().contains("FormVersion=0"))
            << h.iniLines().join('\n').toStdString();
        const QString journal = QString::fromUtf8(readAll(h.dir.file(
            "VELOR/Logs/CentralVELOR-" + QDate::currentDate().toString("yyyy-MM") + ".log")));
        EXPECT_TRUE(journal.contains(" === Operação: Auxiliares\n")) << journal.toStdString();
        EXPECT_TRUE(journal.contains(" Resultado: 2 (encerrada antes do fim)\n"))
            << journal.toStdString();
    }
}

// The real program: SIGTERM closes it as its close button does, so it saves its settings and
// ends normally instead of being killed.
TEST(Termination, TheProgramEndsNormallyOnSigtermAndSavesItsSettings)
{
    TempDir dir;
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    environment.insert("HOME", dir.path()); // its default main folder and shortcuts stay here
    environment.insert("XDG_STATE_HOME", dir.file("estado"));
    window.setProcessEnvironment(environment);
    window.setWorkingDirectory(dir.path());
    window.start(CV_BIN_DIR "/CentralVELOR", {});
    ASSERT_TRUE(window.waitForStarted());
    const QDeadlineTimer deadline(60000);
    while (!catches(window.processId(), SIGTERM) && window.state() == QProcess::Running &&
           !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(catches(window.processId(), SIGTERM))
        << window.readAllStandardError().toStdString();
    QThread::msleep(300); // its first show and start-up checks

    ::kill(pid_t(window.processId()), SIGTERM);
    ASSERT_TRUE(window.waitForFinished(30000));
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0);
    const QByteArray ini = readAll(dir.file("CentralVELOR.ini"));
    EXPECT_TRUE(ini.startsWith("[TFrmPrincipal]")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("FormVersion=0")) << ini.toStdString();
}
