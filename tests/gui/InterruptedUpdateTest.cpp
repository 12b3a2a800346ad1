/*
 * Pauses a command-line update at a chosen step, drops it, then opens the window on the same main
 * folder and checks that the half-done work is completed or undone without a click. Each test
 * serves a zip and puts old files in the work tree first. The staging folder left in Caudal marks
 * the interrupted update; once it is gone and the window is idle, files and log are compared.
 */
#include "WindowHarness.h"
#include "app/WindowOperations.h"
#include "common/IniFile.h"
#include "run/OperationLock.h"
#include "support/CliProcess.h"
#include "support/ServedTree.h"
#include "support/ZipMaker.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Pads to two digits: 3 gives Caudal/dados/f03.dat. Names inside the zip drop the first seven
// characters, "Caudal/", leaving dados/f03.dat.
QString dataName(int i)
{
    return QString("Caudal/dados/f%1.dat").arg(i, 2, 10, QChar('0'));
}

} // namespace

// An update killed in the middle of its commit is finished when the window next starts, with
// the main folder free: before anything else, said in the log and the journal, and only once.
TEST(InterruptedUpdate, TheNextStartOfTheWindowFinishesIt)
{
    const int files = 12;
    ServedTree t;
    std::vector<ZipEntry> entries;
    for (int i = 0; i < files; ++i)
        entries.push_back({dataName(i).mid(7), "novo " + QByteArray::number(i)});
    entries.push_back({"Caudal.exe", "novo exe"});
    ASSERT_TRUE(makeZip(t.put("Atualizacoes/Sistemas/Caudal.zip", {}), entries));
    t.work.write("Caudal/Caudal.exe", "exe antigo");
    for (int i = 0; i < files; ++i)
        t.work.write(dataName(i), "velho " + QByteArray::number(i));

    {
        CliProcess killed(
            t.work.path(),
            {"--pasta-principal", t.work.path(), "--sistema", "2", "--servidor", "2", "atualizar"},
            "commit-colocado:6");
        // Without this pause the update could have finished or failed early, and there would be
        // nothing to take up.
        ASSERT_TRUE(killed.paused()) << killed.errors().toStdString();
    }
    // Reads the disk anew at each call. The Hidden filter is needed because a name that starts
    // with a dot is hidden on Unix.
    const auto staging = [&] {
        return QDir(t.work.file("Caudal"))
            .entryList({".descompactando-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    ASSERT_EQ(staging().size(), 1);
    // Taken while the folder still exists: the recovery removes it, yet the expected log line
    // names it.
    const QString stagingFolder = QDir::toNativeSeparators(t.work.file("Caudal/" + staging()[0]));
    ASSERT_TRUE(IniFile(t.iniPath())
                    .write("TFrmPrincipal", {{"vPastaPrincipal_Text", t.work.path()},
                                             {"vSistemaAtual_ItemIndex", "2"},
                                             {"vServidor_ItemIndex", "2"}}));
    const QString journal =
        t.work.file("Logs/CentralVELOR-" + QDate::currentDate().toString("yyyy-MM") + ".log");

    // Another copy holds the main folder: this one leaves the folder to it.
    {
        // Declared before the window harness and so destroyed after it: the main folder stays
        // locked for this window's whole life.
        OperationLock other;
        ASSERT_TRUE(other.take(t.work.path()));
        WindowHarness h;
        h.open(t.iniPath(), WindowOperations::standard());
        // That nothing happens cannot be polled for, so the event loop gets a fixed time in which
        // a wrongly started recovery would show.
        QTest::qWait(500);
        EXPECT_TRUE(h.waitIdle());
        // A log with no text reads as one empty line, not as an empty list.
        EXPECT_EQ(h.logLines(), QStringList{""});
        EXPECT_EQ(staging().size(), 1);
    }

    WindowHarness h;
    MainWindow& w = h.open(t.iniPath(), WindowOperations::standard());
    // Both conditions are needed: the staging folder can vanish while the operation is still
    // writing its last lines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return staging().isEmpty() && !w.busy(); }, 60000));
    const QStringList expected = {"Retomando Atualização Interrompida...", "   -> " + stagingFolder,
                                  "Atualização Interrompida Concluída.", " "};
    EXPECT_EQ(h.logLines().mid(0, 4), expected) << h.logLines().join('\n').toStdString();
    EXPECT_EQ(readAll(t.work.file("Caudal/Caudal.exe")), "novo exe");
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(readAll(t.work.file(dataName(i))), "novo " + QByteArray::number(i)) << i;
    const QString record = QString::fromUtf8(readAll(journal));
    EXPECT_EQ(record.count("=== Operação: Atualização Interrompida"), 1) << record.toStdString();
    EXPECT_TRUE(record.contains("Detalhe: atualização interrompida em ")) << record.toStdString();
    // Closes this window before the next one starts on the same settings and main folder.
    h.window.reset();

    // Nothing left to take up: the next start runs nothing and records nothing.
    WindowHarness again;
    again.open(t.iniPath(), WindowOperations::standard());
    QTest::qWait(500);
    EXPECT_TRUE(again.waitIdle());
    EXPECT_EQ(again.logLines(), QStringList{""});
    // The whole journal is compared with its earlier text, so a single added line would fail.
    EXPECT_EQ(QString::fromUtf8(readAll(journal)), record);
}

// An update killed while it was undoing a failure is undone by the next start of the window,
// with no click: the old files it had already put back (the executable first) stay.
TEST(InterruptedUpdate, TheNextStartOfTheWindowUndoesAKilledUndoOnce)
{
    const int files = 6; // the first half installed before
    // Each pause point gets a fresh tree, since the recovery of one pass uses up the interrupted
    // state.
    for (const int pauseAt : {2, 5}) {
        SCOPED_TRACE(pauseAt);
        ServedTree t;
        std::vector<ZipEntry> entries;
        for (int i = 0; i < files; ++i)
            entries.push_back({dataName(i).mid(7), "novo " + QByteArray::number(i)});
        entries.push_back({"Caudal.exe", "novo exe"});
        // An entry named "." would land on the folder itself, so the update fails and starts the
        // undo that is then interrupted.
        entries.push_back({".", "uma entrada que não cabe no lugar"});
        ASSERT_TRUE(makeZip(t.put("Atualizacoes/Sistemas/Caudal.zip", {}), entries));
        t.work.write("Caudal/Caudal.exe", "exe antigo");
        // Only f00 to f02 exist beforehand; f03 to f05 are new with the update. The undo must
        // therefore put back the first three and remove the others.
        for (int i = 0; i < files / 2; ++i)
            t.work.write(dataName(i), "velho " + QByteArray::number(i));
        {
            CliProcess killed(t.work.path(),
                              {"--pasta-principal", t.work.path(), "--sistema", "2", "--servidor",
                               "2", "atualizar"},
                              "desfazer-passo:" + QString::number(pauseAt));
            ASSERT_TRUE(killed.paused()) << killed.errors().toStdString();
        }
        const auto staging = [&] {
            return QDir(t.work.file("Caudal"))
                .entryList({".descompactando-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        ASSERT_EQ(staging().size(), 1);
        ASSERT_TRUE(IniFile(t.iniPath())
                        .write("TFrmPrincipal", {{"vPastaPrincipal_Text", t.work.path()},
                                                 {"vSistemaAtual_ItemIndex", "2"},
                                                 {"vServidor_ItemIndex", "2"}}));

        WindowHarness h;
        MainWindow& w = h.open(t.iniPath(), WindowOperations::standard());
        ASSERT_TRUE(QTest::qWaitFor([&] { return staging().isEmpty() && !w.busy(); }, 60000));
        // The outcome is the third log line, after the heading and the folder. Taking it with mid
        // gives an empty list when the log is shorter, so the check fails with the log shown
        // instead of reading past the end.
        EXPECT_EQ(h.logLines().mid(2, 1), QStringList{"Atualização Interrompida Desfeita."})
            << h.logLines().join('\n').toStdString();
        EXPECT_EQ(readAll(t.work.file("Caudal/Caudal.exe")), "exe antigo");
        for (int i = 0; i < files; ++i) {
            if (i < files / 2)
                EXPECT_EQ(readAll(t.work.file(dataName(i))), "velho " + QByteArray::number(i)) << i;
            else
                EXPECT_FALSE(QFileInfo::exists(t.work.file(dataName(i)))) << i;
        }
    }
}
