// The online update from a signed tree: a script whose bytes are not the signed ones is
// neither applied nor recorded.
#include "DatabaseSandbox.h"

#include "common/OperationFrame.h"
#include "dbupdate/OnlineUpdate.h"
#include "signing/SecretKey.h"
#include "signing/SignedFolders.h"
#include "support/ServedTree.h"
#include "support/SigningKit.h"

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
        frame::run(view, [&] { return dbupdate::updateOnline(fields, view, tree.session); });

        EXPECT_TRUE(view.log.contains("Manifesto assinado conferido: downloads/Atualizacoes/Paths/ "
                                      "(chave " +
                                      key.publicKey().idText() + ")"))
            << view.log.join("\n").toStdString();
        EXPECT_FALSE(view.log.contains("Aplicando " + script)) << server;
        EXPECT_TRUE(openSqlite(database)->returnsRow("SELECT 1 FROM Rede WHERE BuscaC = 'Cfg'"));
        EXPECT_FALSE(openSqlite(database)->returnsRow(
            "SELECT 1 FROM Rede WHERE BuscaC = 'Path' AND Tipo = '2024-06_30'"));
        EXPECT_FALSE(QFileInfo::exists(tree.work.file("Downloads/" + script))) << server;
    }
}
