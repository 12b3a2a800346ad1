/*
 * Runs update scripts that fail in different ways and checks how each failure is told and whether
 * the script is registered. The first two tests drive the update through UpdateRun on each
 * database that appDatabases offers; the others call cli::run on a temporary folder and read its
 * output, error text and monthly journal. Two kinds of failure must stay apart. An ordinary batch
 * that fails is reported, the batches after it still run and the script is recorded, with exit
 * status 1 from the command line. A script refused for its content, or one whose rule batch fails,
 * is not recorded, and the failing rule gives status 2.
 */
#include "UpdateRun.h"

#include "cli/CliApp.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

const QString script = scriptPrefix + "2024-06_30.sql";
// The part of the script's name that the register keeps; it must change together with the name
// above.
const QString key = "2024-06_30";

// Table T of ten rows, as the scripts below expect it.
void makeRows(const AppDatabase& db)
{
    // Every row starts with S = 'x', so a single UPDATE or DELETE that gets through changes the
    // count of such rows.
    auto link = db.open();
    link->execute("CREATE TABLE T (Id INTEGER, S VARCHAR(10))");
    for (int id = 1; id <= 10; ++id)
        link->execute("INSERT INTO T VALUES (" + QString::number(id) + ", 'x')");
}

// If the line is missing, indexOf gives -1 and the whole log comes back, so a comparison with the
// expected tail fails instead of passing on an empty list.
QStringList afterList(const RecordingView& view)
{
    return view.log.mid(view.log.indexOf("Lendo Lista de Paths...") + 1);
}

} // namespace

TEST(ScriptRun, AScriptHoldingANulIsRefusedWholeAndRunsOnceCorrected)
{
    // The driver would end the statement at the NUL: the DELETE would lose its WHERE.
    const QByteArray withNul = QByteArray("UPDATE T SET S = 'antes' WHERE Id = 1\r\n"
                                          "GO\r\n"
                                          "DELETE FROM T") +
                               '\0' + QByteArray(" WHERE Id = 5\r\nGO\r\n");
    // The same two batches with just the NUL taken out, so nothing else can explain the different
    // result.
    const QByteArray corrected = "UPDATE T SET S = 'antes' WHERE Id = 1\r\n"
                                 "GO\r\n"
                                 "DELETE FROM T WHERE Id = 5\r\n"
                                 "GO\r\n";
    for (const bool online : {false, true}) {
        TempDir dir;
        for (const AppDatabase& db : appDatabases(dir)) {
            makeRows(db);
            UpdateRun run(db, online);
            const std::string what = (db.label + " " + run.label()).toStdString();
            run.list({script});
            run.script(script, withNul);

            RecordingView view;
            EXPECT_EQ(run.update(view), Outcome::SomethingFailed) << what;
            // Expected twice: where the script would have run, and again in the closing list of
            // failures.
            const QString refused = "Falha #001: " + script +
                                    ": script recusado (contém um "
                                    "caractere NUL)";
            const QStringList tail = {
                " ",
                "Aplicando " + script,
                refused,
                " ",
                "Falhas apresentadas na Atualização do Banco de Dados:",
                refused,
                "",
            };
            // The first line after the list is left out of the comparison; online it is the
            // script's download line.
            EXPECT_EQ(afterList(view).mid(1), tail) << what;
            EXPECT_EQ(view.failures.filter("NUL").size(), 1) << what;
            EXPECT_TRUE(view.failures.filter("NUL").value(0).contains("linha 3")) << what;
            // HAVING turns the count into a row or no row, which is what holds can test. The
            // UPDATE before the NUL is valid by itself, so ten rows still at 'x' show that the
            // script was refused before its first batch and not at the bad one.
            EXPECT_TRUE(db.holds("SELECT COUNT(*) FROM T WHERE S = 'x' HAVING COUNT(*) = 10"))
                << what << ": no batch of the script ran";
            // Staying out of the register is what lets the corrected script run below; a recorded
            // one would be skipped.
            EXPECT_EQ(db.recorded(key), 0) << what;

            // Corrected at the source, it runs the next time.
            run.script(script, corrected);
            // Same run object and same script name: only the script's content has changed since
            // the refusal.
            RecordingView again;
            EXPECT_EQ(run.update(again), Outcome::Success) << what;
            EXPECT_EQ(again.log.last(), "Banco de Dados Atualizado com Sucesso.") << what;
            // Ten rows less the one with Id 5. Had the DELETE lost its WHERE, none would be left.
            EXPECT_TRUE(db.holds("SELECT COUNT(*) FROM T HAVING COUNT(*) = 9")) << what;
            EXPECT_TRUE(db.holds("SELECT 1 FROM T WHERE Id = 1 AND S = 'antes'")) << what;
            EXPECT_EQ(db.recorded(key), 1) << what;
        }
    }
}

TEST(ScriptRun, ABatchPastTheCommandTimeOutFailsWithItsCauseAndTheScriptIsRecordedOnce)
{
    // A batch each driver cannot finish within a second, and one it finishes well under it.
    const std::map<QString, std::pair<QString, QString>> batches = {
        {"SQLite",
         {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000000) "
          "SELECT max(x) FROM c",
          "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
          "SELECT max(x) FROM c"}},
        {"PostgreSQL", {"SELECT pg_sleep(60)", "SELECT pg_sleep(0.2)"}},
    };
    TempDir dir;
    for (const AppDatabase& db : appDatabases(dir)) {
        const std::string what = db.label.toStdString();
        const auto& [slow, quick] = batches.at(db.label);
        db.open()->execute("CREATE TABLE Marcas (Nome VARCHAR(20))");
        UpdateRun run(db, false);
        // One second is the limit for a batch, not for the script: the slow batch uses it up, and
        // the quick one after it must still succeed.
        run.setting("TempoComando", "1");
        run.list({script});
        // Four batches, of which only the second may fail; 'depois' comes last to show that the
        // run got past it.
        run.script(script, ("INSERT INTO Marcas VALUES ('antes')\r\nGO\r\n" + slow + "\r\nGO\r\n" +
                            quick + "\r\nGO\r\nINSERT INTO Marcas VALUES ('depois')\r\nGO\r\n")
                               .toUtf8());

        RecordingView view;
        EXPECT_EQ(run.update(view), Outcome::SomethingFailed) << what;
        EXPECT_EQ(view.log.filter("Falha #").size(), 2) << what; // its line and the report's
        EXPECT_TRUE(view.log.contains("Falha #001: " + slow)) << what;
        // Exactly one failure also proves that the quick batch was not cut off. It is an ASSERT
        // because the next lines index the list.
        ASSERT_EQ(view.failures.size(), 1) << what;
        EXPECT_TRUE(view.failures[0].contains("tempo esgotado após 1 s"))
            << what << ": " << view.failures[0].toStdString();
        EXPECT_TRUE(view.failures[0].contains("TempoComando")) << what;
        // The batches after it ran; the script is recorded once, as with any failing batch.
        EXPECT_TRUE(db.holds("SELECT 1 FROM Marcas WHERE Nome = 'depois'")) << what;
        EXPECT_EQ(db.recorded(key), 1) << what;
        // Matches a line such as "1,034 s, 1 lote(s) com falha": a decimal comma, three decimals
        // and the one batch that timed out.
        EXPECT_EQ(view.details
                      .filter(QRegularExpression("^" + script +
                                                 ": aplicado em \\d+,\\d{3} s, 1 "
                                                 "lote\\(s\\) com falha$"))
                      .size(),
                  1)
            << what << ": " << view.details.join(" | ").toStdString();
    }
}

TEST(ScriptRun, TheCommandLineNamesTheSlowestScriptsAndTheJournalEachScriptsDuration)
{
    TempDir dir;
    const QString database = makeSqliteDatabase(dir);
    // The ini goes in the folder handed to cli::run as its base, Principal.xml in the one given by
    // --pasta-inicio, and src is the folder the offline update reads.
    dir.write("CentralVELOR.ini", "[ConexaoODBC]\r\nDriver=SQLite3\r\n");
    dir.write("App/Principal.xml", PrincipalXml{0, database}.bytes());
    QStringList entries;
    for (int day = 1; day <= 4; ++day) {
        // Pads the day to two digits: 1 gives "2024-05_01.sql".
        const QString entry = scriptPrefix + QString("2024-05_%1.sql").arg(day, 2, 10, QChar('0'));
        entries << entry;
        // The table has the day in its name so that the four scripts do not collide. The INSERT
        // goes to a table that does not exist, which gives each script exactly one failed batch;
        // it has no GO after it and still counts as a batch.
        dir.write("src/" + entry, QString("CREATE TABLE T%1 (Id INTEGER)\r\nGO\r\n"
                                          "INSERT INTO Nada VALUES (1)\r\n")
                                      .arg(day)
                                      .toUtf8());
    }
    dir.write("src/ListaPaths2020.txt", entries.join("\r\n").toUtf8());

    QString in, out, err;
    QTextStream inStream(&in), outStream(&out), errStream(&err);
    const int status =
        cli::run({"--pasta-principal", dir.file("VELOR"), "--nomeada", "--pasta-inicio",
                  dir.file("App"), "banco-offline", dir.file("src")},
                 dir.path(), {inStream, outStream, errStream});
    // Status 1 although each script was applied: a failed batch is enough.
    EXPECT_EQ(status, 1) << err.toStdString();
    EXPECT_FALSE(out.contains("demorados")) << "the StatusLog stays as the window shows it";

    // Three of the four, the slowest first, each with its time and failed batches.
    const QStringList lines = err.split('\n');
    const qsizetype at = lines.indexOf("Scripts mais demorados:");
    ASSERT_GE(at, 0) << err.toStdString();
    // Captures seconds, milliseconds and name. "  1,034 s" is read below as 1 * 1000 + 34 = 1034
    // ms.
    const QRegularExpression shape("^  (\\d+),(\\d{3}) s  (\\S+) \\(1 lote\\(s\\) com falha\\)$");
    // Starts at the largest value so that the first line always passes. The comparison allows
    // equal times, which short scripts can easily have.
    qint64 previous = std::numeric_limits<qint64>::max();
    QStringList named;
    // value gives an empty string past the end, so a list that is too short fails on the pattern
    // instead of indexing out of range.
    for (qsizetype i = at + 1; i <= at + 3; ++i) {
        const QRegularExpressionMatch match = shape.match(lines.value(i));
        ASSERT_TRUE(match.hasMatch()) << lines.value(i).toStdString();
        const qint64 ms = match.captured(1).toLongLong() * 1000 + match.captured(2).toLongLong();
        EXPECT_LE(ms, previous);
        previous = ms;
        named << match.captured(3);
    }
    // A set drops duplicates: three names must remain, so no script is listed twice.
    EXPECT_EQ(QSet<QString>(named.begin(), named.end()).size(), 3);
    for (const QString& name : named)
        EXPECT_TRUE(entries.contains(name)) << name.toStdString();
    // The journal's path follows at once, which proves that the fourth script was left out.
    EXPECT_TRUE(lines.value(at + 4).startsWith("Diário: ")) << err.toStdString();

    const QString journal = QString::fromUtf8(readAll(
        dir.file("VELOR/Logs/CentralVELOR-" + QDate::currentDate().toString("yyyy-MM") + ".log")));
    // The journal has all four scripts, including the one the short list omits.
    for (const QString& entry : entries)
        EXPECT_TRUE(journal.contains("Detalhe: " + entry + ": aplicado em "))
            << entry.toStdString();
}

// A rule batch that fails ends the operation there with its script unrecorded: one Portuguese
// line names the script and why, in the log, the CLI's error and the journal.
TEST(ScriptRun, AFailingRuleBatchIsNamedWithItsCauseOnOneLine)
{
    TempDir base;
    for (const AppDatabase& db : appDatabases(base)) {
        // Far beyond the limit of one second set below, so the rule ends by time-out and not by
        // finishing.
        const QString slow =
            db.label == "PostgreSQL"
                ? "SELECT pg_sleep(60)"
                : "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                  "100000000) SELECT max(x) FROM c";
        const struct
        {
            const char* name;
            QString entry;
            QString rule;
            // Empty where the text comes from the database and differs between them; the search
            // then asks only for the fixed start of the line.
            QString cause; // the start of what follows "falhou: "
        } cases[] = {
            {"time-out", scriptPrefix + "2024-10_01.sql", slow,
             "tempo esgotado após 1 s (TempoComando). O script não foi "
             "registrado."},
            {"SQL error", scriptPrefix + "2024-10_02.sql", "SELECT Nome FROM Inexistente", ""},
        };
        db.open()->execute("CREATE TABLE Marcas (Nome VARCHAR(20))");
        for (const auto& c : cases) {
            const std::string what = db.label.toStdString() + " " + c.name;
            // Both cases share one database, so a row left by the first would satisfy the checks
            // of the second.
            db.open()->execute("DELETE FROM Marcas");
            TempDir dir;
            db.configure(dir.file("CentralVELOR.ini"));
            // Added to the ini that configure has just set up for this database, so it has to come
            // after that call.
            IniFile(dir.file("CentralVELOR.ini")).write("ConexaoODBC", "TempoComando", "1");
            dir.write("App/Principal.xml", db.principal);
            dir.write("src/ListaPaths2020.txt", (c.entry + "\r\n").toUtf8());
            // The "-- Regra:" line at the head of the second batch is what makes it a rule. The
            // same slow statement without it, as in the time-out test above, fails as an ordinary
            // batch and lets the rest of the script run.
            dir.write("src/" + c.entry,
                      ("INSERT INTO Marcas VALUES ('antes')\r\nGO\r\n"
                       "-- Regra: pula quando ja aplicado\r\n" +
                       c.rule + "\r\nGO\r\nINSERT INTO Marcas VALUES ('depois')\r\n")
                          .toUtf8());
            QDir().mkpath(dir.file("VELOR"));

            QString in, out, err;
            QTextStream inStream(&in), outStream(&out), errStream(&err);
            const int status =
                cli::run({"--pasta-principal", dir.file("VELOR"), "--nomeada", "--pasta-inicio",
                          dir.file("App"), "banco-offline", dir.file("src")},
                         dir.path(), {inStream, outStream, errStream});
            // Status 2 is for an operation that ended early, as against 1 for a run that finished
            // with failed batches.
            EXPECT_EQ(status, 2) << what << err.toStdString();
            const QString said = "A regra do script " + c.entry + " falhou: " + c.cause;
            const QStringList lines = out.split('\n');
            // The line found here is then looked for word for word in the error output and the
            // journal, so the three cannot drift apart.
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const QString& l) { return l.startsWith(said); });
            ASSERT_NE(line, lines.end()) << what << "\n" << out.toStdString();
            EXPECT_TRUE(line->endsWith(". O script não foi registrado.")) << line->toStdString();
            EXPECT_TRUE(err.contains("Erro: " + *line + "\n")) << what << err.toStdString();
            const QString journal = QString::fromUtf8(readAll(dir.file(
                "VELOR/Logs/CentralVELOR-" + QDate::currentDate().toString("yyyy-MM") + ".log")));
            EXPECT_TRUE(journal.contains(*line)) << what;
            EXPECT_FALSE(out.contains("Banco de Dados Atualizado com Sucesso.")) << what;
            // The batch before the rule stays in effect; nothing after it ran; not recorded.
            EXPECT_TRUE(db.holds("SELECT 1 FROM Marcas WHERE Nome = 'antes'")) << what;
            EXPECT_FALSE(db.holds("SELECT 1 FROM Marcas WHERE Nome = 'depois'")) << what;
            // Cuts the register key out of the file name: the prefix takes 23 characters and the
            // key the next 10, so "2024-10_01" remains. The numbers must follow any change to the
            // prefix or the date format.
            EXPECT_EQ(db.recorded(c.entry.mid(23, 10)), 0) << what;
        }
    }
}

// A generated statement of 3 MB on one line that fails: the log (the CLI's stdout), its error
// output and the journal quote it cut to a few hundred characters with its length.
TEST(ScriptRun, AHugeStatementIsQuotedCutWithItsLength)
{
    TempDir dir;
    const QString database = makeSqliteDatabase(dir);
    dir.write("CentralVELOR.ini", "[ConexaoODBC]\r\nDriver=SQLite3\r\n");
    dir.write("App/Principal.xml", PrincipalXml{0, database}.bytes());
    dir.write("src/ListaPaths2020.txt", (script + "\r\n").toUtf8());
    QString values;
    // 3 << 20 is 3145728 characters, reached with rows such as (0,'Item 0'), and (1,'Item 1'),.
    for (int i = 0; values.size() < (3 << 20); ++i)
        values += QString("(%1,'Item %1'),").arg(i);
    // Drops the comma after the last row. The statement is then well formed and fails only because
    // its table does not exist.
    values.chop(1);
    const QString statement = "INSERT INTO Inexistente (Id, Nome) VALUES " + values;
    dir.write("src/" + script, statement.toUtf8() + "\r\n");
    QDir().mkpath(dir.file("VELOR"));

    QString in, out, err;
    QTextStream inStream(&in), outStream(&out), errStream(&err);
    const int status =
        cli::run({"--pasta-principal", dir.file("VELOR"), "--nomeada", "--pasta-inicio",
                  dir.file("App"), "banco-offline", dir.file("src")},
                 dir.path(), {inStream, outStream, errStream});
    EXPECT_EQ(status, 1) << err.left(2000).toStdString();
    // The first 400 characters, then how many were left out, with Brazilian digit grouping: a
    // statement of 3145800 characters would end in "… (+3.145.400 caracteres)".
    const QString cut =
        statement.left(400) + "… (+" +
        QLocale(QLocale::Portuguese, QLocale::Brazil).toString(statement.size() - 400) +
        " caracteres)";
    // The line breaks on both sides make this a match of the whole line, so nothing of the
    // statement may follow the cut text.
    EXPECT_TRUE(out.contains("\n" + cut + "\n")) << out.left(2000).toStdString();
    EXPECT_TRUE(out.contains("\nFalha #001: " + cut + "\n")) << out.left(2000).toStdString();
    // Room for several cut quotes and the usual lines, yet far below 3 MB: one place that quotes
    // the statement whole breaks the limit. The journal's limit below works the same way.
    EXPECT_LT(out.size(), 8000);
    EXPECT_LT(err.size(), 8000);
    const QString journal = QString::fromUtf8(readAll(
        dir.file("VELOR/Logs/CentralVELOR-" + QDate::currentDate().toString("yyyy-MM") + ".log")));
    EXPECT_TRUE(journal.contains(cut));
    EXPECT_LT(journal.size(), 64000);
}
