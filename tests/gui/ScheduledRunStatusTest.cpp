#include "WindowHarness.h"
#include "common/IniFile.h"
#include "support/CliRun.h"
#include "support/ServedTree.h"
#include "support/ZipMaker.h"

#include <QDateTime>
#include <QDirIterator>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The start of the newest scheduled run the journal of folder records, as the status shows it.
QString lastStart(const QString& folder)
{
    QString journal;
    QDirIterator it(folder + "/Logs", {"CentralVELOR-*.log"}, QDir::Files);
    while (it.hasNext())
        journal += QString::fromUtf8(readAll(it.next()));
    QString newest;
    QRegularExpressionMatchIterator found =
        QRegularExpression("Execução agendada: (\\S+) ").globalMatch(journal);
    while (found.hasNext())
        newest = std::max(newest, found.next().captured(1));
    return QDateTime::fromString(newest, Qt::ISODate).toString("dd/MM/yyyy HH:mm");
}

QString statusOf(const QString& iniPath)
{
    WindowHarness h;
    h.open(iniPath);
    QLabel* status = h.find<QLabel>("StatusAgendamento");
    // Read on a thread of its own: known shortly after the window shows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->property("lido").toBool(); }, 10000));
    return status->text();
}

} // namespace

// At start the window says when the last scheduled run was and how it ended, from the journal
// that the real scheduled runs wrote; the runs the user starts do not count.
TEST(ScheduledRunStatus, TheWindowSaysHowTheLastScheduledRunEnded)
{
    ServedTree t;
    ASSERT_TRUE(makeZip(t.put("Atualizacoes/Sistemas/Caudal.zip", {}), {{"Caudal.exe", "novo"}}));
    ASSERT_TRUE(IniFile(t.iniPath())
                    .write("TFrmPrincipal", {{"vPastaPrincipal_Text", t.work.path()},
                                             {"vSistemaAtual_ItemIndex", "2"},
                                             {"vServidor_ItemIndex", "2"}}));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_STATE_HOME", t.work.file("estado"));
    EXPECT_EQ(statusOf(t.iniPath()), "") << "no scheduled run yet";

    // The database update has no Principal.xml to read: it ends early.
    const CliResult failed = runCliProgram({"agendada", "--", "atualizar", "banco-online"},
                                           t.work.path(), {}, environment);
    EXPECT_EQ(failed.status, 2) << failed.err.toStdString();
    EXPECT_EQ(statusOf(t.iniPath()), "Última execução agendada: " + lastStart(t.work.path()) +
                                         ", encerrada antes do fim (on-Line)");

    QThread::msleep(1100); // the next run starts in another second
    const CliResult clean =
        runCliProgram({"agendada", "--", "atualizar"}, t.work.path(), {}, environment);
    EXPECT_EQ(clean.status, 0) << clean.err.toStdString();
    // A run someone started afterwards changes nothing.
    EXPECT_EQ(runCliProgram({"banco-online"}, t.work.path(), {}, environment).status, 2);
    EXPECT_EQ(statusOf(t.iniPath()),
              "Última execução agendada: " + lastStart(t.work.path()) + ", concluída sem falhas");
}
