// The window's close box during a database update of slow batches: the log says at once that
// the stop was heard, the update stops after the running batch, and the window closes.
#include "WindowHarness.h"
#include "common/IniFile.h"
#include "config/Odbc.h"
#include "platform/StopSignals.h"
#include "run/SessionOperations.h"
#include "support/HostProcess.h"

#include <QDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

TEST(DatabaseUpdateStop, ClosingTheWindowStopsBetweenBatchesAndSaysSoAtOnce)
{
    WindowHarness h;
    const QString database = hostPath(h.dir.file("dados.db"));
    const QString connection = "Driver={SQLite3};Database=" + database;
    {
        auto link = odbc::Connection::open(odbc::SecretText(connection), 5);
        // Rede must hold no 'Path' row after a stopped update; Contas takes one row per insert
        // batch, so its rows tell how far the script got.
        link->execute("CREATE TABLE Rede (BuscaC VARCHAR(20), Tipo VARCHAR(40))");
        link->execute("CREATE TABLE Contas (Nome VARCHAR(20))");
    }
    // Each query opens a connection of its own, so it sees only what the update has already
    // committed to the database file.
    const auto holds = [&](const QString& sql) {
        return odbc::Connection::open(odbc::SecretText(connection), 5)->returnsRow(sql);
    };
    const QString main = h.dir.file("VELOR");
    h.dir.write("VELOR/Caudal/Principal.xml",
                ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Principal><Dados><Servidores>"
                 "<Autenticacao><Tipo>0</Tipo><Usuario></Usuario><Senha></Senha></Autenticacao>"
                 "<Principal><Servidor>localhost</Servidor><ConexaoTentativas>1"
                 "</ConexaoTentativas></Principal><Alternativo><Servidor></Servidor>"
                 "</Alternativo></Servidores><BancoDeDados>" +
                 database.toHtmlEscaped() + "</BancoDeDados></Dados><Locais/></Principal>\n")
                    .toUtf8());
    const QString script = "Atualizacao_Banco_Path_2024-09_02.sql";
    // Counts two million generated rows without touching a table: it changes nothing and only
    // keeps a batch running long enough for the close to fall inside it.
    const QByteArray slow = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                            "WHERE x < 2000000) SELECT COUNT(*) FROM c\r\nGO\r\n";
    h.dir.write("src/ListaPaths2020.txt", (script + "\r\n").toUtf8());
    // Five batches split by GO: insert a, slow, insert b, slow, insert c. A stop during either
    // slow batch leaves 'c' out, which is why the end of the test checks 'c' and says nothing of
    // 'b'.
    h.dir.write("src/" + script, "INSERT INTO Contas VALUES ('a')\r\nGO\r\n" + slow +
                                     "INSERT INTO Contas VALUES ('b')\r\nGO\r\n" + slow +
                                     "INSERT INTO Contas VALUES ('c')\r\n");
    ASSERT_TRUE(IniFile(h.iniPath())
                    .write("TFrmPrincipal",
                           {{"vPastaPrincipal_Text", main}, {"vSistemaAtual_ItemIndex", "2"}}));
    IniFile(h.iniPath()).write("ConexaoODBC", "Driver", "SQLite3");
    h.prompts->folderAnswers.push_back(h.dir.file("src"));

    WindowOperations operations;
    operations.updateOffline = run::updateOffline;
    MainWindow& w = h.open(h.iniPath(), operations);
    h.find<QToolButton>("Botao02")->click();
    // The first batch is in effect: the second, slow one runs now.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return holds("SELECT 1 FROM Contas WHERE Nome = 'a'"); }, 60000));

    w.close();
    // Said before the running batch ends, on the close itself.
    EXPECT_TRUE(h.logLines().contains(QString::fromUtf8(platform::stopHeardText)))
        << h.logLines().join("\n").toStdString();
    // The window may stay up until the running slow batch ends, so its closing is waited for, not
    // expected at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 60000));
    const QStringList log = h.logLines();
    // Only the start of the line is compared, since timing decides which batch was running and is
    // named after it.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& line) {
        return line.startsWith("Interrompido a pedido após o lote ");
    })) << log.join("\n").toStdString();
    EXPECT_FALSE(log.contains("Banco de Dados Atualizado com Sucesso."));
    EXPECT_FALSE(holds("SELECT 1 FROM Contas WHERE Nome = 'c'"));
    EXPECT_FALSE(holds("SELECT 1 FROM Rede WHERE BuscaC = 'Path'"));
    EXPECT_TRUE(h.prompts->messages.isEmpty()) << h.prompts->messages.join("\n").toStdString();
}
