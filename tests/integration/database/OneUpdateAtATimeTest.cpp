// Several PCs of an office on one database, and updates killed or stopped inside a script:
// the real command-line program as separate processes against SQLite and PostgreSQL.
#include "UpdateRun.h"

#include "support/CliProcess.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

const QString primeiro = scriptPrefix + "2024-07_01.sql";
const QString segundo = scriptPrefix + "2024-07_02.sql";

// Three batches that must each take effect once: two inserts and an update that doubles.
const QByteArray primeiroScript = "INSERT INTO Contas VALUES ('a')\r\n"
                                  "GO\r\n"
                                  "UPDATE Precos SET Valor = Valor * 2\r\n"
                                  "GO\r\n"
                                  "INSERT INTO Contas VALUES ('b')\r\n"
                                  "GO\r\n";
const QByteArray segundoScript = "INSERT INTO Contas VALUES ('c')\r\n";

// One office: the database, the scripts folder, and a main folder per PC.
class Office
{
public:
    explicit Office(const AppDatabase& database) : db(database)
    {
        db.open()->execute("CREATE TABLE Contas (Nome VARCHAR(20))");
        db.open()->execute("CREATE TABLE Precos (Valor INTEGER)");
        db.open()->execute("INSERT INTO Precos VALUES (1)");
        db.configure(dir.file("CentralVELOR.ini"));
        IniFile(dir.file("CentralVELOR.ini")).write("ConexaoODBC", "EsperaBloqueio", "120");
        dir.write("App/Principal.xml", db.principal);
        dir.write("src/ListaPaths2020.txt", (primeiro + "\r\n" + segundo + "\r\n").toUtf8());
        dir.write("src/" + primeiro, primeiroScript);
        dir.write("src/" + segundo, segundoScript);
    }

    std::unique_ptr<CliProcess> pc(const QString& name, const QString& pauseAt = {})
    {
        QDir().mkpath(dir.file(name));
        return std::make_unique<CliProcess>(
            dir.path(),
            QStringList{"--pasta-principal", dir.file(name), "--nomeada", "--pasta-inicio",
                        dir.file("App"), "banco-offline", dir.file("src")},
            pauseAt, QStringList{"CV_PONTOS=1"});
    }

    // Each batch took effect once, and each script is recorded once.
    void expectEachOnce(const std::string& what) const
    {
        for (const char* nome : {"a", "b", "c"})
            EXPECT_TRUE(db.holds(QString("SELECT COUNT(*) FROM Contas WHERE Nome = '%1' HAVING "
                                         "COUNT(*) = 1")
                                     .arg(nome)))
                << what << " " << nome;
        EXPECT_TRUE(db.holds("SELECT 1 FROM Precos WHERE Valor = 2")) << what;
        EXPECT_EQ(db.recorded("2024-07_01"), 1) << what;
        EXPECT_EQ(db.recorded("2024-07_02"), 1) << what;
    }

    TempDir dir;
    AppDatabase db;
};

int count(const QString& text, const QString& piece)
{
    return int(text.count(piece));
}

} // namespace

// Two PCs started together: one applies, the other waits for it and finds nothing to do.
TEST(OneUpdateAtATime, TwoPcsStartedTogetherApplyEachScriptOnce)
{
    for (int round = 0; round < 4; ++round) {
        TempDir base;
        for (const AppDatabase& database : appDatabases(base)) {
            const std::string what = database.label.toStdString() + " #" + std::to_string(round);
            Office office(database);
            // A batch that takes a while, so that the two runs meet inside the first script.
            const QByteArray slow =
                database.label == "PostgreSQL"
                    ? "SELECT pg_sleep(0.5)\r\nGO\r\n"
                    : "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                      "400000) SELECT COUNT(*) FROM c\r\nGO\r\n";
            office.dir.write("src/" + primeiro, slow + primeiroScript);
            auto first = office.pc("PC1");
            auto second = office.pc("PC2");
            QString out1, out2;
            EXPECT_EQ(first->finish(&out1), 0) << what << first->errors().toStdString();
            EXPECT_EQ(second->finish(&out2), 0) << what << second->errors().toStdString();
            office.expectEachOnce(what);
            const QString both = out1 + out2;
            EXPECT_EQ(count(both, "Aplicando " + primeiro), 1) << what << both.toStdString();
            EXPECT_EQ(count(both, "Aplicando " + segundo), 1) << what;
            EXPECT_EQ(count(both, "Banco de Dados Atualizado com Sucesso."), 2) << what;
        }
    }
}

// The first PC is killed inside a script while the second waits for it: the second goes on
// after the last batch the first committed, and runs none of them again.
TEST(OneUpdateAtATime, TheWaitingPcContinuesAfterTheKilledOnesLastBatch)
{
    TempDir base;
    for (const AppDatabase& database : appDatabases(base)) {
        const std::string what = database.label.toStdString();
        Office office(database);
        auto first = office.pc("PC1", "lote-gravado:1");
        ASSERT_TRUE(first->paused()) << what << first->errors().toStdString();
        auto second = office.pc("PC2");
        ASSERT_TRUE(second->said("CV_PONTO espera-bloqueio"))
            << what << second->errors().toStdString();
        first->kill();
        QString out;
        EXPECT_EQ(second->finish(&out), 0) << what << second->errors().toStdString();
        EXPECT_TRUE(out.contains("Aguardando o fim de outra atualização deste banco de dados "
                                 "(até 120 s)... .. Concluído\n"))
            << what << out.toStdString();
        EXPECT_TRUE(out.contains("\nContinuando após o lote 1 de 3: os anteriores já foram "
                                 "aplicados por uma atualização interrompida.\n"))
            << what << out.toStdString();
        office.expectEachOnce(what);
    }
}

// Killed at each point of a batch: before its commit the batch is not in effect and runs
// again; after it, the next run goes on from the following one.
TEST(OneUpdateAtATime, AKilledRunIsContinuedWithoutRepeatingABatch)
{
    const struct
    {
        const char* pauseAt;
        const char* continued; // the line of the next run, if any
    } cases[] = {
        {"lote-executado:1", nullptr},
        {"lote-executado:2", "Continuando após o lote 1 de 3"},
        {"lote-gravado:2", "Continuando após o lote 2 de 3"},
        {"lote-gravado:3", "Continuando após o lote 3 de 3"},
    };
    TempDir base;
    for (const AppDatabase& database : appDatabases(base)) {
        for (const auto& c : cases) {
            const std::string what = database.label.toStdString() + " " + c.pauseAt;
            TempDir own;
            // A database of its own per case.
            const AppDatabase fresh =
                database.label == "SQLite" ? appDatabases(own).front() : appDatabases(own).back();
            Office office(fresh);
            {
                auto killed = office.pc("PC1", c.pauseAt);
                ASSERT_TRUE(killed->paused()) << what << killed->errors().toStdString();
                killed->kill();
            }
            auto again = office.pc("PC1");
            QString out;
            EXPECT_EQ(again->finish(&out), 0) << what << again->errors().toStdString();
            if (c.continued)
                EXPECT_TRUE(out.contains(c.continued)) << what << out.toStdString();
            else
                EXPECT_FALSE(out.contains("Continuando")) << what << out.toStdString();
            office.expectEachOnce(what);
            EXPECT_TRUE(fresh.holds("SELECT COUNT(*) FROM CentralVELORProgresso HAVING COUNT(*) "
                                    "= 0"))
                << what;
        }
    }
}

// A batch the server refuses inside a transaction runs on its own; the others as usual.
TEST(OneUpdateAtATime, ABatchRefusedInsideATransactionRunsOnItsOwn)
{
    TempDir base;
    for (const AppDatabase& db : appDatabases(base)) {
        const std::string what = db.label.toStdString();
        db.open()->execute("CREATE TABLE Contas (Nome VARCHAR(20))");
        UpdateRun run(db, false);
        run.list({primeiro});
        run.script(primeiro, "INSERT INTO Contas VALUES ('a')\r\nGO\r\nVACUUM\r\nGO\r\n"
                             "INSERT INTO Contas VALUES ('b')\r\n");
        RecordingView view;
        EXPECT_EQ(run.update(view), Outcome::Success) << what << view.log.join("\n").toStdString();
        EXPECT_TRUE(db.holds("SELECT COUNT(*) FROM Contas HAVING COUNT(*) = 2")) << what;
        // psqlODBC leaves VACUUM out of its transaction itself; SQLite refuses it inside one.
        if (db.label == "SQLite") {
            EXPECT_TRUE(view.details.contains(primeiro + ": lote 2 executado fora de uma transação "
                                                         "(o servidor não o aceita dentro de uma)"))
                << what << view.details.join("\n").toStdString();
        }
    }
}
