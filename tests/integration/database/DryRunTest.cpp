/*
 * Checks that a dry run of the database update leaves no trace and foretells what the real run
 * does, in the offline and the online form. UpdateRun holds the list and the scripts; simulate and
 * update work on the same set-up, each logging to its own view. The tests then compare the logs
 * with the Marcas table, which the scripts write to, and with the Rede register of applied
 * scripts. Where both are run, the simulation goes first, because the real run changes the
 * register. The last test takes the same path through cli::run.
 */
#include "UpdateRun.h"

#include "cli/CliApp.h"

#include <QDate>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// The register key is the part between the prefix and ".sql": this script is recorded as
// 2024-01_10.
const QString antigo = scriptPrefix + "2024-01_10.sql"; // in the register
const QString regra = scriptPrefix + "2024-02_20.sql";
const QString simples = scriptPrefix + "2024-03_15.sql";
const QString ausente = scriptPrefix + "2024-04_01.sql"; // listed, not at the source
const QString comNul = scriptPrefix + "2024-05_05.sql";
const QString fora = "../" + scriptPrefix + "2024-06_06.sql";

// Four pieces between the GO lines, but the plan counts "2 lotes". The first is the rule, shown
// separately, and the empty one does not count, which leaves the INSERT and the UPDATE. Nothing
// here inserts 'nunca', so the rule's SELECT finds no row and the script is not skipped.
const QByteArray regraScript = "-- Regra: pula quando ja marcado\r\n"
                               "SELECT 1 FROM Marcas WHERE Nome = 'nunca'\r\n"
                               "GO\r\n"
                               "INSERT INTO Marcas VALUES ('regra')\r\n"
                               "GO\r\n"
                               "\r\n"
                               "GO\r\n"
                               "UPDATE Marcas SET Nome = 'regra2' WHERE Nome = 'regra'\r\n"
                               "GO\r\n";
const QByteArray simplesScript = "INSERT INTO Marcas VALUES ('simples')\r\n";

// Works on the database itself, so a caller may ignore the returned copy. It can run once per
// database, since a second CREATE TABLE would fail.
AppDatabase prepared(const AppDatabase& db)
{
    db.open()->execute("CREATE TABLE Marcas (Nome VARCHAR(20))");
    db.open()->execute("INSERT INTO Rede (BuscaC, Tipo) VALUES ('Path', '2024-01_10')");
    return db;
}

// The entries of the dry run's lines that begin with word.
QStringList planned(const QStringList& log, const QString& word)
{
    QStringList entries;
    // The action fills a column of 12 characters, and details follow the name after " (". From
    // "aplicar     X.sql (1 lote)" this takes X.sql. Because the word must start the line,
    // "aplicar " does not pick up "não aplicar " lines.
    for (const QString& line : log)
        if (line.startsWith(word))
            entries << line.mid(12).section(" (", 0, 0);
    return entries;
}

} // namespace

TEST(DryRun, TellsWhatTheRealRunThenDoesAndWritesNothing)
{
    for (const bool online : {false, true}) {
        TempDir dir;
        for (const AppDatabase& db : appDatabases(dir)) {
            prepared(db);
            UpdateRun run(db, online);
            const std::string what = (db.label + " " + run.label()).toStdString();
            run.list({antigo, regra, simples});
            run.script(regra, regraScript);
            run.script(simples, simplesScript);
            // Taken after the list and scripts are in place, so any later difference comes from
            // the run.
            const QStringList before = run.tree();

            RecordingView view;
            EXPECT_EQ(run.simulate(view), Outcome::Success) << what;
            EXPECT_TRUE(
                view.log.contains("Simulação: nenhum script será executado e nada será gravado."))
                << what;
            const QStringList plan = {
                "já aplicado " + antigo,
                "aplicar     " + regra + " (2 lotes; regra: -- Regra: pula quando ja marcado)",
                "aplicar     " + simples + " (1 lote)",
                " ",
                "Simulação: 2 a aplicar, 1 já aplicado(s), 0 ausente(s), 0 recusado(s).",
            };
            // Only the end of the log is compared, as other lines come before the plan.
            EXPECT_EQ(view.log.mid(view.log.size() - plan.size()), plan) << what;
            EXPECT_EQ(view.messages, QStringList{}) << what;
            EXPECT_EQ(view.failures, QStringList{}) << what;
            // Nothing written: no file, no register row, no script run.
            EXPECT_EQ(run.tree(), before) << what;
            // HAVING turns the count into a yes or no: the query returns a row only while Marcas
            // is empty.
            EXPECT_TRUE(db.holds("SELECT COUNT(*) FROM Marcas HAVING COUNT(*) = 0")) << what;
            EXPECT_EQ(db.recorded("2024-01_10"), 1) << what;
            EXPECT_EQ(db.recorded("2024-03_15"), 0) << what;

            // The real run applies exactly what the dry run said it would.
            RecordingView real;
            EXPECT_EQ(run.update(real), Outcome::Success) << what;
            QStringList applied;
            // "Aplicando " is 10 characters long, so mid(10) leaves the script name, in the order
            // applied.
            for (const QString& line : real.log)
                if (line.startsWith("Aplicando "))
                    applied << line.mid(10);
            EXPECT_EQ(applied, planned(view.log, "aplicar ")) << what;
            EXPECT_TRUE(db.holds("SELECT 1 FROM Marcas WHERE Nome = 'simples'")) << what;

            // A second dry run reads the register the real run has just filled, so all three
            // scripts now count as applied.
            RecordingView after;
            EXPECT_EQ(run.simulate(after), Outcome::Success) << what;
            EXPECT_EQ(planned(after.log, "já aplicado "), (QStringList{antigo, regra, simples}))
                << what;
        }
    }
}

TEST(DryRun, AScriptMissingOrRefusedAtTheSourceMakesItFail)
{
    for (const bool online : {false, true}) {
        TempDir dir;
        const AppDatabase db = prepared(appDatabases(dir).front());
        UpdateRun run(db, online);
        const std::string what = run.label().toStdString();
        // Offline, the missing script stops the real run before anything is applied: it is
        // listed last here so that the refusals before it are planned in both forms.
        run.list({regra, fora, comNul, ausente});
        run.script(regra, regraScript);
        // The NUL is added as a separate char because a C string literal would be cut short at it.
        // It follows the INSERT and GO lines, hence "linha 3" in the refusal.
        run.script(comNul,
                   QByteArray("INSERT INTO Marcas VALUES ('a')\r\nGO\r\nDELETE FROM Marcas") +
                       '\0' + " WHERE Nome = 'b'\r\n");
        const QStringList before = run.tree();

        RecordingView view;
        // Online, the missing script is one failure among others. Offline it ends the run early,
        // so regra, though it could be applied, is planned as "não aplicar".
        EXPECT_EQ(run.simulate(view), online ? Outcome::SomethingFailed : Outcome::EndedEarly)
            << what;
        EXPECT_EQ(planned(view.log, "ausente "), QStringList{ausente}) << what;
        EXPECT_EQ(planned(view.log, online ? "aplicar " : "não aplicar "), QStringList{regra})
            << what;
        EXPECT_TRUE(view.log.contains("recusado    " + fora + " (nome fora da pasta Downloads)"))
            << what;
        EXPECT_TRUE(
            view.log.contains("recusado    " + comNul + " (contém um caractere NUL na linha 3)"))
            << what;
        // The two refusals are fora, whose name leaves the Downloads folder, and comNul. Only the
        // count of scripts to apply differs between the forms.
        EXPECT_EQ(view.log.last(), online ? "Simulação: 1 a aplicar, 0 já aplicado(s), 1 "
                                            "ausente(s), 2 recusado(s)."
                                          : "Simulação: 0 a aplicar, 0 já aplicado(s), 1 "
                                            "ausente(s), 2 recusado(s).")
            << what;
        EXPECT_EQ(view.messages, QStringList{}) << what;
        EXPECT_EQ(run.tree(), before) << what;
        EXPECT_TRUE(db.holds("SELECT COUNT(*) FROM Marcas HAVING COUNT(*) = 0")) << what;
    }
}

// Each list shape run both ways: what the plan says of every script is what the real run then
// does with it, and the two end with the same status.
TEST(DryRun, AgreesWithTheRealRunScriptByScript)
{
    const QString pipe = scriptPrefix + "2024-08_0|.sql";
    const QString question = scriptPrefix + "2024-08_0?.sql";
    // Each shape runs in both forms with a fresh folder and database. In "listed twice", simples
    // must be planned for application only once, since the list built from the register below
    // holds each name once.
    const struct
    {
        const char* name;
        QStringList list;
    } shapes[] = {
        {"all there", {antigo, regra, simples}},
        {"missing in the middle", {simples, ausente, regra}},
        {"missing first", {ausente, simples}},
        {"listed twice", {simples, regra, simples}},
        {"names Windows refuses", {pipe, "CON", "aux.sql", question, simples}},
        {"a NUL", {comNul, simples}},
    };
    for (const bool online : {false, true}) {
        for (const auto& shape : shapes) {
            TempDir dir;
            const AppDatabase db = prepared(appDatabases(dir).front());
            UpdateRun run(db, online);
            const std::string what = run.label().toStdString() + ": " + shape.name;
            run.list(shape.list);
            // The same three scripts are supplied for every shape, listed or not. ausente never
            // gets one, which is what makes it missing.
            run.script(regra, regraScript);
            run.script(simples, simplesScript);
            run.script(comNul, QByteArray("INSERT INTO Marcas VALUES ('n')") + '\0' + "\r\n");

            RecordingView plan;
            const Outcome expected = run.simulate(plan);
            RecordingView real;
            const Outcome done = run.update(real);
            EXPECT_EQ(expected, done) << what << "\n"
                                      << plan.log.join("\n").toStdString() << "\n"
                                      << real.log.join("\n").toStdString();
            // What the real run did is what the register now holds that it did not before.
            QStringList applied;
            // mid(23, 10) cuts the register key out of the name and relies on a prefix of 23
            // characters. For shorter names such as "CON" it is empty and matches no row. antigo
            // is left out because it was registered before the run.
            for (const QString& entry : shape.list)
                if (entry != antigo && !applied.contains(entry) &&
                    db.recorded(entry.mid(23, 10)) > 0)
                    applied << entry;
            EXPECT_EQ(applied, planned(plan.log, "aplicar ")) << what << "\n"
                                                              << plan.log.join("\n").toStdString();
            // A run that counted a failure never ends with the success line.
            EXPECT_EQ(real.log.contains("Banco de Dados Atualizado com Sucesso."),
                      done == Outcome::Success)
                << what;
        }
    }
}

TEST(DryRun, FromTheCommandLineWithItsJournal)
{
    TempDir dir;
    const AppDatabase db = prepared(appDatabases(dir).front());
    db.configure(dir.file("CentralVELOR.ini"));
    dir.write("App/Principal.xml", db.principal);
    // antigo is listed but has no file in src. The register already holds it, so the plan says "já
    // aplicado" and the exit code stays 0.
    dir.write("src/ListaPaths2020.txt", (antigo + "\r\n" + simples + "\r\n").toUtf8());
    dir.write("src/" + simples, simplesScript);
    QDir().mkpath(dir.file("VELOR")); // the journal goes under an existing main folder

    // Each call gets an empty input and its own streams over the caller's strings, so nothing can
    // be answered interactively.
    const auto cli = [&](const QStringList& arguments, QString& out, QString& err) {
        QString in;
        QTextStream inStream(&in), outStream(&out), errStream(&err);
        return cli::run(QStringList{"--pasta-principal", dir.file("VELOR"), "--nomeada",
                                    "--pasta-inicio", dir.file("App")} +
                            arguments,
                        dir.path(), {inStream, outStream, errStream});
    };
    QString out, err;
    EXPECT_EQ(cli({"banco-offline", dir.file("src"), "--simular"}, out, err), 0)
        << err.toStdString();
    EXPECT_TRUE(
        out.contains("\njá aplicado " + antigo + "\naplicar     " + simples + " (1 lote)\n"))
        << out.toStdString();
    EXPECT_EQ(err, "");
    EXPECT_FALSE(QFileInfo::exists(dir.file("VELOR/Downloads")));
    EXPECT_TRUE(db.holds("SELECT COUNT(*) FROM Marcas HAVING COUNT(*) = 0"));
    // The journal is the one thing this dry run does write. Its name carries the year and month,
    // so the path is built from the current date.
    const QString journal = QString::fromUtf8(readAll(
        dir.file("VELOR/Logs/CentralVELOR-" + QDate::currentDate().toString("yyyy-MM") + ".log")));
    EXPECT_TRUE(journal.contains("off-Line (simulação)")) << journal.toStdString();

    // Only the database updates have a dry run.
    QString out2, err2;
    // A separate pair of strings keeps the first call's output out of this check. The command must
    // be refused with exit code 64 and an error that names the option.
    EXPECT_EQ(cli({"atualizar", "--simular"}, out2, err2), 64);
    EXPECT_TRUE(err2.contains("--simular")) << err2.toStdString();
}
