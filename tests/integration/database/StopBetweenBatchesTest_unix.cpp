// A stop signal (a scheduler's time limit, Ctrl+C) inside a script of slow batches: the
// command-line program says at once that it heard it, stops after the running batch, and the
// next run goes on from the batch after the last one in effect.
#include "UpdateRun.h"

#include "support/CliProcess.h"

#include <QDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

namespace {

// The key db.recorded() is asked about is what follows the prefix:
// Atualizacao_Banco_Path_2024-09_01.sql gives 2024-09_01.
const QString script = scriptPrefix + "2024-09_01.sql";

// Five batches; the second and fourth take a second or two each.
QByteArray slowScript(const QString& label)
{
    // Any label but PostgreSQL gets a recursive query that counts two million rows, since SQLite
    // has no sleep function in SQL. Either way the batch must run long enough for the signal to
    // arrive while work is still left.
    const QByteArray slow = label == "PostgreSQL"
                                ? "SELECT pg_sleep(1.5)\r\nGO\r\n"
                                : "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM "
                                  "c WHERE x < 2000000) SELECT COUNT(*) FROM c\r\nGO\r\n";
    // The inserts mark progress: a slow batch stands between each pair, so c, the fifth batch, is
    // still to come when a signal follows an early one.
    return "INSERT INTO Contas VALUES ('a')\r\nGO\r\n" + slow +
           "INSERT INTO Contas VALUES ('b')\r\nGO\r\n" + slow +
           "INSERT INTO Contas VALUES ('c')\r\n";
}

} // namespace

TEST(StopBetweenBatches, ASignalStopsAfterTheRunningBatchAndTheNextRunGoesOn)
{
    TempDir base;
    for (const AppDatabase& db : appDatabases(base)) {
        // Each run sends one signal, so both are covered only across the list of databases.
        const int signal = db.label == "SQLite" ? SIGINT : SIGTERM;
        const std::string what = db.label.toStdString();
        TempDir dir;
        db.open()->execute("CREATE TABLE Contas (Nome VARCHAR(20))");
        db.configure(dir.file("CentralVELOR.ini"));
        dir.write("App/Principal.xml", db.principal);
        dir.write("src/ListaPaths2020.txt", (script + "\r\n").toUtf8());
        dir.write("src/" + script, slowScript(db.label));
        QDir().mkpath(dir.file("PC"));
        const QStringList arguments{"--pasta-principal", dir.file("PC"),  "--nomeada",
                                    "--pasta-inicio",    dir.file("App"), "banco-offline",
                                    dir.file("src")};

        CliProcess stopped(dir.path(), arguments, {}, {"CV_PONTOS=1"});
        // Waiting for this line puts the signal after a batch is in effect. Without it the kill
        // could come before any work, and there would be nothing to continue from, so a failure
        // ends the test here.
        ASSERT_TRUE(stopped.said("CV_PONTO lote-gravado"))
            << what << stopped.errors().toStdString();
        kill(pid_t(stopped.processId()), signal);
        ASSERT_TRUE(stopped.said("Parada pedida: a operação termina no próximo ponto seguro (entre "
                                 "dois arquivos ou lotes)."))
            << what << stopped.errors().toStdString();
        QString out;
        EXPECT_EQ(stopped.finish(&out), 2) << what << stopped.errors().toStdString();
        // The batch number is left out of the match, because it depends on how quickly the signal
        // lands.
        EXPECT_TRUE(out.contains("\nInterrompido a pedido após o lote "))
            << what << out.toStdString();
        EXPECT_FALSE(out.contains("Banco de Dados Atualizado com Sucesso.")) << what;
        EXPECT_FALSE(out.contains("INSERT INTO Contas VALUES ('c')")) << what << out.toStdString();
        EXPECT_FALSE(db.holds("SELECT 1 FROM Contas WHERE Nome = 'c'")) << what;
        // The script's key must be recorded only when its last batch is done: 0 here, 1 after the
        // second run.
        EXPECT_EQ(db.recorded("2024-09_01"), 0) << what;

        CliProcess again(dir.path(), arguments);
        EXPECT_EQ(again.finish(&out), 0) << what << again.errors().toStdString();
        EXPECT_TRUE(out.contains("\nContinuando após o lote ")) << what << out.toStdString();
        // HAVING gives a row only for a count of exactly 1, so a lost batch (0) and one run twice
        // (2) both fail.
        for (const char* nome : {"a", "b", "c"})
            EXPECT_TRUE(db.holds(QString("SELECT COUNT(*) FROM Contas WHERE Nome = '%1' HAVING "
                                         "COUNT(*) = 1")
                                     .arg(nome)))
                << what << " " << nome;
        EXPECT_EQ(db.recorded("2024-09_01"), 1) << what;
    }
}
