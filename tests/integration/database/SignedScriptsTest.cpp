// The online update from a signed tree: a script whose bytes are not the signed ones is
// neither applied nor recorded.
#include "DatabaseSandbox.h"
#include "run/SessionOperations.h"

#include "dbupdate/DryRun.h"
#include "dbupdate/OfflineUpdate.h"
#include "dbupdate/OnlineUpdate.h"
#include "run/OperationFrame.h"
#include "signing/SecretKey.h"
#include "support/ServedTree.h"
#include "support/SigningKit.h"
#include "transfer/SignedFolders.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

TEST(SignedScripts, TamperedScriptDoesNotRun)
{
    const QString script = "Atualizacao_Banco_Path_2024-06_30.sql";
    for (const int server : {0, 2}) {
        ServedTree tree;
        TempDir data;
        TempDir state;
        tree.session.signedFolders().setStateFolder(state.path());
        IniFile(tree.iniPath()).write("ConexaoODBC", "Driver", "SQLite3");
        const QString database = makeSqliteDatabase(data);
        tree.work.write("Sistema/Principal.xml", PrincipalXml{0, database}.bytes());
        tree.put("ListaPaths2020.txt", (script + "\r\n").toUtf8());
        tree.put("Atualizacoes/Paths/" + script, "CREATE TABLE Clientes (Id INTEGER)\r\nGO\r\n");
        const signing::SecretKey key = signing::SecretKey::generate();
        signingkit::signTree(tree.root.path(), key);
        signingkit::trust(tree.iniPath(), {key.publicKey()}, true);
        tree.put("Atualizacoes/Paths/" + script, "DROP TABLE Rede\r\nGO\r\n");

        RecordingView view;
        const Fields fields = tree.fields(server);
        frame::run(view, [&] { return run::updateOnline(fields, view, tree.session); });

        EXPECT_TRUE(view.log.contains("Manifesto assinado conferido: downloads/Atualizacoes/Paths/ "
                                      "(chave " +
                                      key.publicKey().idText() + ")"))
            << view.log.join("\n").toStdString();
        // The list's own line ends with its status; the list folder's manifest has its own.
        const qsizetype list = view.log.indexOf("Efetuando Download da Lista de Paths... .. "
                                                "Concluído");
        ASSERT_GE(list, 0) << view.log.join("\n").toStdString();
        EXPECT_EQ(view.log.value(list + 1), "Manifesto assinado conferido: downloads/ (chave " +
                                                key.publicKey().idText() + ")");
        EXPECT_FALSE(view.log.contains("Aplicando " + script)) << server;
        EXPECT_TRUE(openSqlite(database)->returnsRow("SELECT 1 FROM Rede WHERE BuscaC = 'Cfg'"));
        EXPECT_FALSE(openSqlite(database)->returnsRow(
            "SELECT 1 FROM Rede WHERE BuscaC = 'Path' AND Tipo = '2024-06_30'"));
        EXPECT_FALSE(QFileInfo::exists(tree.work.file("Downloads/" + script))) << server;
    }
}

// The online dry run reads and checks the signed folders as the run does, and writes nothing:
// not even the newest manifest time (Assinaturas.ini), which the run then records.
TEST(SignedScripts, TheOnlineDryRunRecordsNoManifestTime)
{
    const QString script = "Atualizacao_Banco_Path_2024-06_30.sql";
    ServedTree tree;
    TempDir data;
    TempDir state;
    tree.session.signedFolders().setStateFolder(state.path());
    IniFile(tree.iniPath()).write("ConexaoODBC", "Driver", "SQLite3");
    const QString database = makeSqliteDatabase(data);
    tree.work.write("Sistema/Principal.xml", PrincipalXml{0, database}.bytes());
    tree.put("ListaPaths2020.txt", (script + "\r\n").toUtf8());
    tree.put("Atualizacoes/Paths/" + script, "CREATE TABLE Clientes (Id INTEGER)\r\nGO\r\n");
    const signing::SecretKey key = signing::SecretKey::generate();
    signingkit::signTree(tree.root.path(), key);
    signingkit::trust(tree.iniPath(), {key.publicKey()}, true);
    const Fields fields = tree.fields(2);

    RecordingView plan;
    EXPECT_EQ(frame::run(plan, [&] { return run::simulateOnline(fields, plan, tree.session); }),
              Outcome::Success)
        << plan.log.join("\n").toStdString();
    EXPECT_TRUE(plan.log.contains("Manifesto assinado conferido: downloads/Atualizacoes/Paths/ "
                                  "(chave " +
                                  key.publicKey().idText() + ")"))
        << plan.log.join("\n").toStdString();
    EXPECT_TRUE(QDir(state.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    tree.session.signedFolders().forget(); // as the window does before each operation
    RecordingView view;
    EXPECT_EQ(frame::run(view, [&] { return run::updateOnline(fields, view, tree.session); }),
              Outcome::Success)
        << view.log.join("\n").toStdString();
    EXPECT_FALSE(
        QDir(state.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// The offline folder is a copy of the server's signed scripts folder: its manifest is checked
// as the online one is, and a script (or a signed list) it does not vouch for ends the run
// before any script runs. The dry run says the same beforehand.
TEST(SignedScripts, OfflineFolderIsCheckedBeforeAnyScriptRuns)
{
    const QString first = "Atualizacao_Banco_Path_2024-06_01.sql";
    const QString second = "Atualizacao_Banco_Path_2024-06_02.sql";
    const QByteArray list = (first + "\r\n" + second + "\r\n").toUtf8();
    enum Shape
    {
        Signed,         // scripts signed, the list beside them unsigned
        SignedWithList, // the list in the manifest too
        SecondChanged,  // the second script's bytes changed after signing
        SecondUnlisted, // the second script put there after signing
        ListChanged,    // the signed list cut short after signing
        NoManifest
    };
    const struct
    {
        const char* name;
        Shape shape;
        bool require;
        Outcome outcome;
        const char* seen; // a log line, or the start of a message
    } cases[] = {
        {"signed", Signed, true, Outcome::Success,
         "Manifesto assinado conferido: downloads/Atualizacoes/Paths/"},
        {"signed with its list", SignedWithList, true, Outcome::Success,
         "Manifesto assinado conferido: downloads/Atualizacoes/Paths/"},
        {"a script changed", SecondChanged, true, Outcome::EndedEarly,
         "Aviso: Falha ao Baixar o Arquivo: Atualizacao_Banco_Path_2024-06_02.sql"},
        {"a script changed, Exigir=Nao", SecondChanged, false, Outcome::EndedEarly,
         "Aviso: Falha ao Baixar o Arquivo: Atualizacao_Banco_Path_2024-06_02.sql"},
        {"a script not in the manifest", SecondUnlisted, true, Outcome::EndedEarly,
         "Aviso: Falha ao Baixar o Arquivo: Atualizacao_Banco_Path_2024-06_02.sql"},
        {"the signed list changed", ListChanged, true, Outcome::EndedEarly,
         "Aviso: Falha ao Carregar o Arquivo: ListaPaths2020.txt"},
        {"no manifest", NoManifest, true, Outcome::EndedEarly,
         "Aviso: Falha ao Baixar o Arquivo: Atualizacao_Banco_Path_2024-06_01.sql"},
        {"no manifest, Exigir=Nao", NoManifest, false, Outcome::Success,
         "Pasta downloads/Atualizacoes/Paths/ aceita sem manifesto assinado"},
    };
    for (const auto& c : cases) {
        DatabaseSandbox box("SQLite3");
        TempDir state;
        box.session.signedFolders().setStateFolder(state.path());
        const QString database = makeSqliteDatabase(box.dir);
        box.writePrincipal(PrincipalXml{0, database});
        // The offline folder as the maker's tree holds it, signed as that tree's folder.
        const QString folder = "tree/downloads/Atualizacoes/Paths/";
        box.dir.write(folder + first, "CREATE TABLE Primeira (Id INTEGER)\r\nGO\r\n");
        box.dir.write(folder + second, "CREATE TABLE Segunda (Id INTEGER)\r\nGO\r\n");
        if (c.shape == SignedWithList || c.shape == ListChanged)
            box.dir.write(folder + "ListaPaths2020.txt", list);
        if (c.shape == SecondUnlisted)
            QFile::remove(box.dir.file(folder + second));
        const signing::SecretKey key = signing::SecretKey::generate();
        if (c.shape != NoManifest)
            signingkit::signTree(box.dir.file("tree"), key);
        signingkit::trust(box.session.iniPath(), {key.publicKey()}, c.require);
        box.dir.write(folder + "ListaPaths2020.txt",
                      c.shape == ListChanged ? (first + "\r\n").toUtf8() : list);
        if (c.shape == SecondChanged)
            box.dir.write(folder + second, "DROP TABLE Rede\r\nGO\r\n");
        if (c.shape == SecondUnlisted)
            box.dir.write(folder + second, "DROP TABLE Rede\r\nGO\r\n");

        const auto run = [&](auto operation, RecordingView& view) {
            box.session.signedFolders().forget(); // as the window does before each operation
            view.folderAnswers.push_back(box.dir.file(folder));
            return frame::run(view, [&] { return operation(box.fields, view, box.session); });
        };
        RecordingView plan;
        const Outcome planned = run(run::simulateOffline, plan);
        RecordingView view;
        const Outcome done = run(run::updateOffline, view);
        const std::string what = c.name;
        EXPECT_EQ(done, c.outcome) << what << "\n" << view.log.join("\n").toStdString();
        EXPECT_EQ(planned, done) << what << "\n" << plan.log.join("\n").toStdString();
        const QString seen = QString::fromUtf8(c.seen);
        EXPECT_TRUE(std::any_of(view.log.begin(), view.log.end(),
                                [&](const QString& line) { return line.startsWith(seen); }) ||
                    std::any_of(view.messages.begin(), view.messages.end(),
                                [&](const QString& line) { return line.startsWith(seen); }))
            << what << "\n"
            << view.log.join("\n").toStdString() << "\n"
            << view.messages.join("\n").toStdString();
        // All or nothing: no script of a refused folder ran, the register as it was.
        auto link = openSqlite(database);
        const bool applied = c.outcome == Outcome::Success;
        EXPECT_EQ(link->returnsRow("SELECT 1 FROM sqlite_master WHERE name = 'Primeira'"), applied)
            << what;
        EXPECT_EQ(link->returnsRow("SELECT 1 FROM sqlite_master WHERE name = 'Segunda'"), applied)
            << what;
        EXPECT_TRUE(link->returnsRow("SELECT 1 FROM sqlite_master WHERE name = 'Rede'")) << what;
        EXPECT_EQ(link->returnsRow("SELECT 1 FROM Rede WHERE BuscaC = 'Path'"), applied) << what;
    }
}
