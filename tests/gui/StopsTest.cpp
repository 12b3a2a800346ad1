// What a stop from the window says is what happened: closing it during the archive's download
// is a stop (2 in the journal), with nothing said about an unpacking that never ran.
#include "WindowHarness.h"
#include "app/WindowOperations.h"
#include "common/IniFile.h"
#include "support/ServedTree.h"
#include "support/ZipMaker.h"

#include <QDate>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(WindowStops, ClosingDuringTheArchivesDownloadIsAStop)
{
    ServedTree t;
    ASSERT_TRUE(makeZip(t.put("Atualizacoes/Sistemas/Caudal.zip", {}), {{"Caudal.exe", "novo"}}));
    // Stands for the installed program, which must come through the stopped update unchanged.
    t.work.write("Caudal/Caudal.exe", "exe instalado");
    ASSERT_TRUE(IniFile(t.iniPath())
                    .write("TFrmPrincipal", {{"vPastaPrincipal_Text", t.work.path()},
                                             {"vSistemaAtual_ItemIndex", "2"},
                                             {"vServidor_ItemIndex", "2"},
                                             {"vProgramas_Checked", "False"},
                                             {"vDesktop_Checked", "False"}}));
    // A delay of 60 s outlasts the 20 s waits below, so the download cannot finish by itself
    // before the window closes.
    t.http.setFaults({.delayMs = 60000});
    WindowHarness h;
    // Uses the standard operations, so the click starts an actual download from the test's server.
    MainWindow& w = h.open(t.iniPath(), WindowOperations::standard());
    h.find<QToolButton>("Botao03")->click();
    // Once the request has arrived, the operation is known to be inside the download.
    ASSERT_TRUE(t.http.waitForLine("GET /downloads/Atualizacoes/Sistemas/Caudal.zip", 20000));

    w.close(); // the close box
    // Gives up after 20 s, well before the delayed answer: closing has to break the transfer off
    // and not sit it out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 20000));
    const QStringList log = h.logLines();
    // The line the download had begun is completed with the interruption, and no unpacking line
    // follows.
    EXPECT_TRUE(log.last().endsWith(" .. Interrompido")) << log.join('\n').toStdString();
    EXPECT_FALSE(log.join('\n').contains("Descomprimindo")) << log.join('\n').toStdString();
    const QString journal = QString::fromUtf8(readAll(
        t.work.file("Logs/CentralVELOR-" + QDate::currentDate().toString("yyyy-MM") + ".log")));
    // Matches the result number and leaves its wording open.
    EXPECT_TRUE(journal.contains(" Resultado: 2 (")) << journal.toStdString();
    EXPECT_FALSE(journal.contains("Descomprimindo")) << journal.toStdString();
    EXPECT_EQ(readAll(t.work.file("Caudal/Caudal.exe")), "exe instalado");
    t.http.setFaults({});
}
