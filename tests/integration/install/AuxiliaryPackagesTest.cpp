#include "install/AuxiliaryPackages.h"
#include "common/IniFile.h"
#include "common/Paths.h"
#include "run/OperationFrame.h"
#include "support/Expected.h"
#include "support/PrintFields.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString P = "      ...";
const QString P3 = P + "   ";
const QString P6 = P3 + "   ";
const QString ok = " .. Concluído";

struct Auxiliary : ServedTree
{
    // [Transferencia] Conexoes: one file at a time, or several at once.
    explicit Auxiliary(int connections)
    {
        IniFile(iniPath()).write("Transferencia", "Conexoes", QString::number(connections));
    }
    Outcome run(int server, RecordingView& view)
    {
        const Fields f = fields(server);
        return frame::run(
            view, [&] { return install::updateAuxiliaryPackages(f, view, session.remote()); });
    }
    QString w(const QString& relative) const { return work.file(relative); }
    QString installed(const QString& name) const { return w("Sistema/" + name); }
    QStringList listLines() const
    {
        return {"Efetuando Download das Listas de Arquivos...", "   -> ListaAtual.txt" + ok,
                "   -> ListaExcluir.txt" + ok, " ", "Descartando Arquivos Desnecessários..."};
    }
};

QStringList threeFailures()
{
    return {P + " Falhou 1", P3 + " Falhou 2", P6 + " Falhou 3"};
}

// Every case one at a time and four at once: what the customer sees is the same.
class AuxiliaryPackages : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(AuxiliaryPackages, AllFetchedWithAnEmptyDeleteListOverFtpAndHttp)
{
    for (const int server : {0, 2}) {
        Auxiliary t(GetParam());
        t.put("ListaAtual.txt", "a.txt\r\nb.txt\r\n");
        t.put("ListaExcluir.txt", "");
        t.put("Arquivos/a.txt", "novo a");
        t.put("Arquivos/b.txt", "novo b");
        t.work.write("Sistema/a.txt", "velho a");
        RecordingView view;

        EXPECT_EQ(t.run(server, view), Outcome::Success) << server;

        const QStringList expected =
            t.listLines() + QStringList{" ",
                                        "Baixando Arquivos da Lista ... ListaAtual.txt",
                                        "   -> " + t.installed("a.txt") + ok,
                                        "   -> " + t.installed("b.txt") + ok,
                                        "2 Arquivos foram Baixados.",
                                        " ",
                                        "Pacotes Auxiliares Atualizados com Sucesso."};
        EXPECT_EQ(view.log, expected) << server;
        EXPECT_EQ(readAll(t.installed("a.txt")), "novo a");
        EXPECT_EQ(readAll(t.installed("b.txt")), "novo b");
        EXPECT_EQ(readAll(t.w("Backups/a.txt")), "velho a");
        EXPECT_FALSE(QFileInfo::exists(t.w("Downloads/ListaAtual.txt")));
        EXPECT_FALSE(QFileInfo::exists(t.w("Downloads/ListaExcluir.txt")));
    }
}

// What this run set aside comes back; a file the installation did not have (n.txt) has nothing
// to come back, not even a backup an earlier run left: one failure for it, its download's.
TEST_P(AuxiliaryPackages, FailedFilesAreRestoredWhereABackupExists)
{
    Auxiliary t(GetParam());
    t.put("ListaAtual.txt", "a.txt\r\nc.txt\r\nn.txt\r\n");
    t.put("ListaExcluir.txt", "velho.txt\r\nausente.txt\r\n");
    t.put("Arquivos/a.txt", "novo a"); // c.txt and n.txt are not on the server
    t.work.write("Sistema/a.txt", "velho a");
    t.work.write("Sistema/c.txt", "velho c");
    t.work.write("Sistema/velho.txt", "descartar");
    t.work.write("Backups/n.txt", "n de uma execução anterior");
    RecordingView view;

    EXPECT_EQ(t.run(2, view), Outcome::SomethingFailed);

    const QStringList expected = t.listLines() +
                                 QStringList{"   -> " + t.installed("velho.txt"),
                                             "1 Arquivos foram Descartados.",
                                             " ",
                                             "Baixando Arquivos da Lista ... ListaAtual.txt",
                                             "   -> " + t.installed("a.txt") + ok,
                                             "   -> " + t.installed("c.txt")} +
                                 threeFailures() + QStringList{"   -> " + t.installed("n.txt")} +
                                 threeFailures() +
                                 QStringList{"1 Arquivos foram Baixados.",
                                             "2 Arquivos não foram Baixados.",
                                             " ",
                                             "Falha ao Atualizar os Pacotes Auxiliares",
                                             " ",
                                             "Restaurando Arquivos com Falhas",
                                             "   -> " + t.installed("c.txt"),
                                             " ",
                                             "1 Arquivos foram Restaurados com Sucesso."};
    EXPECT_EQ(view.log, expected);
    EXPECT_EQ(readAll(t.installed("c.txt")), "velho c");
    EXPECT_FALSE(QFileInfo::exists(t.installed("n.txt")));
    EXPECT_EQ(readAll(t.w("Backups/n.txt")), "n de uma execução anterior");
    EXPECT_EQ(view.failures.size(), 2) << view.failures.join('\n').toStdString();
    for (const QString& failure : view.failures)
        EXPECT_FALSE(failure.contains("de volta")) << failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(t.installed("velho.txt")));
    EXPECT_EQ(readAll(t.w("Backups/velho.txt")), "descartar");
    EXPECT_EQ(view.currentCaption, "Progresso Atual - Concluído");
    EXPECT_EQ(
        view.eventsStartingWith("caption Current"),
        QStringList({"caption Current: Progresso Atual",
                     "caption Current: Exluindo Arquivos Desnecessários",
                     "caption Current: Baixando Arquivos", "caption Current: Restaurando Arquivos",
                     "caption Current: Progresso Atual - Concluído"}));
    EXPECT_EQ(view.total.max(), 3);
    EXPECT_EQ(view.total.position(), 3);
}

TEST_P(AuxiliaryPackages, SecondRunKeepsTheFirstBackups)
{
    Auxiliary t(GetParam());
    t.put("ListaAtual.txt", "a.txt\r\n");
    t.put("ListaExcluir.txt", "");
    t.put("Arquivos/a.txt", "versão 1");
    t.work.write("Sistema/a.txt", "original");
    RecordingView first;
    EXPECT_EQ(t.run(2, first), Outcome::Success);
    t.put("Arquivos/a.txt", "versão 2");
    RecordingView second;
    EXPECT_EQ(t.run(2, second), Outcome::Success);
    EXPECT_EQ(readAll(t.installed("a.txt")), "versão 2");
    EXPECT_EQ(readAll(t.w("Backups/a.txt")), "original");
}

TEST_P(AuxiliaryPackages, EntriesLeavingTheFoldersMoveNothing)
{
    Auxiliary t(GetParam());
    t.put("ListaAtual.txt", "");
    t.put("ListaExcluir.txt", "..\\fora.txt\r\n/etc/hostname\r\nC:\\x.txt\r\n");
    t.work.write("fora.txt", "de fora");
    RecordingView view;

    EXPECT_EQ(t.run(2, view), Outcome::SomethingFailed);

    // A refused entry is shown as the list gives it.
    const auto refused = [&](const QString& entry) {
        return "   -> " + paths::in(t.w("Sistema"), entry) + " .. Recusado (fora da pasta)";
    };
    const QStringList expected =
        t.listLines() + QStringList{
                            refused("..\\fora.txt"),
                            refused("/etc/hostname"),
                            refused("C:\\x.txt"),
                            " ",
                            "Baixando Arquivos da Lista ... ListaAtual.txt",
                            "0 Arquivos foram Baixados.",
                            " ",
                            "Pacotes Auxiliares Atualizados com Sucesso.",
                        };
    EXPECT_EQ(view.log, expected);
    EXPECT_EQ(readAll(t.w("fora.txt")), "de fora");
    EXPECT_TRUE(QDir(t.w("Backups")).isEmpty());
}

// Hand-edited lists: "a.dll " names the customer's a.dll, which goes to Backups before the
// fetched file takes its place (the server is asked for the name as listed); names Windows
// cannot hold are refused with the reason and move nothing.
TEST_P(AuxiliaryPackages, ListedNamesAreTheNamesWindowsStores)
{
    if (expected::windows)
        GTEST_SKIP() << "the served tree is written through Windows, which cannot hold \"a.dll \"";
    Auxiliary t(GetParam());
    t.put("ListaAtual.txt", "a.dll \r\n");
    t.put("ListaExcluir.txt", "velho.dll. \r\nCON\r\nSub\\aux.txt\r\nnota.xml:x\r\n");
    t.put("Arquivos/a.dll ", "novo");
    t.work.write("Sistema/a.dll", "do cliente");
    t.work.write("Sistema/velho.dll", "velho");
    t.work.write("Sistema/CON", "arquivo de Linux");
    RecordingView view;

    EXPECT_EQ(t.run(2, view), Outcome::SomethingFailed);

    const auto refused = [&](const QString& entry, const QString& why) {
        return "   -> " + paths::in(t.w("Sistema"), entry) + " .. Recusado (" + why + ")";
    };
    const QStringList expected =
        t.listLines() + QStringList{"   -> " + t.installed("velho.dll"),
                                    refused("CON", "nome reservado do Windows: CON"),
                                    refused("Sub\\aux.txt", "nome reservado do Windows: AUX"),
                                    refused("nota.xml:x", "\":\" fora da posição da unidade"),
                                    "1 Arquivos foram Descartados.",
                                    " ",
                                    "Baixando Arquivos da Lista ... ListaAtual.txt",
                                    "   -> " + t.installed("a.dll") + ok,
                                    "1 Arquivos foram Baixados.",
                                    " ",
                                    "Pacotes Auxiliares Atualizados com Sucesso."};
    EXPECT_EQ(view.log, expected);
    EXPECT_EQ(readAll(t.installed("a.dll")), "novo");
    EXPECT_EQ(readAll(t.w("Backups/a.dll")), "do cliente");
    EXPECT_EQ(readAll(t.w("Backups/velho.dll")), "velho");
    EXPECT_EQ(readAll(t.installed("CON")), "arquivo de Linux");
    QStringList installed = QDir(t.w("Sistema")).entryList(QDir::Files);
    installed.sort();
    EXPECT_EQ(installed, (QStringList{"CON", "a.dll"}));
    EXPECT_EQ(view.failures.size(), 3);
}

// A file whose backup could not be made (a subfolder entry, or an older backup of the same
// name in the way) stays installed when its download fails, and the restore pass leaves it be.
TEST_P(AuxiliaryPackages, FailedDownloadsKeepTheFilesThatHaveNoBackupOfThisRun)
{
    for (const int server : {0, 2}) {
        SCOPED_TRACE(server);
        Auxiliary t(GetParam());
        t.put("ListaAtual.txt", "Sub\\y.dll\r\nd.txt\r\n"); // neither is on the server
        t.put("ListaExcluir.txt", "");
        t.work.write("Sistema/Sub/y.dll", "y instalado");
        t.work.write("Sistema/d.txt", "d atual");
        t.work.write("Backups/d.txt", "d antigo");
        RecordingView view;

        EXPECT_EQ(t.run(server, view), Outcome::SomethingFailed);

        const QStringList expected =
            t.listLines() +
            QStringList{" ", "Baixando Arquivos da Lista ... ListaAtual.txt",
                        "   -> " + t.installed("Sub/y.dll")} +
            threeFailures() + QStringList{"   -> " + t.installed("d.txt")} + threeFailures() +
            QStringList{"0 Arquivos foram Baixados.",
                        "2 Arquivos não foram Baixados.",
                        " ",
                        "Falha ao Atualizar os Pacotes Auxiliares",
                        " ",
                        "Restaurando Arquivos com Falhas",
                        " ",
                        "0 Arquivos foram Restaurados com Sucesso."};
        EXPECT_EQ(view.log, expected);
        EXPECT_EQ(readAll(t.installed("Sub/y.dll")), "y instalado");
        EXPECT_EQ(readAll(t.installed("d.txt")), "d atual");
        EXPECT_EQ(readAll(t.w("Backups/d.txt")), "d antigo");
        EXPECT_FALSE(QFileInfo::exists(t.w("Backups/Sub")));
        EXPECT_EQ(QDir(t.w("Sistema")).entryList(QDir::Files), QStringList{"d.txt"});
    }
}

INSTANTIATE_TEST_SUITE_P(Connections, AuxiliaryPackages, ::testing::Values(1, 4));
