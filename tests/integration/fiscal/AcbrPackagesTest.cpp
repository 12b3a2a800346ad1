#include "fiscal/AcbrPackages.h"
#include "cli/CliApp.h"
#include "common/IniFile.h"
#include "common/OperationFrame.h"
#include "support/PrintFields.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Three failed attempts; the prefix grows by three blanks after its dots.
const QStringList kRetries = {"      ... Falhou 1", "      ...    Falhou 2",
                              "      ...       Falhou 3"};

// The lines from the list's header on.
QStringList batchLines(const QStringList& log, const QString& listName)
{
    const qsizetype header = log.indexOf("Baixando Arquivos da Lista ... " + listName);
    return header < 0 ? QStringList{} : log.mid(header + 1);
}

// Every file and folder below folder, relative, sorted; hidden entries included.
QStringList tree(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

class AcbrPackages : public ::testing::TestWithParam<int>
{
protected:
    AcbrPackages()
    {
        IniFile(t.iniPath()).write("Transferencia", "Conexoes", QString::number(GetParam()));
    }

    ServedTree t;
    RecordingView view;

    QString w(const QString& relative) const { return t.work.file(relative); }
    // The server sees the entries in the order they are taken up: several at once, any order.
    QStringList asTaken(QStringList lines) const
    {
        if (GetParam() > 1)
            lines.sort();
        return lines;
    }

    Outcome run(const std::function<Outcome()>& operation) { return frame::run(view, operation); }
};

} // namespace

TEST_P(AcbrPackages, NFeRunEmptiesThePackageAndFetchesItsList)
{
    t.put("ListaACBrNFe.txt", "nfe_v4.00.xsd\r\nleiauteNFe_v4.00.xsd\r\nfalta.xsd\r\n");
    t.put("ACBrNFe/nfe_v4.00.xsd", "<nfe/>");
    t.put("ACBrNFe/leiauteNFe_v4.00.xsd", "<leiaute/>");
    t.work.write("Schemas/ACBrNFe/velho.xsd", "old");
    t.work.write("Schemas/ACBrNFe/Antigos/antigo.xsd", "old");
    t.work.write("Schemas/ACBrNFe/.oculto", "old");
    t.work.write("Downloads/ListaACBrNFe.txt", "stale.xsd\r\n");
    const Fields f = t.fields(0);

    EXPECT_EQ(run([&] { return fiscal::installAcbrNFe(f, view, t.session); }),
              Outcome::SomethingFailed);

    const QString package = w("Schemas/ACBrNFe");
    EXPECT_EQ(
        view.log,
        (QStringList{"Verificando Estrutura das Pastas...", "   -> " + w("Sistema"),
                     "   -> " + w("Sistema"), "   -> " + w("Fiscal"),
                     "   -> " + w("Fiscal/NFeACBr"), "   -> " + w("Fiscal/NFeACBr/Retornos"),
                     "   -> " + w("Fiscal/XMLsDestinados"), "   -> " + package, " ",
                     "Descartando Arquivos Desnecessários...", "   -> " + package, " ",
                     "Efetuando Download da Lista de Arquivos...",
                     "   -> ListaACBrNFe.txt .. Concluído", " ",
                     "Baixando Arquivos da Lista ... ListaACBrNFe.txt",
                     "   -> " + joined(package, "nfe_v4.00.xsd .. Concluído"),
                     "   -> " + joined(package, "leiauteNFe_v4.00.xsd .. Concluído"),
                     "   -> " + joined(package, "falta.xsd")} +
         kRetries +
         QStringList{"2 Arquivos foram Baixados com Sucesso.", "1 Arquivos não foram Baixados."}));
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join("\n").toStdString();
    EXPECT_EQ(tree(package), (QStringList{"leiauteNFe_v4.00.xsd", "nfe_v4.00.xsd"}));
    EXPECT_EQ(readAll(joined(package, "nfe_v4.00.xsd")), "<nfe/>");
    for (const char* folder : {"Fiscal/NFeACBr/Retornos", "Fiscal/XMLsDestinados"})
        EXPECT_TRUE(QDir(w(folder)).exists()) << folder;
    EXPECT_FALSE(QFile::exists(w("Downloads/ListaACBrNFe.txt"))) << "the list is dropped";
    // No closing message, no result line, and lBarraGeral keeps the frame's captions.
    EXPECT_EQ(view.eventsStartingWith("caption Total"),
              (QStringList{"caption Total: Progresso Total",
                           "caption Total: Progresso Total - Concluído"}));
    EXPECT_EQ(view.total.max(), 3);
    EXPECT_EQ(view.total.position(), 3);
    EXPECT_EQ(asTaken(t.ftp.logLines("RETR")),
              asTaken(QStringList{
                  "RETR downloads/ListaACBrNFe.txt", "RETR downloads/ACBrNFe/nfe_v4.00.xsd",
                  "RETR downloads/ACBrNFe/leiauteNFe_v4.00.xsd", "RETR downloads/ACBrNFe/falta.xsd",
                  "RETR downloads/ACBrNFe/falta.xsd", "RETR downloads/ACBrNFe/falta.xsd"}));
}

TEST_P(AcbrPackages, NFSeRunWithAProviderEntry)
{
    t.put("ListaACBrNFSe.txt", "servico_enviar_lote_rps_envio.xsd\r\n"
                               "Actcon\r\n"
                               "Actcon\\2.01\r\n"
                               "Actcon\\2.01\\nfse.xsd\r\n"
                               "Actcon\\2.02\r\n"
                               "Actcon\\2.02\\nfse.xsd\r\n"
                               "Actcon\\2.02\\1504422\r\n"
                               "Actcon\\2.02\\1504422\\Producao\r\n"
                               "Actcon\\2.02\\1504422\\Producao\\nfse.xsd\r\n"
                               "Actcon\\2.02\r\n"
                               "Actcon\\2.02\\Tipos.XSD\r\n"
                               "Actcon\\2.02\\falta.txt\r\n"
                               "Betha\\2.02\\nfse.xsd\r\n");
    t.put("ACBrNFSe/servico_enviar_lote_rps_envio.xsd", "root");
    t.put("ACBrNFSe/Actcon/2.01/nfse.xsd", "2.01");
    t.put("ACBrNFSe/Actcon/2.02/nfse.xsd", "2.02");
    t.put("ACBrNFSe/Actcon/2.02/1504422/Producao/nfse.xsd", "producao");
    t.put("ACBrNFSe/Betha/2.02/nfse.xsd", "betha");
    t.work.write("Schemas/ACBrNFSe/Abaco/1.00/velho.xsd", "old");
    const Fields f = t.fields(0);

    EXPECT_EQ(run([&] { return fiscal::installAcbrNFSe(f, "Actcon\\2.02", view, t.session); }),
              Outcome::SomethingFailed);

    const QString p = w("Schemas/ACBrNFSe");
    EXPECT_EQ(
        view.log,
        (QStringList{"Verificando Estrutura das Pastas...",
                     "   -> " + w("Sistema"),
                     "   -> " + w("Sistema"),
                     "   -> " + w("Fiscal"),
                     "   -> " + w("Fiscal/NFSeACBr"),
                     "   -> " + w("Fiscal/NFSeACBr/XMLs"),
                     "   -> " + w("Fiscal/NFSeACBr/RPSs"),
                     "   -> " + w("Fiscal/NFSeACBr/Retornos"),
                     "   -> " + p,
                     " ",
                     "Descartando Arquivos Desnecessários...",
                     "   -> " + p,
                     " ",
                     "Efetuando Download da Lista de Arquivos...",
                     "   -> ListaACBrNFSe.txt .. Concluído",
                     " ",
                     "Baixando Arquivos da Lista ... ListaACBrNFSe.txt",
                     "   -> " + joined(p, "Actcon/2.02"),
                     "   -> " + joined(p, "Actcon/2.02/nfse.xsd .. Concluído"),
                     "   -> " + joined(p, "Actcon/2.02/1504422"),
                     "   -> " + joined(p, "Actcon/2.02/1504422/Producao"),
                     "   -> " + joined(p, "Actcon/2.02/1504422/Producao/nfse.xsd .. Concluído"),
                     "   -> " + joined(p, "Actcon/2.02/Tipos.XSD"),
                     "   -> " + joined(p, "Actcon/2.02/falta.txt")} +
         kRetries +
         QStringList{"2 Arquivos foram Baixados com Sucesso.", "1 Arquivos não foram Baixados."}));
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join("\n").toStdString();
    EXPECT_EQ(tree(p),
              (QStringList{"Actcon", "Actcon/2.02", "Actcon/2.02/1504422",
                           "Actcon/2.02/1504422/Producao", "Actcon/2.02/1504422/Producao/nfse.xsd",
                           "Actcon/2.02/Tipos.XSD", "Actcon/2.02/nfse.xsd"}));
    EXPECT_TRUE(QFileInfo(joined(p, "Actcon/2.02/Tipos.XSD")).isDir());
    EXPECT_EQ(readAll(joined(p, "Actcon/2.02/1504422/Producao/nfse.xsd")), "producao");
    // Remotely the backslashes are slashes; the entries passed over advance the bar too.
    EXPECT_EQ(asTaken(t.ftp.logLines("RETR")),
              asTaken(QStringList{"RETR downloads/ListaACBrNFSe.txt",
                                  "RETR downloads/ACBrNFSe/Actcon/2.02/nfse.xsd",
                                  "RETR downloads/ACBrNFSe/Actcon/2.02/1504422/Producao/nfse.xsd",
                                  "RETR downloads/ACBrNFSe/Actcon/2.02/falta.txt",
                                  "RETR downloads/ACBrNFSe/Actcon/2.02/falta.txt",
                                  "RETR downloads/ACBrNFSe/Actcon/2.02/falta.txt"}));
    EXPECT_EQ(view.total.max(), 13);
    EXPECT_EQ(view.total.position(), 13);
    EXPECT_FALSE(QFile::exists(w("Downloads/ListaACBrNFSe.txt")));
}

TEST_P(AcbrPackages, ProviderFilter)
{
    struct Case
    {
        const char* provider;
        QByteArray list;
        QStringList lines; // after the header, "P" standing for the package folder
    } cases[] = {
        {"CTA",
         "CT\\1.00\\ct.xsd\r\nCTA\r\nCTA\\1.00\r\nCTA\\1.00\\cta.xsd\r\nCTAConsult\r\n"
         "CTAConsult\\1.00\r\nCTAConsult\\1.00\\consult.xsd\r\ncta\\1.00\\minusculo.xsd\r\n",
         {"   -> P/CTA", "   -> P/CTA/1.00", "   -> P/CTA/1.00/cta.xsd .. Concluído",
          "   -> P/CTAConsult", "   -> P/CTAConsult/1.00",
          "   -> P/CTAConsult/1.00/consult.xsd .. Concluído",
          "2 Arquivos foram Baixados com Sucesso."}},
        {"Abaco\\1.00",
         "Abaco\\1.00\r\nAbaco\\1.00\\Schema.XSD\r\nAbaco\\1.00\\Leia.TXT\r\n"
         "Abaco\\1.00\\servico.xsd\r\nAbaco\\1.01\\servico.xsd\r\n",
         {"   -> P/Abaco/1.00", "   -> P/Abaco/1.00/Schema.XSD", "   -> P/Abaco/1.00/Leia.TXT",
          "   -> P/Abaco/1.00/servico.xsd .. Concluído", "1 Arquivos foram Baixados com Sucesso."}},
        // An empty entry names the package folder, which exists: nothing to write.
        {"",
         "\r\nraiz.xsd\r\n",
         {"   -> P/raiz.xsd .. Concluído", "1 Arquivos foram Baixados com Sucesso."}},
        {"Abaco", "\r\nraiz.xsd\r\n", {"0 Arquivos foram Baixados com Sucesso."}},
        {"Zzz",
         "Abaco\r\nAbaco\\1.00\\servico.xsd\r\nraiz.xsd\r\n",
         {"0 Arquivos foram Baixados com Sucesso."}},
    };
    t.put("ACBrNFSe/CTA/1.00/cta.xsd", "cta");
    t.put("ACBrNFSe/CTAConsult/1.00/consult.xsd", "consult");
    t.put("ACBrNFSe/cta/1.00/minusculo.xsd", "minusculo");
    t.put("ACBrNFSe/Abaco/1.00/servico.xsd", "abaco");
    t.put("ACBrNFSe/raiz.xsd", "raiz");
    const Fields f = t.fields(2);
    const QString p = w("Schemas/ACBrNFSe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        t.put("ListaACBrNFSe.txt", c.list);
        view = RecordingView();
        EXPECT_EQ(run([&] { return fiscal::installAcbrNFSe(f, c.provider, view, t.session); }),
                  Outcome::Success);
        QStringList expected;
        for (const QString& line : c.lines)
            expected << (line.startsWith("   -> P/") ? "   -> " + joined(p, line.mid(8)) : line);
        // The local side keeps the entry's backslashes as folders.
        EXPECT_EQ(batchLines(view.log, "ListaACBrNFSe.txt"), expected);
        EXPECT_EQ(view.total.position(), view.total.max());
        EXPECT_EQ(view.total.max(),
                  readAll(t.root.file("downloads/ListaACBrNFSe.txt")).count('\n'));
    }
}

TEST_P(AcbrPackages, MDFeRunOverHttp)
{
    t.put("ListaACBrMDFe.txt", "mdfe_v3.00.xsd\r\nsub\\x.xsd\r\n");
    t.put("ACBrMDFe/mdfe_v3.00.xsd", "mdfe");
    const Fields f = t.fields(2);
    EXPECT_EQ(run([&] { return fiscal::installAcbrMDFe(f, view, t.session); }),
              Outcome::SomethingFailed);
    const QString p = w("Schemas/ACBrMDFe");
    EXPECT_EQ(view.log.mid(0, 9),
              (QStringList{"Verificando Estrutura das Pastas...", "   -> " + w("Sistema"),
                           "   -> " + w("Sistema"), "   -> " + w("Fiscal"),
                           "   -> " + w("Fiscal/MDFeACBr"), "   -> " + w("Fiscal/MDFeACBr/Eventos"),
                           "   -> " + w("Fiscal/MDFeACBr/Retornos"),
                           "   -> " + w("Fiscal/MDFeACBr/XMLs"), "   -> " + p}));
    // Without the provider variation an entry reaches the server as written, and its missing
    // local subfolder makes it fail.
    EXPECT_EQ(
        batchLines(view.log, "ListaACBrMDFe.txt"),
        (QStringList{"   -> " + joined(p, "mdfe_v3.00.xsd .. Concluído"),
                     "   -> " + joined(p, "sub/x.xsd")} +
         kRetries +
         QStringList{"1 Arquivos foram Baixados com Sucesso.", "1 Arquivos não foram Baixados."}));
    EXPECT_EQ(t.http.logLines("GET").mid(0, 2),
              (QStringList{"GET /downloads/ListaACBrMDFe.txt",
                           "GET /downloads/ACBrMDFe/mdfe_v3.00.xsd"}));
    EXPECT_TRUE(t.ftp.logLines("USER").isEmpty()) << "no FTP connection with the HTTP choice";
}

TEST_P(AcbrPackages, EndsEarly)
{
    // A missing list: the package is already gone; the list file cannot be opened.
    t.work.write("Schemas/ACBrNFe/velho.xsd", "old");
    const Fields f = t.fields(2);
    EXPECT_EQ(run([&] { return fiscal::installAcbrNFe(f, view, t.session); }), Outcome::EndedEarly);
    EXPECT_EQ(view.log.mid(view.log.indexOf("Efetuando Download da Lista de Arquivos...")),
              (QStringList{"Efetuando Download da Lista de Arquivos...", "   -> ListaACBrNFe.txt"} +
               kRetries + QStringList{" ", "Baixando Arquivos da Lista ... ListaACBrNFe.txt"}));
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(view.messages[0].startsWith("Erro: ")) << view.messages[0].toStdString();
    EXPECT_EQ(tree(w("Schemas/ACBrNFe")), QStringList{});

    // An empty schemas folder: the package folder would land in the root.
    Fields empty = t.fields(2);
    empty.schemasFolder.clear();
    view = RecordingView();
    EXPECT_EQ(run([&] { return fiscal::installAcbrNFSe(empty, "", view, t.session); }),
              Outcome::EndedEarly);
    EXPECT_EQ(view.log.last(), "   -> " + joined("", "ACBrNFSe"));
    EXPECT_EQ(view.messages, QStringList{"Erro: Unable to create directory"});

    // A refused login: the warning and nothing else.
    t.ftp.setFaults({.refuseLogin = true});
    view = RecordingView();
    EXPECT_EQ(run([&] { return fiscal::installAcbrMDFe(t.fields(0), view, t.session); }),
              Outcome::EndedEarly);
    EXPECT_EQ(view.log, QStringList{});
    EXPECT_EQ(view.messages, QStringList{"Aviso: Falha ao Conectar ao Servidor de Arquivos!"});
}

TEST_P(AcbrPackages, CliTakesTheProviderEntryAsItsArgument)
{
    t.put("ListaACBrNFSe.txt", "raiz.xsd\r\nAbaco\\1.00\r\nAbaco\\1.00\\servico.xsd\r\n");
    t.put("ACBrNFSe/raiz.xsd", "raiz");
    t.put("ACBrNFSe/Abaco/1.00/servico.xsd", "abaco");
    const QString p = w("Schemas/ACBrNFSe");
    struct Case
    {
        QStringList operation;
        QStringList lines;
    } cases[] = {
        {{"acbr-nfse", "Abaco\\1.00"},
         {"   -> " + joined(p, "Abaco/1.00"),
          "   -> " + joined(p, "Abaco/1.00/servico.xsd .. Concluído"),
          "1 Arquivos foram Baixados com Sucesso."}},
        {{"acbr-nfse", "Abaco/1.00"}, // "/" typed for "\\"
         {"   -> " + joined(p, "Abaco/1.00"),
          "   -> " + joined(p, "Abaco/1.00/servico.xsd .. Concluído"),
          "1 Arquivos foram Baixados com Sucesso."}},
        {{"acbr-nfse"}, // "Todos"
         {"   -> " + joined(p, "raiz.xsd .. Concluído"), "   -> " + joined(p, "Abaco/1.00"),
          "   -> " + joined(p, "Abaco/1.00/servico.xsd .. Concluído"),
          "2 Arquivos foram Baixados com Sucesso."}},
    };
    for (const Case& c : cases) {
        QString inText, outText, errText;
        QTextStream in(&inText), out(&outText), err(&errText);
        const QStringList arguments =
            QStringList{"--pasta-principal", t.work.path(), "--servidor", "2",
                        "--pasta-schemas",   w("Schemas")} +
            c.operation;
        EXPECT_EQ(cli::run(arguments, t.work.path(), {in, out, err, false}), 0)
            << errText.toStdString();
        out.flush();
        const QStringList log = outText.split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(batchLines(log, "ListaACBrNFSe.txt"), c.lines) << outText.toStdString();
        EXPECT_EQ(errText, "");
    }
}

// Every case one at a time and four at once ([Transferencia] Conexoes): what the customer sees
// is the same.
INSTANTIATE_TEST_SUITE_P(Connections, AcbrPackages, ::testing::Values(1, 4));
