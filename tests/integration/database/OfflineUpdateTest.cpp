/*
 * Runs the offline database update from a chosen folder to its last log line and compares what it
 * leaves behind: the status log, messages, progress bars, rows in Rede and files on disk. A list
 * file names the scripts; unrecorded ones are copied to Downloads, applied batch by batch between
 * GO lines, and recorded under the key in their name. The SQLite tests mostly use OfflineSandbox,
 * which prepares the database and the source folder, so that a test writes its list and scripts
 * before calling run(). The PostgreSQL and command-line tests build their own setup. Log checks by
 * position rely on a fixed preamble: "Lendo Lista de Paths..." is at index 10.
 */
#include "DatabaseSandbox.h"
#include "run/SessionOperations.h"
#include "support/Expected.h"
#include "support/Links.h"

#include "cli/CliApp.h"
#include "common/Paths.h"
#include "common/SystemErrorText.h"
#include "dbupdate/OfflineUpdate.h"
#include "run/OperationFrame.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString prefix = "Atualizacao_Banco_Path_"; // 23 characters before the key
// The key is the ten characters after the prefix, here 2024-01_10. OfflineSandbox records this key
// in advance, so the script counts as already applied.
const QString recorded = prefix + "2024-01_10.sql";
const QString produtos = prefix + "2024-02_20.sql";
// Must be listed after produtos: its rule looks for the table that produtos creates earlier in the
// same run.
const QString ignorado = prefix + "2024-03_15.sql";
const QString terceiro = prefix + "2024-04_01.sql";

// The first batch is a rule: a returned row would skip the script, and none comes while Produtos
// does not exist. Five batches follow. They cover a lower-case separator, a statement over two
// lines, an update that matches no row (not a failure) and an insert into a table that does not
// exist (the one failure).
const QByteArray produtosScript =
    "-- Regra: pula quando Produtos ja existe\r\n"
    "SELECT 1 FROM sqlite_master WHERE name = 'Produtos'\r\n"
    "GO\r\n"
    "CREATE TABLE Produtos (Id INTEGER, Nome VARCHAR(40), Preco REAL)\r\n"
    "GO\r\n"
    "INSERT INTO Produtos VALUES (1, 'Caneta', 2.5)\r\n"
    "go\r\n"
    "UPDATE Produtos\r\n"
    "   SET Preco = 3.0 WHERE Id = 1\r\n"
    "GO\r\n"
    "UPDATE Produtos SET Nome = 'Lapis' WHERE Id = 99\r\n"
    "GO\r\n"
    "INSERT INTO Inexistente VALUES (1)\r\n"
    "GO\r\n";
// Here the rule does return a row once produtos has run, so the DROP must not be executed. A
// surviving Produtos table is the proof. The last batch has no GO after it.
const QByteArray ignoradoScript = "-- Regra: ja aplicado quando Produtos existe\r\n"
                                  "SELECT 1 FROM sqlite_master WHERE name = 'Produtos'\r\n"
                                  "GO\r\n"
                                  "DROP TABLE Produtos\r\n";

// Looks up these four keys and returns those found, in this order whatever the order of recording.
// A key outside the four is not reported, and a key recorded twice appears once.
QStringList registered(const QString& database)
{
    auto link = openSqlite(database);
    QStringList keys;
    for (const QString& key : {QString("2024-01_10"), QString("2024-02_20"), QString("2024-03_15"),
                               QString("2024-04_01")})
        if (link->returnsRow("SELECT 1 FROM Rede WHERE BuscaC = 'Path' AND Tipo = ?", {key}))
            keys << key;
    return keys;
}

// Sorted by name, so expected lists put the "Atualizacao..." scripts before "ListaPaths2020.txt".
// Subfolders are left out.
QStringList files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A sandbox whose application uses an SQLite database with one script already recorded.
struct OfflineSandbox : DatabaseSandbox
{
    QString database;
    // The folder that run() gives as the dialog's answer; a test may replace it before running.
    QString source;

    OfflineSandbox() : DatabaseSandbox("SQLite3")
    {
        // The database comes first because Principal.xml has to name it.
        database = makeSqliteDatabase(dir);
        // This row is what makes the script called recorded be passed over. It also counts in the
        // row totals that ListShapes expects.
        openSqlite(database)->execute("INSERT INTO Rede (BuscaC, Tipo) VALUES ('Path', ?)",
                                      {"2024-01_10"});
        writePrincipal(PrincipalXml{0, database});
        source = dir.file("pendrive");
        QDir().mkpath(source);
    }
    // Writes the entries as CRLF lines. With no entries the result is still one line break, not an
    // empty file.
    void list(const QStringList& entries)
    {
        dir.write("pendrive/ListaPaths2020.txt", entries.join("\r\n").toUtf8() + "\r\n");
    }
    // Queues one folder answer per call, so a second run works even after the view has been
    // replaced by a fresh one.
    Outcome run()
    {
        view.folderAnswers.push_back(source);
        return frame::run(view, [&] { return run::updateOffline(fields, view, session); });
    }
};

} // namespace

// The reason and the file a missing list's warning names.
inline QString missingList(const QString& folder)
{
    // Code 2 means "file not found" on both Windows and Linux, so the number can be fixed here
    // while its text is looked up on the running system.
    return systemerror::text(std::error_code(2, std::system_category())) + ": " +
           paths::in(folder, "ListaPaths2020.txt");
}

// The three entries take three routes: recorded is passed over, produtos is applied with one
// failing batch, and ignorado is skipped by its own rule.
TEST(OfflineUpdate, AppliesMissingScriptsRecordsThemAndASecondRunDoesNothing)
{
    OfflineSandbox box;
    box.list({recorded, produtos, ignorado});
    box.dir.write("pendrive/" + produtos, produtosScript);
    box.dir.write("pendrive/" + ignorado, ignoradoScript);
    // The text is not SQL, so running it would add a failure to the log. The later listing of
    // Downloads shows that the old copy was removed.
    box.dir.write("VELOR/Downloads/" + recorded, "stale copy of a recorded script");

    // A failing batch marks the whole run as failed, yet the remaining scripts are still handled
    // and recorded.
    EXPECT_EQ(box.run(), Outcome::SomethingFailed);

    // Rule batches are not logged, and the two-line UPDATE is joined into one line. The failure
    // appears twice: where it happens and again in the closing list.
    const QStringList expected = {
        "Conectando ao Banco de Dados...",
        "Conectado.",
        " ",
        "localhost",
        box.database,
        " ",
        "Verificando Arquivos e Pastas...",
        " ",
        "Efetuando Download da Lista de Paths...",
        " ",
        "Lendo Lista de Paths...",
        "Baixando... " + produtos,
        "Baixando... " + ignorado,
        " ",
        "Aplicando " + produtos,
        "CREATE TABLE Produtos (Id INTEGER, Nome VARCHAR(40), Preco REAL)",
        "INSERT INTO Produtos VALUES (1, 'Caneta', 2.5)",
        "UPDATE Produtos SET Preco = 3.0 WHERE Id = 1",
        "UPDATE Produtos SET Nome = 'Lapis' WHERE Id = 99",
        "INSERT INTO Inexistente VALUES (1)",
        "Falha #001: INSERT INTO Inexistente VALUES (1)",
        " ",
        "Aplicando " + ignorado,
        "Ignorando " + ignorado,
        " ",
        "Falhas apresentadas na Atualização do Banco de Dados:",
        "Falha #001: INSERT INTO Inexistente VALUES (1)",
        "",
    };
    EXPECT_EQ(box.view.log, expected);
    EXPECT_EQ(box.view.messages, QStringList{});
    EXPECT_EQ(box.view.eventsStartingWith("folder dialog"),
              QStringList{"folder dialog: Selecione a Pasta de Destino"});
    // The script skipped by its rule is recorded too, and so is the one with a failed batch; that
    // is why the second run finds nothing to do.
    EXPECT_EQ(registered(box.database), (QStringList{"2024-01_10", "2024-02_20", "2024-03_15"}));
    auto link = openSqlite(box.database);
    // The price was inserted as 2.5 and then updated to 3.0. Finding the row also shows that the
    // DROP in ignoradoScript did not run.
    EXPECT_TRUE(link->returnsRow("SELECT 1 FROM Produtos WHERE Id = 1 AND Preco = 3.0"));
    EXPECT_TRUE(link->returnsRow("SELECT 1 FROM Rede WHERE BuscaC = 'Cfg'")); // untouched
    // The list copy stays; no script is left; the source folder is never changed.
    EXPECT_EQ(files(box.downloads()), QStringList{"ListaPaths2020.txt"});
    EXPECT_EQ(files(box.source), (QStringList{produtos, ignorado, "ListaPaths2020.txt"}));

    // Bars: the copy moves the current bar; the apply phase the total bar.
    QStringList bars;
    for (const QString& event : box.view.events)
        if (event.startsWith("caption ") || event.startsWith("max "))
            bars << event;
    // Total's 2 is the number of scripts to apply, and 5 is the number of batches after the rule
    // in produtosScript; the skipped script gets 0. The dates come from the keys: 2024-02_20 is
    // shown as 20/02/2024.
    EXPECT_EQ(bars, (QStringList{
                        "caption Current: Progresso Atual",
                        "caption Total: Progresso Total",
                        "caption Current: Baixando Paths de Atualização",
                        "max Current: 3",
                        "caption Total: Aplicando Paths de Atualização",
                        "max Total: 2",
                        "caption Current: Aplicando Atualizações de 20/02/2024",
                        "max Current: 5",
                        "caption Current: Aplicando Atualizações de 15/03/2024",
                        "max Current: 0",
                        "caption Current: Progresso Atual - Concluído",
                        "caption Total: Progresso Total - Concluído",
                    }));
    // The skipped script moves the total bar as well, so it reaches its maximum of 2.
    EXPECT_EQ(box.view.total.position(), 2);
    EXPECT_EQ(box.view.statusAtual, "Carregando. . ."); // the closing rule batch leaves it
    EXPECT_TRUE(box.view.events.contains("status: Processando. . . (verde)"));

    // A second run with the same folder copies and applies nothing.
    box.view = RecordingView();
    EXPECT_EQ(box.run(), Outcome::Success);
    // Index 9 is the blank line just after the list is fetched. No "Baixando" line follows, so
    // nothing was copied.
    EXPECT_EQ(box.view.log.mid(9), (QStringList{" ", "Lendo Lista de Paths...", " ",
                                                "Banco de Dados Atualizado com Sucesso."}));
    EXPECT_EQ(registered(box.database), (QStringList{"2024-01_10", "2024-02_20", "2024-03_15"}));
    EXPECT_EQ(files(box.downloads()), QStringList{"ListaPaths2020.txt"});
}

// Each case must stop before anything is applied, leaving the register with just the row the
// sandbox put there.
TEST(OfflineUpdate, EndsEarlyWithoutChangingTheDatabase)
{
    struct Case
    {
        const char* name;
        std::function<void(OfflineSandbox&)> prepare;
        // When set, no folder answer is queued, which stands for closing the dialog without a
        // choice.
        bool cancel;
        QString lastLog; // the last StatusLog line
        QStringList messages;
    } cases[] = {
        {"dialog cancelled", [](OfflineSandbox&) {}, true, QString(), {}},
        {"list missing in the folder",
         [](OfflineSandbox&) {},
         false,
         "Efetuando Download da Lista de Paths...",
         {"Aviso: Falha ao Carregar o Arquivo: ListaPaths2020.txt\r\rErro: 2 (%LISTA%)"}},
        {"window closing: stops before the first script",
         [](OfflineSandbox& box) {
             box.list({produtos});
             box.dir.write("pendrive/" + produtos, produtosScript);
             // Set before the run starts, yet the list is still read: the log ends at "Lendo Lista
             // de Paths..." with no script copied.
             box.view.stop = true;
         },
         false,
         "Lendo Lista de Paths...",
         {}},
        {"third unrecorded script missing",
         [](OfflineSandbox& box) {
             // Two of the three unrecorded scripts are present and the last is not. Copying is
             // completed for the whole list before applying begins, so the missing file ends the
             // run with the database unchanged.
             box.list({recorded, produtos, ignorado, terceiro});
             box.dir.write("pendrive/" + produtos, produtosScript);
             box.dir.write("pendrive/" + ignorado, ignoradoScript);
         },
         false,
         "Baixando... " + terceiro,
         {"Aviso: Falha ao Baixar o Arquivo: " + terceiro}},
    };
    for (const Case& c : cases) {
        OfflineSandbox box;
        c.prepare(box);
        if (!c.cancel)
            box.view.folderAnswers.push_back(box.source);
        const Outcome outcome = frame::run(
            box.view, [&] { return run::updateOffline(box.fields, box.view, box.session); });
        EXPECT_EQ(outcome, Outcome::EndedEarly) << c.name;
        // For an empty log the index is -1, and value() then gives an empty string, where last()
        // would not be allowed.
        EXPECT_EQ(box.view.log.value(box.view.log.size() - 1), c.lastLog) << c.name;
        QStringList messages = c.messages;
        // The expected text includes the source path, which is known only once this case's sandbox
        // exists, so the table holds a marker that is filled in here.
        messages.replaceInStrings("%LISTA%", missingList(box.source));
        EXPECT_EQ(box.view.messages, messages) << c.name;
        EXPECT_EQ(registered(box.database), QStringList{"2024-01_10"}) << c.name;
        EXPECT_FALSE(box.view.log.join('\n').contains("Aplicando")) << c.name;
    }
}

TEST(OfflineUpdate, RefusesAScriptNameThatLeavesTheDownloadsFolder)
{
    OfflineSandbox box;
    // Seen from the source folder this name leads to a file that does exist, so the refusal comes
    // from the name and not from a missing file.
    const QString climbing = "../" + prefix + "2024-05_05.sql";
    box.list({climbing, produtos});
    // If this script ran, Rede would be gone and the register check below could not succeed.
    box.dir.write(prefix + "2024-05_05.sql", "DROP TABLE Rede\r\n"); // beside the main folder
    box.dir.write("pendrive/" + produtos, "CREATE TABLE Produtos (Id INTEGER)\r\n");

    // A refused name counts as a failure but does not end the run, unlike a missing file, which
    // gives EndedEarly.
    EXPECT_EQ(box.run(), Outcome::SomethingFailed);
    // Index 11 is the first line after the list is read. The refusal is added to the script's own
    // line, and the next script is still copied.
    EXPECT_EQ(box.view.log.mid(11, 2),
              (QStringList{"Baixando... " + climbing + " .. Recusado: nome fora da pasta Downloads",
                           "Baixando... " + produtos}));
    // Something failed: no success line, and the failure list says which script and why.
    EXPECT_FALSE(box.view.log.contains("Banco de Dados Atualizado com Sucesso."));
    EXPECT_TRUE(box.view.log.contains("Falha #001: " + climbing +
                                      ": não aplicado: recusado (nome fora da pasta Downloads)"))
        << box.view.log.join("\n").toStdString();
    EXPECT_EQ(registered(box.database), (QStringList{"2024-01_10", "2024-02_20"}));
    EXPECT_TRUE(QFile::exists(box.dir.file(prefix + "2024-05_05.sql")));
}

// A hand-edited list: a script named with a trailing blank is the file Windows stores without
// it, copied, applied and recorded; a name Windows cannot hold is refused with the reason.
TEST(OfflineUpdate, ScriptNamesAreTheNamesWindowsStores)
{
    OfflineSandbox box;
    // The three entries are a trailing blank, a device name that Windows reserves even with an
    // extension, and a trailing dot plus blank.
    box.list({produtos + " ", "CON.sql", terceiro + ". "});
    box.dir.write("pendrive/" + produtos, "CREATE TABLE Produtos (Id INTEGER)\r\n");
    box.dir.write("pendrive/" + terceiro, "CREATE TABLE Terceiro (Id INTEGER)\r\n");

    EXPECT_EQ(box.run(), Outcome::SomethingFailed);

    EXPECT_EQ(box.view.messages, QStringList{});
    EXPECT_TRUE(box.view.log.contains("Baixando... CON.sql .. Recusado: nome reservado do "
                                      "Windows: CON"));
    // contains() compares whole lines, so this also checks that the log keeps the name as the list
    // wrote it, blank included.
    EXPECT_TRUE(box.view.log.contains("Aplicando " + produtos + " "));
    EXPECT_TRUE(box.view.log.contains("Aplicando " + terceiro + ". "));
    EXPECT_FALSE(box.view.log.contains("Banco de Dados Atualizado com Sucesso."));
    EXPECT_TRUE(box.view.log.contains(
        "Falha #001: CON.sql: não aplicado: recusado (nome reservado do Windows: CON)"))
        << box.view.log.join("\n").toStdString();
    // The trailing characters come after the ten-character key, so both scripts are recorded under
    // their usual keys.
    EXPECT_EQ(registered(box.database), (QStringList{"2024-01_10", "2024-02_20", "2024-04_01"}));
    EXPECT_TRUE(openSqlite(box.database)
                    ->returnsRow("SELECT 1 FROM sqlite_master WHERE name = 'Terceiro'"));
    EXPECT_EQ(box.view.failures.size(), 1);
}

TEST(OfflineUpdate, PostgresRunsMultiStatementBatchesWithASqlServerLogin)
{
    if (expected::windows)
        GTEST_SKIP() << "PostgreSQL runs on the Linux side: a test under Wine cannot start it";
    PostgresServer& server = postgres();
    ASSERT_TRUE(server.running()) << server.failure().toStdString();
    const QString db = server.createDatabase();
    // psql creates the table, so it is handed over to velor for that role to read and write. It
    // starts empty here, without the row the SQLite sandbox adds.
    server.psql(db, "CREATE TABLE Rede (BuscaC VARCHAR(20), Tipo VARCHAR(40)); "
                    "ALTER TABLE Rede OWNER TO velor");

    DatabaseSandbox box("PostgreSQL Unicode", QString("Port=%1;").arg(server.port()));
    box.writePrincipal(PrincipalXml{1, db, PostgresServer::user, PostgresServer::password, 1,
                                    QString(), "127.0.0.1"});
    box.dir.write("src/ListaPaths2020.txt", (produtos + "\r\n").toUtf8());
    // Three batches hold several statements each, with a rule before the last that returns no row
    // and so skips nothing. Prices 2.5 and 4.0 are doubled to 5.0 and 8.0. The last batch deletes
    // Id 2 and then fails on a missing table, so Id 2 must still be there at the end.
    box.dir.write("src/" + produtos, "CREATE TABLE Produtos (Id INT, Preco NUMERIC);\r\n"
                                     "INSERT INTO Produtos VALUES (1, 2.5);\r\n"
                                     "INSERT INTO Produtos VALUES (2, 4.0)\r\n"
                                     "GO\r\n"
                                     "UPDATE\r\n"
                                     "  Produtos\r\n"
                                     "SET Preco = Preco * 2;\r\n"
                                     "UPDATE Produtos SET Preco = 0 WHERE Id = 99\r\n"
                                     "GO\r\n"
                                     "-- Regra: nunca pula\r\n"
                                     "SELECT 1 WHERE 1 = 0\r\n"
                                     "GO\r\n"
                                     "DELETE FROM Produtos WHERE Id = 2; DROP TABLE Nada\r\n");
    box.view.folderAnswers.push_back(box.dir.file("src"));
    const Outcome outcome =
        frame::run(box.view, [&] { return run::updateOffline(box.fields, box.view, box.session); });

    EXPECT_EQ(outcome, Outcome::SomethingFailed);
    EXPECT_EQ(box.view.messages, QStringList{});
    // With one script, index 13 is its "Aplicando" line. For the batches that succeed the log
    // shows just their beginning, and the failing batch appears only in its failure lines.
    EXPECT_EQ(box.view.log.mid(13),
              (QStringList{
                  "Aplicando " + produtos,
                  "CREATE TABLE Produtos (Id INT, Preco NUMERIC);",
                  "UPDATE Produtos",
                  "Falha #001: DELETE FROM Produtos WHERE Id = 2; DROP TABLE Nada",
                  " ",
                  "Falhas apresentadas na Atualização do Banco de Dados:",
                  "Falha #001: DELETE FROM Produtos WHERE Id = 2; DROP TABLE Nada",
                  "",
              }));
    // The failing batch ran as one transaction on this server: its DELETE was undone.
    EXPECT_EQ(
        server.psql(db, "SELECT string_agg(Id || '=' || Preco, ',' ORDER BY Id) FROM Produtos"),
        "1=5.0,2=8.0");
    // The script is recorded despite its failed batch, and it is the one row because Rede started
    // empty.
    EXPECT_EQ(server.psql(db, "SELECT string_agg(BuscaC || ':' || Tipo, ',') FROM Rede"),
              "Path:2024-02_20");
}

// Runs the same operation through cli::run inside the test process, with strings in place of the
// console. The log goes to standard output and the timing summary to standard error.
TEST(OfflineUpdate, RunsFromTheCommandLine)
{
    TempDir dir;
    const QString database = makeSqliteDatabase(dir);
    dir.write("CentralVELOR.ini", "[ConexaoODBC]\r\nDriver=SQLite3\r\n");
    dir.write("App/Principal.xml", PrincipalXml{0, database}.bytes());
    dir.write("src/ListaPaths2020.txt", (produtos + "\r\n").toUtf8());
    dir.write("src/" + produtos, "CREATE TABLE Produtos (Id INTEGER)\r\n");

    QString in, out, err;
    QTextStream inStream(&in), outStream(&out), errStream(&err);
    const int status =
        cli::run({"--pasta-principal", dir.file("VELOR"), "--nomeada", "--pasta-inicio",
                  dir.file("App"), "banco-offline", dir.file("src")},
                 dir.path(), {inStream, outStream, errStream});
    EXPECT_EQ(status, 0) << err.toStdString();
    EXPECT_TRUE(out.endsWith("Aplicando " + produtos +
                             "\nCREATE TABLE Produtos (Id INTEGER)\n \nBanco de Dados "
                             "Atualizado com Sucesso.\n"))
        << out.toStdString();
    // stderr: the summary of the slowest scripts, here the only one.
    EXPECT_TRUE(err.startsWith("Scripts mais demorados:\n  ")) << err.toStdString();
    // The elapsed time varies, so just the text around it is compared. Two line breaks mean the
    // heading and a single script.
    EXPECT_TRUE(err.endsWith(" s  " + produtos + " (0 lote(s) com falha)\n")) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 2) << err.toStdString();
}

TEST(OfflineUpdate, ListShapes)
{
    // The "-b" lies beyond the ten characters of the key, so both names give 2024-02_20.
    const QString sameKey = prefix + "2024-02_20-b.sql"; // same key as produtos
    struct Case
    {
        const char* name;
        QStringList entries;
        Outcome outcome;
        QStringList tail; // the last StatusLog lines
        QStringList messages;
        // Includes the row the sandbox adds: 1 when nothing is applied, and 1 + 2 = 3 for two
        // scripts sharing a key. Both are applied, so the first one's new record does not hide the
        // second. A value of -1 means there is no table to count.
        int pathRows; // register rows for scripts afterwards
    } cases[] = {
        {"an empty list",
         {},
         Outcome::Success,
         {"Lendo Lista de Paths...", " ", "Banco de Dados Atualizado com Sucesso."},
         {},
         1},
        {"two entries with the same key",
         {produtos, sameKey},
         Outcome::Success,
         {"Aplicando " + sameKey, "INSERT INTO Produtos VALUES (2)", " ",
          "Banco de Dados Atualizado com Sucesso."},
         {},
         3},
        {"no register table: the lookup's error ends the operation",
         {"DROP-REDE", produtos},
         Outcome::EndedEarly,
         {"Lendo Lista de Paths..."},
         {"Erro: [SQLite]no such table: Rede"},
         -1},
    };
    for (const Case& c : cases) {
        OfflineSandbox box;
        QStringList entries = c.entries;
        // "DROP-REDE" is an instruction to this loop, not a script: it is taken out of the entries
        // before the list is written.
        if (entries.removeAll("DROP-REDE") > 0)
            openSqlite(box.database)->execute("DROP TABLE Rede");
        box.list(entries);
        // list() would leave a line break in the file; this replaces it with one of zero bytes.
        if (entries.isEmpty())
            box.dir.write("pendrive/ListaPaths2020.txt", "");
        box.dir.write("pendrive/" + produtos, "CREATE TABLE Produtos (Id INTEGER)\r\n");
        // Needs the table from produtos, so the case also depends on the scripts being applied in
        // list order.
        box.dir.write("pendrive/" + sameKey, "INSERT INTO Produtos VALUES (2)\r\n");

        EXPECT_EQ(box.run(), c.outcome) << c.name;
        EXPECT_EQ(box.view.log.mid(box.view.log.size() - c.tail.size()), c.tail) << c.name;
        EXPECT_EQ(box.view.messages.size(), c.messages.size()) << c.name;
        // The smaller size keeps the loop within both lists when the count check above has failed.
        // Just the start is compared, as more text may follow the database's error.
        for (qsizetype i = 0; i < std::min(box.view.messages.size(), c.messages.size()); ++i)
            EXPECT_TRUE(box.view.messages[i].startsWith(c.messages[i])) << c.name;
        // returnsRow tells only whether a row came back, so the count is tested inside the query.
        // The number is passed as text, and SQLite would not find it equal to COUNT(*) without the
        // CAST.
        if (c.pathRows >= 0) {
            EXPECT_TRUE(
                openSqlite(box.database)
                    ->returnsRow("SELECT COUNT(*) FROM Rede WHERE BuscaC = 'Path' GROUP BY BuscaC "
                                 "HAVING COUNT(*) = CAST(? AS INTEGER)",
                                 {QString::number(c.pathRows)}))
                << c.name;
        }
    }
}

TEST(OfflineUpdate, BlankBatchesRunWithoutReachingTheDriver)
{
    // As editors leave scripts: a blank line after the last GO, blank lines between two GOs.
    OfflineSandbox box;
    box.list({produtos});
    // The GO lines split this into five pieces, three of them just blanks, tabs or line breaks.
    // Those three must add neither a log line nor a failure.
    box.dir.write("pendrive/" + produtos, "CREATE TABLE Produtos (Id INTEGER)\r\n"
                                          "GO\r\n"
                                          "\r\n"
                                          "GO\r\n"
                                          "INSERT INTO Produtos VALUES (1)\r\n"
                                          "GO\r\n"
                                          "  \t\r\n"
                                          "\r\n"
                                          "GO\r\n"
                                          "\r\n");

    EXPECT_EQ(box.run(), Outcome::Success);
    EXPECT_EQ(box.view.log.mid(12),
              (QStringList{" ", "Aplicando " + produtos, "CREATE TABLE Produtos (Id INTEGER)",
                           "INSERT INTO Produtos VALUES (1)", " ",
                           "Banco de Dados Atualizado com Sucesso."}));
    EXPECT_EQ(box.view.messages, QStringList{});
    EXPECT_EQ(registered(box.database), (QStringList{"2024-01_10", "2024-02_20"}));
    EXPECT_TRUE(openSqlite(box.database)->returnsRow("SELECT 1 FROM Produtos WHERE Id = 1"));
}

TEST(OfflineUpdate, TheDownloadsFolderItselfAsTheSource)
{
    // Chosen as it is, or reached through a link or a path with "..": the files there are
    // the source's own, so none is deleted or copied onto itself.
    struct Case
    {
        const char* name;
        // A function because the path depends on the sandbox, which is created afresh for each
        // case.
        std::function<QString(OfflineSandbox&)> source;
    } cases[] = {
        {"the folder itself", [](OfflineSandbox& box) { return box.downloads(); }},
        {"with a final separator", [](OfflineSandbox& box) { return box.downloads() + "/"; }},
        {"through a link", // where links can be made
         [](OfflineSandbox& box) {
             const QString link = box.dir.file("atalho");
             // Where a link cannot be made, the case falls back to the plain folder and repeats
             // the first one.
             return makeLink(box.downloads(), link) ? link : box.downloads();
         }},
        {"through ..",
         [](OfflineSandbox& box) { return box.fields.mainFolder + "/../VELOR/Downloads"; }},
    };
    for (const Case& c : cases) {
        OfflineSandbox box;
        // Written directly because list() writes to the "pendrive" folder, which is not the source
        // here.
        box.dir.write("VELOR/Downloads/ListaPaths2020.txt",
                      (QStringList{recorded, produtos, ignorado}.join("\r\n") + "\r\n").toUtf8());
        // With a separate source, a recorded script's copy in Downloads is removed; here it must
        // stay. Running it would drop the register.
        box.dir.write("VELOR/Downloads/" + recorded, "DROP TABLE Rede\r\n"); // recorded already
        box.dir.write("VELOR/Downloads/" + produtos, produtosScript);
        box.dir.write("VELOR/Downloads/" + ignorado, ignoradoScript);
        const QStringList before = files(box.downloads());
        box.source = c.source(box);

        EXPECT_EQ(box.run(), Outcome::SomethingFailed) << c.name;
        EXPECT_EQ(box.view.messages, QStringList{}) << c.name;
        // Both scripts get their "Baixando" line even though they are already in place.
        EXPECT_EQ(
            box.view.log.mid(8, 6),
            (QStringList{"Efetuando Download da Lista de Paths...", " ", "Lendo Lista de Paths...",
                         "Baixando... " + produtos, "Baixando... " + ignorado, " "}))
            << c.name;
        EXPECT_EQ(box.view.log.filter("Aplicando "),
                  (QStringList{"Aplicando " + produtos, "Aplicando " + ignorado}))
            << c.name;
        EXPECT_EQ(box.view.log.last(), "") << c.name; // after the failure list
        EXPECT_EQ(registered(box.database), (QStringList{"2024-01_10", "2024-02_20", "2024-03_15"}))
            << c.name;
        EXPECT_EQ(files(box.downloads()), before) << c.name;
        // A file copied onto itself could end up empty, so the bytes are compared and not just the
        // name.
        EXPECT_EQ(readAll(box.downloads() + "/" + produtos), produtosScript) << c.name;

        // A second run from the same folder applies nothing.
        box.view = RecordingView();
        EXPECT_EQ(box.run(), Outcome::Success) << c.name;
        EXPECT_EQ(box.view.log.mid(8), (QStringList{"Efetuando Download da Lista de Paths...", " ",
                                                    "Lendo Lista de Paths...", " ",
                                                    "Banco de Dados Atualizado com Sucesso."}))
            << c.name;
        EXPECT_EQ(files(box.downloads()), before) << c.name;
    }

    // A missing list there is reported as for any folder, and nothing is deleted.
    OfflineSandbox box;
    // Without a list the run ends early, and the script already in the folder must survive that.
    box.dir.write("VELOR/Downloads/" + produtos, produtosScript);
    box.source = box.downloads();
    EXPECT_EQ(box.run(), Outcome::EndedEarly);
    EXPECT_EQ(box.view.messages,
              QStringList{"Aviso: Falha ao Carregar o Arquivo: ListaPaths2020.txt\r\rErro: 2 (" +
                          missingList(box.source) + ")"});
    EXPECT_EQ(files(box.downloads()), QStringList{produtos});
}
