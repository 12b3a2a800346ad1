/*
 * Runs the online database update against local FTP and HTTP servers and a real SQLite file, then
 * compares what the user sees with what was left behind. A sandbox ties the parts together: the
 * served tree holds the list and the scripts, the ini and Principal.xml lead the update to the
 * database, and the Rede table registers the scripts already applied. A test puts its own list
 * (and faults, if wanted) in place before it calls run, then reads the view, the register, the
 * download folder and the servers' request logs. The register lives as long as the sandbox, so a
 * second run on the same one sees what the first recorded.
 */
#include "DatabaseSandbox.h"
#include "run/SessionOperations.h"

#include "dbupdate/OnlineUpdate.h"
#include "run/OperationFrame.h"
#include "support/ServedTree.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The register holds only what stands between this prefix and ".sql": the script in novo is
// recorded as "2024-06_30".
const QString prefix = "Atualizacao_Banco_Path_";
const QString antigo = prefix + "2024-01_10.sql"; // already in the register
const QString novo = prefix + "2024-06_30.sql";
const QString ausente = prefix + "2024-07_01.sql"; // listed, not on the server

// Three batches that depend on each other: the row goes in with Ativo 0 and only the last batch
// makes it 1, so finding Ativo = 1 proves that all three ran in order.
const QByteArray novoScript = "CREATE TABLE Clientes (Id INTEGER, Ativo INTEGER)\r\n"
                              "GO\r\n"
                              "INSERT INTO Clientes VALUES (1, 0)\r\n"
                              "GO\r\n"
                              "UPDATE Clientes SET Ativo = 1\r\n"
                              "  WHERE Id = 1\r\n"
                              "GO\r\n";

// The file servers over a served tree, and an application whose SQLite database already
// holds one script in its register.
struct OnlineSandbox
{
    ServedTree tree;
    TempDir data;
    QString database;

    // Only novo is put on the server. The script in antigo is registered but not served, so an
    // attempt to fetch it would show as a failed download. The list is left to each test.
    OnlineSandbox()
    {
        IniFile(tree.iniPath()).write("ConexaoODBC", "Driver", "SQLite3");
        database = makeSqliteDatabase(data);
        openSqlite(database)->execute("INSERT INTO Rede (BuscaC, Tipo) VALUES ('Path', ?)",
                                      {"2024-01_10"});
        tree.work.write("Sistema/Principal.xml", PrincipalXml{0, database}.bytes());
        tree.put("Atualizacoes/Paths/" + novo, novoScript);
    }
    Outcome run(RecordingView& view, int server)
    {
        const Fields fields = tree.fields(server);
        return frame::run(view, [&] { return run::updateOnline(fields, view, tree.session); });
    }
    bool recorded(const QString& key)
    {
        return openSqlite(database)->returnsRow(
            "SELECT 1 FROM Rede WHERE BuscaC = 'Path' AND Tipo = ?", {key});
    }
    // A folder that does not exist gives an empty list too, so the tests need not create it first.
    QStringList downloads() const
    {
        return QDir(tree.work.file("Downloads")).entryList(QDir::Files);
    }
};

// What a run logs up to reading the list. A run with nothing to apply logs it as well, because the
// list is fetched each time.
QStringList preamble(const QString& database)
{
    return {"Conectando ao Banco de Dados...",
            "Conectado.",
            " ",
            "localhost",
            database,
            " ",
            "Verificando Arquivos e Pastas...",
            " ",
            "Efetuando Download da Lista de Paths... .. Concluído",
            " ",
            "Lendo Lista de Paths..."};
}

} // namespace

TEST(OnlineUpdate, TheDocumentedRunOverFtpAndHttpThenASecondRunThatDoesNothing)
{
    for (const int server : {0, 2}) {
        OnlineSandbox box;
        box.tree.put("ListaPaths2020.txt", (antigo + "\r\n" + novo + "\r\n").toUtf8());
        // Leftovers under the very names the run downloads. Neither holds usable content, so the
        // run passes only if it replaces them with the served files.
        box.tree.work.write("Downloads/" + novo, "left by an interrupted run");
        box.tree.work.write("Downloads/ListaPaths2020.txt", "old list");

        RecordingView view;
        EXPECT_EQ(box.run(view, server), Outcome::Success) << server;
        // The registered script in antigo leaves no line here: it is passed over in silence.
        const QStringList expected =
            preamble(box.database) + QStringList{
                                         "Baixando... " + novo + " .. Concluído",
                                         " ",
                                         "Aplicando " + novo,
                                         "CREATE TABLE Clientes (Id INTEGER, Ativo INTEGER)",
                                         "INSERT INTO Clientes VALUES (1, 0)",
                                         "UPDATE Clientes",
                                         " ",
                                         "Banco de Dados Atualizado com Sucesso.",
                                     };
        EXPECT_EQ(view.log, expected) << server;
        EXPECT_EQ(view.messages, QStringList{}) << server;
        EXPECT_TRUE(box.recorded("2024-06_30")) << server;
        EXPECT_TRUE(openSqlite(box.database)->returnsRow("SELECT 1 FROM Clientes WHERE Ativo = 1"));
        EXPECT_EQ(box.downloads(), QStringList{}) << server; // neither the list nor the script
        // Two requests: the list and novo. Fetching antigo as well, or repeating a download, would
        // raise the count.
        const TestServer& used = server == 0 ? box.tree.ftp : box.tree.http;
        EXPECT_EQ(used.logLines(server == 0 ? "RETR" : "GET").size(), 2) << server;
        if (server == 2) {
            EXPECT_TRUE(box.tree.ftp.logLines("USER").isEmpty()); // HTTP: no FTP connection
        }

        // Nothing is fetched or applied the second time.
        RecordingView again;
        EXPECT_EQ(box.run(again, server), Outcome::Success) << server;
        const QStringList nothing =
            preamble(box.database) + QStringList{" ", "Banco de Dados Atualizado com Sucesso."};
        EXPECT_EQ(again.log, nothing) << server;
        EXPECT_EQ(again.totalCaption, "Progresso Total - Concluído");
        EXPECT_TRUE(again.events.contains("caption Total: Aplicando Paths de Atualização"));
        EXPECT_EQ(again.total.position(), 0);
        EXPECT_EQ(box.downloads(), QStringList{}) << server;
    }
}

TEST(OnlineUpdate, AScriptMissingOnTheServerIsNeitherAppliedNorRecorded)
{
    OnlineSandbox box;
    // The missing script comes first, so that novo being applied shows the run going on after a
    // failed download.
    box.tree.put("ListaPaths2020.txt", (ausente + "\r\n" + novo + "\r\n").toUtf8());
    RecordingView view;
    EXPECT_EQ(box.run(view, 0), Outcome::SomethingFailed);
    const QStringList log = view.log;
    // An exact match: the line has no " .. Concluído" because the download never completed.
    const qsizetype at = log.indexOf("Baixando... " + ausente);
    ASSERT_GE(at, 0);
    // The three attempts fill the lines at + 1 to at + 3, which puts the next script's download at
    // at + 4.
    EXPECT_TRUE(log[at + 1].contains("Falhou 1")) << log[at + 1].toStdString();
    EXPECT_TRUE(log[at + 3].contains("Falhou 3")) << log[at + 3].toStdString();
    EXPECT_EQ(log[at + 4], "Baixando... " + novo + " .. Concluído");
    EXPECT_FALSE(log.contains("Aplicando " + ausente));
    // Not the success line: the failure list names the script not applied and why.
    EXPECT_FALSE(log.contains("Banco de Dados Atualizado com Sucesso."));
    EXPECT_TRUE(
        log.contains("Falha #001: " + ausente + ": não aplicado: o arquivo não foi baixado"))
        << log.join("\n").toStdString();
    EXPECT_FALSE(box.recorded("2024-07_01"));
    EXPECT_TRUE(box.recorded("2024-06_30"));
    // One wait per failed attempt, the third included; the list and novo add none.
    EXPECT_EQ(box.tree.clock().sleeps, (QList<int>{500, 500, 500}));
}

TEST(OnlineUpdate, RefusedFtpLoginEndsTheOperationWithItsWarning)
{
    OnlineSandbox box;
    box.tree.put("ListaPaths2020.txt", (novo + "\r\n").toUtf8());
    box.tree.ftp.setFaults({.refuseLogin = true});
    RecordingView view;
    // EndedEarly is a run that stopped on the way; the missing script above gives SomethingFailed
    // because that run went on to its end.
    EXPECT_EQ(box.run(view, 1), Outcome::EndedEarly);
    EXPECT_EQ(view.messages, QStringList{"Aviso: Falha ao Conectar ao Servidor de Arquivos!"});
    // The line stays without its status, since the run stopped while fetching the list.
    EXPECT_EQ(view.log.last(), "Efetuando Download da Lista de Paths...");
    EXPECT_FALSE(box.recorded("2024-06_30"));
}

// An HTTP answer that is not the file (no body, a part of it, a portal's login page) is a
// failed download: neither the list nor a script is read from it, nothing is applied or
// recorded, and the run does not end in success. A compressed answer is decoded and applied.
TEST(OnlineUpdate, HttpAnswersThatAreNotTheFileApplyNothing)
{
    struct Case
    {
        const char* name;
        TestServer::Faults faults;
        bool applied;
    } cases[] = {
        {"204", {.status = 204}, false},
        {"206 not asked for", {.status = 206}, false},
        {"captive portal", {.portal = true}, false},
        {"gzip", {.encoding = "gzip"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineSandbox box;
        box.tree.put("ListaPaths2020.txt", (antigo + "\r\n" + novo + "\r\n").toUtf8());
        // The fault holds for the whole server, so the list request meets it before any script is
        // asked for.
        box.tree.http.setFaults(c.faults);
        RecordingView view;
        const Outcome outcome = box.run(view, 2);
        // The refused answers need only differ from Success; which other outcome they give is left
        // open.
        EXPECT_EQ(outcome == Outcome::Success, c.applied);
        EXPECT_EQ(view.log.contains("Banco de Dados Atualizado com Sucesso."), c.applied);
        EXPECT_EQ(view.log.contains("Aplicando " + novo), c.applied);
        EXPECT_EQ(box.recorded("2024-06_30"), c.applied);
        EXPECT_EQ(box.recorded(""), false);
    }
}
