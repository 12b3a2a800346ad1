/*
 * Runs the ACBr package installs end to end against a served file tree and compares the log, the
 * messages, the progress bar, the server's requests and the package folder with exact
 * expectations. In the fixture, t.put() decides what the server offers and t.work.write() what the
 * customer already has; run() then passes the install through the operation frame with the
 * recording view. Tree and view are shared by all runs of one test, so a second run starts from
 * the folders the first one left, and the view has to be replaced before it. The log must come in
 * list order with one connection and with four, while the order of the requests is compared only
 * through asTaken(). The commit test at the end works without the fixture: it kills a separate
 * process in mid-commit and lets a second one finish the work.
 */
#include "fiscal/AcbrPackages.h"
#include "cli/CliApp.h"
#include "common/IniFile.h"
#include "run/OperationFrame.h"
#include "support/CliProcess.h"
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
    // indexOf compares whole lines, so the list name must be complete. The header itself is left
    // out: from "a", header, "b" only "b" comes back.
    const qsizetype header = log.indexOf("Baixando Arquivos da Lista ... " + listName);
    // A missing header gives -1, and mid(-1 + 1) would return the entire log; the empty list makes
    // the failed comparison point to the header instead.
    return header < 0 ? QStringList{} : log.mid(header + 1);
}

// Every file and folder below folder, relative, sorted; hidden entries included.
QStringList tree(const QString& folder)
{
    QStringList entries;
    // Hidden entries matter twice: the tests install a file named .oculto, and a staging folder
    // left in the package has a name that starts with a dot. Without the flag both would go
    // unnoticed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, so the entries are sorted here and expectations must follow
    // the same order: by character code, dot before capitals, capitals before small letters.
    // ".oculto" thus stands before "Antigos", and "Tipos.XSD" before "falta.txt".
    entries.sort();
    return entries;
}

// The test parameter is the number of connections. What a test expects of the log, the bar and the
// files may not depend on it; only the order of the server's requests may.
class AcbrPackages : public ::testing::TestWithParam<int>
{
protected:
    AcbrPackages()
    {
        // The members are built before this body runs and the test body comes after it, so the
        // setting is on disk before the first install of each test.
        IniFile(t.iniPath()).write("Transferencia", "Conexoes", QString::number(GetParam()));
    }

    // One tree serves the whole test: what was put for the first run is still offered in the
    // second, and what the first run left on disk is what the second one finds.
    ServedTree t;
    // Tests assign a new RecordingView to this member instead of declaring another one, so run()
    // and the lambdas that refer to it go on using the same object.
    RecordingView view;

    QString w(const QString& relative) const { return t.work.file(relative); }
    // The server sees the entries in the order they are taken up: several at once, any order.
    QStringList asTaken(QStringList lines) const
    {
        // With one connection the requests must match the list's order exactly. With more, both
        // sides are sorted, which still counts repeats: a file asked for three times must appear
        // three times. Use it on both sides of a comparison, or the sorted half will not match.
        if (GetParam() > 1)
            lines.sort();
        return lines;
    }

    // The expected captions and messages include what the frame adds around the operation, such as
    // "Progresso Total - Concluído", so the fixture's installs are not called directly.
    Outcome run(const std::function<Outcome()>& operation) { return frame::run(view, operation); }
};

} // namespace

// The package goes only once the new one came whole: a file that cannot be fetched leaves
// the installed package as it was (nothing installed, nothing deleted); once every file comes,
// the package folder holds the new package and nothing else.
TEST_P(AcbrPackages, NFeRunReplacesThePackageOnlyOnceEveryFileCame)
{
    // falta.xsd is listed but not put on the server, so it is the one entry that fails; the other
    // two come.
    t.put("ListaACBrNFe.txt", "nfe_v4.00.xsd\r\nleiauteNFe_v4.00.xsd\r\nfalta.xsd\r\n");
    t.put("ACBrNFe/nfe_v4.00.xsd", "<nfe/>");
    t.put("ACBrNFe/leiauteNFe_v4.00.xsd", "<leiaute/>");
    // The installed package has one file of each kind an early clearing would hit: one the list
    // does not name, one the new package also has but with other bytes, one in a subfolder and a
    // hidden one.
    t.work.write("Schemas/ACBrNFe/velho.xsd", "old");
    t.work.write("Schemas/ACBrNFe/nfe_v4.00.xsd", "<nfe antigo/>");
    t.work.write("Schemas/ACBrNFe/Antigos/antigo.xsd", "old");
    t.work.write("Schemas/ACBrNFe/.oculto", "old");
    // A list left over from before. If the run read it instead of fetching the served one, it
    // would ask for stale.xsd and the three expected entries would be missing.
    t.work.write("Downloads/ListaACBrNFe.txt", "stale.xsd\r\n");
    // fields(0) makes the run use the FTP server, whose requests are read from t.ftp below; the
    // tests with fields(2) use HTTP.
    const Fields f = t.fields(0);
    const QString package = w("Schemas/ACBrNFe");
    const QStringList installed = {".oculto", "Antigos", "Antigos/antigo.xsd", "nfe_v4.00.xsd",
                                   "velho.xsd"};
    // The same list is expected again after the failed run, which proves nothing unless the
    // starting state was right; hence an ASSERT.
    ASSERT_EQ(tree(package), installed);

    EXPECT_EQ(run([&] { return fiscal::installAcbrNFe(f, view, t.session.remote()); }),
              Outcome::SomethingFailed);

    // The lines both runs share: they differ only from the third entry on. The discarding step is
    // logged here before the download, although the files on disk stay until every entry has come,
    // so the log line alone does not mean that anything was deleted.
    const QStringList head = {"Verificando Estrutura das Pastas...",
                              "   -> " + w("Sistema"),
                              "   -> " + w("Sistema"),
                              "   -> " + w("Fiscal"),
                              "   -> " + w("Fiscal/NFeACBr"),
                              "   -> " + w("Fiscal/NFeACBr/Retornos"),
                              "   -> " + w("Fiscal/XMLsDestinados"),
                              "   -> " + package,
                              " ",
                              "Descartando Arquivos Desnecessários...",
                              "   -> " + package,
                              " ",
                              "Efetuando Download da Lista de Arquivos...",
                              "   -> ListaACBrNFe.txt .. Concluído",
                              " ",
                              "Baixando Arquivos da Lista ... ListaACBrNFe.txt",
                              "   -> " + joined(package, "nfe_v4.00.xsd .. Concluído"),
                              "   -> " + joined(package, "leiauteNFe_v4.00.xsd .. Concluído")};
    // The third entry has no "Concluído" and is followed by its three attempts. The counts add up
    // to the list: 2 fetched and 1 not, of 3 entries.
    EXPECT_EQ(
        view.log,
        (head + QStringList{"   -> " + joined(package, "falta.xsd")} + kRetries +
         QStringList{"2 Arquivos foram Baixados com Sucesso.", "1 Arquivos não foram Baixados.",
                     " ", "Pacote não Atualizado: nenhum arquivo foi instalado ou excluído."}));
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join("\n").toStdString();
    EXPECT_EQ(tree(package), installed);
    // The names cannot show whether this file was replaced, because the old and the new package
    // both have it; its bytes can.
    EXPECT_EQ(readAll(joined(package, "nfe_v4.00.xsd")), "<nfe antigo/>");
    // The structure step is not undone by the failure: the working folders it made remain, and
    // only the package folder is kept as it was.
    for (const char* folder : {"Fiscal/NFeACBr/Retornos", "Fiscal/XMLsDestinados"})
        EXPECT_TRUE(QDir(w(folder)).exists()) << folder;
    EXPECT_FALSE(QFile::exists(w("Downloads/ListaACBrNFe.txt"))) << "the list is dropped";
    // No closing message, no result line, and lBarraGeral keeps the frame's captions.
    EXPECT_EQ(view.eventsStartingWith("caption Total"),
              (QStringList{"caption Total: Progresso Total",
                           "caption Total: Progresso Total - Concluído"}));
    // The maximum is the number of entries, and the failed one advances the bar as well, so it
    // ends at 3 of 3 and not at 2.
    EXPECT_EQ(view.total.max(), 3);
    EXPECT_EQ(view.total.position(), 3);
    // Six requests: one for the list, one for each of the two files that came and three for
    // falta.xsd.
    EXPECT_EQ(asTaken(t.ftp.logLines("RETR")),
              asTaken(QStringList{
                  "RETR downloads/ListaACBrNFe.txt", "RETR downloads/ACBrNFe/nfe_v4.00.xsd",
                  "RETR downloads/ACBrNFe/leiauteNFe_v4.00.xsd", "RETR downloads/ACBrNFe/falta.xsd",
                  "RETR downloads/ACBrNFe/falta.xsd", "RETR downloads/ACBrNFe/falta.xsd"}));

    // The one change before the second run. The other two files are still served, so the different
    // outcome comes from this file alone.
    t.put("ACBrNFe/falta.xsd", "<agora/>");
    view = RecordingView();
    EXPECT_EQ(run([&] { return fiscal::installAcbrNFe(f, view, t.session.remote()); }),
              Outcome::Success);
    EXPECT_EQ(view.log, (head + QStringList{"   -> " + joined(package, "falta.xsd .. Concluído"),
                                            "3 Arquivos foram Baixados com Sucesso."}));
    // The leftovers are gone with the hidden file and the subfolder, so the folder was replaced as
    // a whole and not merely written over.
    EXPECT_EQ(tree(package), (QStringList{"falta.xsd", "leiauteNFe_v4.00.xsd", "nfe_v4.00.xsd"}));
    EXPECT_EQ(readAll(joined(package, "nfe_v4.00.xsd")), "<nfe/>");
}

// The provider entry "Actcon\2.02" picks the list entries that begin with it. Of the 13 entries,
// numbers 5 to 12 qualify; the four before and the last one are passed over.
TEST_P(AcbrPackages, NFSeRunWithAProviderEntry)
{
    // The list mixes folders, files, a folder named twice and a name in capitals. An entry is
    // fetched when it ends in ".xsd" or ".txt" in small letters; the others, "Tipos.XSD" among
    // them, become folders. The second "Actcon\2.02" adds no log line, as the folder is there by
    // then.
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
    // The files of entries outside the filter are served too, so their absence from the requests
    // shows that they were passed over and not that they could not be had.
    t.put("ACBrNFSe/servico_enviar_lote_rps_envio.xsd", "root");
    t.put("ACBrNFSe/Actcon/2.01/nfse.xsd", "2.01");
    t.put("ACBrNFSe/Actcon/2.02/nfse.xsd", "2.02");
    t.put("ACBrNFSe/Actcon/2.02/1504422/Producao/nfse.xsd", "producao");
    t.put("ACBrNFSe/Betha/2.02/nfse.xsd", "betha");
    // A file of another provider: it must survive the failed run and disappear with the successful
    // one.
    t.work.write("Schemas/ACBrNFSe/Abaco/1.00/velho.xsd", "old");
    const Fields f = t.fields(0);

    EXPECT_EQ(
        run([&] { return fiscal::installAcbrNFSe(f, "Actcon\\2.02", view, t.session.remote()); }),
        Outcome::SomethingFailed);

    const QString p = w("Schemas/ACBrNFSe");
    // The lines name the final paths, although after this run nothing is found there. Folder
    // entries are logged without "Concluído" and are left out of the counts: two files came, one
    // did not.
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
         QStringList{"2 Arquivos foram Baixados com Sucesso.", "1 Arquivos não foram Baixados.",
                     " ", "Pacote não Atualizado: nenhum arquivo foi instalado ou excluído."}));
    EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join("\n").toStdString();
    // Not even the folders logged for Actcon remain; only the other provider's old part is there.
    const QStringList installed = {"Abaco", "Abaco/1.00", "Abaco/1.00/velho.xsd"};
    EXPECT_EQ(tree(p), installed);
    // Remotely the backslashes are slashes; the entries passed over advance the bar too.
    EXPECT_EQ(asTaken(t.ftp.logLines("RETR")),
              asTaken(QStringList{"RETR downloads/ListaACBrNFSe.txt",
                                  "RETR downloads/ACBrNFSe/Actcon/2.02/nfse.xsd",
                                  "RETR downloads/ACBrNFSe/Actcon/2.02/1504422/Producao/nfse.xsd",
                                  "RETR downloads/ACBrNFSe/Actcon/2.02/falta.txt",
                                  "RETR downloads/ACBrNFSe/Actcon/2.02/falta.txt",
                                  "RETR downloads/ACBrNFSe/Actcon/2.02/falta.txt"}));
    // All 13 entries count, although only eight match the provider and three of those are files to
    // fetch.
    EXPECT_EQ(view.total.max(), 13);
    EXPECT_EQ(view.total.position(), 13);
    EXPECT_FALSE(QFile::exists(w("Downloads/ListaACBrNFSe.txt")));

    // Whole, the provider's part replaces the package folder, the other providers included
    // (a run of one provider entry empties the folder as the whole package's does).
    t.put("ACBrNFSe/Actcon/2.02/falta.txt", "agora");
    view = RecordingView();
    EXPECT_EQ(
        run([&] { return fiscal::installAcbrNFSe(f, "Actcon\\2.02", view, t.session.remote()); }),
        Outcome::Success);
    // The count is the last line, so a successful run adds no closing message. The three files are
    // the two nfse.xsd and falta.txt.
    EXPECT_EQ(view.log.last(), "3 Arquivos foram Baixados com Sucesso.");
    EXPECT_EQ(
        tree(p),
        (QStringList{"Actcon", "Actcon/2.02", "Actcon/2.02/1504422", "Actcon/2.02/1504422/Producao",
                     "Actcon/2.02/1504422/Producao/nfse.xsd", "Actcon/2.02/Tipos.XSD",
                     "Actcon/2.02/falta.txt", "Actcon/2.02/nfse.xsd"}));
    // The ending is compared with its capitals, so ".XSD" does not make a file: the entry ends up
    // as a folder of that name.
    EXPECT_TRUE(QFileInfo(joined(p, "Actcon/2.02/Tipos.XSD")).isDir());
    EXPECT_EQ(readAll(joined(p, "Actcon/2.02/1504422/Producao/nfse.xsd")), "producao");
}

// The filter is a plain comparison of beginnings, with no stop at a separator. "CTA" therefore
// also takes "CTAConsult\1.00\consult.xsd", but neither "CT\1.00\ct.xsd", which is too short, nor
// "cta\1.00\minusculo.xsd", where the letters' case differs. An empty provider takes every entry,
// and one that matches nothing still ends in Success with 0 files.
TEST_P(AcbrPackages, ProviderFilter)
{
    struct Case
    {
        const char* provider;
        // The list as the server sends it. Each entry, the last one too, has to end in "\r\n",
        // because the bar's maximum is compared with the number of line ends.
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
    // One set of files serves all the cases. minusculo.xsd is offered as well, so that only the
    // filter can keep it out of the log.
    t.put("ACBrNFSe/CTA/1.00/cta.xsd", "cta");
    t.put("ACBrNFSe/CTAConsult/1.00/consult.xsd", "consult");
    t.put("ACBrNFSe/cta/1.00/minusculo.xsd", "minusculo");
    t.put("ACBrNFSe/Abaco/1.00/servico.xsd", "abaco");
    t.put("ACBrNFSe/raiz.xsd", "raiz");
    const Fields f = t.fields(2);
    const QString p = w("Schemas/ACBrNFSe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        // Each case overwrites the served list; the files and the work folder carry over from the
        // case before.
        t.put("ListaACBrNFSe.txt", c.list);
        view = RecordingView();
        EXPECT_EQ(
            run([&] { return fiscal::installAcbrNFSe(f, c.provider, view, t.session.remote()); }),
            Outcome::Success);
        QStringList expected;
        // "   -> P/" is eight characters long, so mid(8) leaves the path inside the package: "
        // -> P/CTA/1.00" gives "CTA/1.00", which is joined to the real folder. Lines without that
        // beginning, such as the counts, stay as they are.
        for (const QString& line : c.lines)
            expected << (line.startsWith("   -> P/") ? "   -> " + joined(p, line.mid(8)) : line);
        // The local side keeps the entry's backslashes as folders.
        EXPECT_EQ(batchLines(view.log, "ListaACBrNFSe.txt"), expected);
        // Entries passed over advance the bar too, so it fills even in the cases where nothing is
        // fetched.
        EXPECT_EQ(view.total.position(), view.total.max());
        // Counted from the served file: the first case has 8 line ends, hence a maximum of 8
        // although just two files come. Empty entries count as well.
        EXPECT_EQ(view.total.max(),
                  readAll(t.root.file("downloads/ListaACBrNFSe.txt")).count('\n'));
    }
}

TEST_P(AcbrPackages, MDFeRunOverHttp)
{
    t.put("ListaACBrMDFe.txt", "mdfe_v3.00.xsd\r\nsub\\x.xsd\r\n");
    t.put("ACBrMDFe/mdfe_v3.00.xsd", "mdfe");
    const Fields f = t.fields(2);
    EXPECT_EQ(run([&] { return fiscal::installAcbrMDFe(f, view, t.session.remote()); }),
              Outcome::SomethingFailed);
    const QString p = w("Schemas/ACBrMDFe");
    // The heading and the eight folders after it; the lines from the list's header on are compared
    // separately below.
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
         QStringList{"1 Arquivos foram Baixados com Sucesso.", "1 Arquivos não foram Baixados.",
                     " ", "Pacote não Atualizado: nenhum arquivo foi instalado ou excluído."}));
    // The list has to arrive before anything in it can be asked for, so these two requests come
    // first with one connection as with four.
    EXPECT_EQ(t.http.logLines("GET").mid(0, 2),
              (QStringList{"GET /downloads/ListaACBrMDFe.txt",
                           "GET /downloads/ACBrMDFe/mdfe_v3.00.xsd"}));
    EXPECT_TRUE(t.ftp.logLines("USER").isEmpty()) << "no FTP connection with the HTTP choice";
}

// Three runs that stop at different points: when the list is opened, when the package folder is
// made and at the login. The refused login stands last because nothing in the test takes that
// fault back.
TEST_P(AcbrPackages, EndsEarly)
{
    // A missing list: the list file cannot be opened, and the package stays as it was.
    t.work.write("Schemas/ACBrNFe/velho.xsd", "old");
    const Fields f = t.fields(2);
    EXPECT_EQ(run([&] { return fiscal::installAcbrNFe(f, view, t.session.remote()); }),
              Outcome::EndedEarly);
    // The missing list goes through the same three attempts as any file. The header of the batch
    // is still logged, but no counts follow, since the run stops when the list cannot be opened.
    EXPECT_EQ(view.log.mid(view.log.indexOf("Efetuando Download da Lista de Arquivos...")),
              (QStringList{"Efetuando Download da Lista de Arquivos...", "   -> ListaACBrNFe.txt"} +
               kRetries + QStringList{" ", "Baixando Arquivos da Lista ... ListaACBrNFe.txt"}));
    ASSERT_EQ(view.messages.size(), 1);
    // Only the beginning is compared, because the rest gives the reason why the file could not be
    // opened.
    EXPECT_TRUE(view.messages[0].startsWith("Erro: ")) << view.messages[0].toStdString();
    EXPECT_EQ(tree(w("Schemas/ACBrNFe")), QStringList{"velho.xsd"});

    // An empty schemas folder: the package folder would land in the root.
    Fields empty = t.fields(2);
    empty.schemasFolder.clear();
    view = RecordingView();
    EXPECT_EQ(run([&] { return fiscal::installAcbrNFSe(empty, "", view, t.session.remote()); }),
              Outcome::EndedEarly);
    // The folder that could not be made is the last line: the run stops there, before it logs the
    // discarding or the download of the list.
    EXPECT_EQ(view.log.last(), "   -> " + joined("", "ACBrNFSe"));
    EXPECT_EQ(view.messages, QStringList{"Erro: Unable to create directory"});

    // A refused login: the warning and nothing else.
    t.ftp.setFaults({.refuseLogin = true});
    view = RecordingView();
    EXPECT_EQ(run([&] { return fiscal::installAcbrMDFe(t.fields(0), view, t.session.remote()); }),
              Outcome::EndedEarly);
    // Not even the heading of the folder check is there, so the login is tried before any folder
    // is touched. It takes fields(0), since the fault is set on the FTP server.
    EXPECT_EQ(view.log, QStringList{});
    EXPECT_EQ(view.messages, QStringList{"Aviso: Falha ao Conectar ao Servidor de Arquivos!"});
}

// Goes through the command line instead of the fixture's run() and view, so the log is read back
// from the text written to the output.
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
        // The operation's words come after the options, so the provider entry, when given, is the
        // last argument.
        const QStringList arguments =
            QStringList{"--pasta-principal", t.work.path(), "--servidor", "2",
                        "--pasta-schemas",   w("Schemas")} +
            c.operation;
        EXPECT_EQ(cli::run(arguments, t.work.path(), {in, out, err, false}), 0)
            << errText.toStdString();
        out.flush();
        // Skipping the empty parts drops what follows the final line end. The separating lines
        // survive, as they hold one blank and are not empty.
        const QStringList log = outText.split('\n', Qt::SkipEmptyParts);
        // The lines must match down to the end, so nothing may be printed after the count of
        // files.
        EXPECT_EQ(batchLines(log, "ListaACBrNFSe.txt"), c.lines) << outText.toStdString();
        EXPECT_EQ(errText, "");
    }
}

// Every case one at a time and four at once ([Transferencia] Conexoes): what the customer sees
// is the same.
INSTANTIATE_TEST_SUITE_P(Connections, AcbrPackages, ::testing::Values(1, 4));

// The package is put in place by the application install's staged commit: killed in the
// middle of it, every file of the package folder holds its old or its new bytes, and the next
// run on that package finishes the commit first and says so.
TEST(AcbrPackageCommit, AKilledCommitIsFinishedByTheNextRun)
{
    ServedTree t;
    QByteArray list;
    // Six new files, of which 0, 2 and 4 replace an older one and 1, 3 and 5 are additions, so the
    // commit has both kinds to do. The number in the content ties the bytes to the file.
    for (int i = 0; i < 6; ++i) {
        const QString name = QString("s%1.xsd").arg(i);
        list += name.toUtf8() + "\r\n";
        t.put("ACBrNFe/" + name, "novo " + QByteArray::number(i));
        if (i % 2 == 0)
            t.work.write("Schemas/ACBrNFe/" + name, "velho " + QByteArray::number(i));
    }
    t.put("ListaACBrNFe.txt", list);
    // Not in the list: the finished commit must remove it, but it has to be there still when the
    // process is killed.
    t.work.write("Schemas/ACBrNFe/antigo.xsd", "velho");
    // Both processes get the same arguments, so the second works on the very package the first one
    // left half done.
    const QStringList arguments = {
        "--pasta-principal", t.work.path(), "--pasta-schemas", t.work.file("Schemas"),
        "--servidor",        "2",           "acbr-nfe"};
    const QString package = t.work.file("Schemas/ACBrNFe");
    // Looks at the disk at each call, since the folder exists after the kill and must be gone at
    // the end. The dot in front of the name makes the Hidden flag necessary.
    const auto staging = [&] {
        return QDir(package).entryList({".descompactando-*"},
                                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };

    // The child stops at the named point of the commit and waits there, so the kill lands in the
    // middle of it without depending on timing.
    CliProcess killed(t.work.path(), arguments, "commit-colocado:3");
    // If the child had not stopped there, the kill could hit a run that was already over and the
    // checks below would say nothing about a broken commit.
    ASSERT_TRUE(killed.paused()) << killed.errors().toStdString();
    killed.kill();
    // Which files are already in place is left open; each must be wholly old or wholly new. "-"
    // stands for a file that does not exist: for 1, "-" or "novo 1" will do, for 2, "velho 2" or
    // "novo 2". A half-written file matches neither.
    for (int i = 0; i < 6; ++i) {
        const QString path = joined(package, QString("s%1.xsd").arg(i));
        const QByteArray now = QFileInfo::exists(path) ? readAll(path) : QByteArray("-");
        const QByteArray old = i % 2 == 0 ? "velho " + QByteArray::number(i) : "-";
        EXPECT_TRUE(now == old || now == "novo " + QByteArray::number(i)) << i << now.constData();
    }
    // Removing what the new package does not have must not have happened yet at this point.
    EXPECT_EQ(readAll(joined(package, "antigo.xsd")), "velho");
    ASSERT_EQ(staging().size(), 1);
    // The name is kept now because the next run removes the folder, and its log has to name it.
    const QString left = joined(package, staging()[0]);

    QString out;
    CliProcess next(t.work.path(), arguments);
    EXPECT_EQ(next.finish(&out), 0) << out.toStdString() << next.errors().toStdString();
    // The resumed commit is reported right after the package folder's own line and before
    // "Descartando", so the old work is finished before the new run discards anything.
    EXPECT_TRUE(out.contains("   -> " + QDir::toNativeSeparators(package) +
                             "\nRetomando Atualização Interrompida...\n   -> " +
                             QDir::toNativeSeparators(left) +
                             "\nAtualização Interrompida Concluída.\n \n \nDescartando"))
        << out.toStdString();
    // antigo.xsd is gone, and so is the staging folder, which tree() would list although it is
    // hidden.
    EXPECT_EQ(tree(package),
              (QStringList{"s0.xsd", "s1.xsd", "s2.xsd", "s3.xsd", "s4.xsd", "s5.xsd"}));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(readAll(joined(package, QString("s%1.xsd").arg(i))),
                  "novo " + QByteArray::number(i));
}
