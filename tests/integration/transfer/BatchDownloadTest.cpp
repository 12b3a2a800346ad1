#include "common/IniFile.h"
#include "common/OperationError.h"
#include "common/Paths.h"
#include "support/Expected.h"
#include "support/HeldFiles.h"
#include "support/PrintFields.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "transfer/Downloads.h"
#include "transfer/FileServerSession.h"
#include "transfer/PackageList.h"
#include "transfer/PackageLists.h"
#include "transfer/ServerSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>

namespace {

using V = transfer::BatchDownload::Variation;
const QString P = "      ...";
const QStringList kThreeFailures = {P + " Falhou 1", P + "    Falhou 2", P + "       Falhou 3"};

// [Transferencia] Conexoes in the sandbox's settings file.
void setConnections(const ServedTree& t, int connections)
{
    IniFile(t.iniPath()).write("Transferencia", "Conexoes", QString::number(connections));
}

// Every file below folder, relative, with its contents.
std::map<QString, QByteArray> tree(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = readAll(path);
    }
    return files;
}

// The remote paths a server was asked to send, decoded, each once, in order.
QStringList retrieved(const TestServer& server)
{
    QStringList paths;
    for (const QString& line : server.log()) {
        QString path;
        if (line.startsWith("RETR "))
            path = line.mid(5);
        else if (line.startsWith("GET /"))
            path = QUrl::fromPercentEncoding(line.mid(5).toUtf8());
        if (!path.isEmpty() && !paths.contains(path))
            paths << path;
    }
    return paths;
}

struct Case
{
    const char* name;
    QByteArray list;
    std::map<QString, QByteArray> served;   // below the remote prefix
    std::map<QString, QByteArray> existing; // below the local folder, before the batch
    V variation;
    QString provider;
    QStringList log; // after the list header; {L} stands for the local folder
    int succeeded;
    int failed;
    std::map<QString, QByteArray> after; // below the local folder
    QStringList asked;                   // remote paths below the prefix
    // A served name a Windows file name cannot hold (a trailing blank, a backslash): a test
    // running there cannot make the file.
    bool linuxNameOnly = false;
};

// A log line of the table with its local side in the platform's form: "{L}/a/b" is a/b in
// the batch's folder, joined as the program joins it.
QString localLine(const QString& line, const QString& local)
{
    const qsizetype at = line.indexOf("{L}/");
    if (at < 0)
        return QString(line).replace("{L}", local);
    const qsizetype end = line.indexOf(" .. ", at);
    const qsizetype stop = end < 0 ? line.size() : end;
    const QString entry = line.mid(at + 4, stop - at - 4);
    // A refused entry is shown as the list gives it; a taken one as the local path.
    const bool refused = line.contains(" .. Recusado (");
    return line.left(at) + (refused ? paths::in(local, entry) : joined(local, entry)) +
           line.mid(stop);
}

} // namespace

TEST(BatchDownload, EdgeCasesOverFtpAndHttp)
{
    const Case cases[] = {
        {"empty list",
         "",
         {},
         {},
         V::None,
         {},
         {"0 Arquivos foram Baixados com Sucesso."},
         0,
         0,
         {},
         {}},
        {"final line break adds no entry",
         "a.txt\r\nb.txt\r\nc.txt\r\n",
         {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}},
         {},
         V::None,
         {},
         {"   -> {L}/a.txt .. Concluído", "   -> {L}/b.txt .. Concluído",
          "   -> {L}/c.txt .. Concluído", "3 Arquivos foram Baixados com Sucesso."},
         3,
         0,
         {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}},
         {"a.txt", "b.txt", "c.txt"}},
        {"no final line break",
         "a.txt\r\nb.txt\r\nc.txt",
         {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}},
         {},
         V::None,
         {},
         {"   -> {L}/a.txt .. Concluído", "   -> {L}/b.txt .. Concluído",
          "   -> {L}/c.txt .. Concluído", "3 Arquivos foram Baixados com Sucesso."},
         3,
         0,
         {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}},
         {"a.txt", "b.txt", "c.txt"}},
        {"empty line is an entry that fails",
         "a.txt\r\n\r\nb.txt",
         {{"a.txt", "A"}, {"b.txt", "B"}},
         {},
         V::None,
         {},
         QStringList{"   -> {L}/a.txt .. Concluído", "   -> {L}/"} + kThreeFailures +
             QStringList{"   -> {L}/b.txt .. Concluído", "2 Arquivos foram Baixados com Sucesso.",
                         "1 Arquivos não foram Baixados."},
         2,
         1,
         {{"a.txt", "A"}, {"b.txt", "B"}},
         {"a.txt", "b.txt"}},
        {"trailing blank and dot: asked as listed, stored as Windows stores the name",
         "a.txt \nb.txt. .\n",
         {{"a.txt ", "blank"}, {"b.txt. .", "dot"}},
         {{"a.txt", "old"}},
         V::None,
         {},
         {"   -> {L}/a.txt .. Concluído", "   -> {L}/b.txt .. Concluído",
          "2 Arquivos foram Baixados com Sucesso."},
         2,
         0,
         {{"a.txt", "blank"}, {"b.txt", "dot"}},
         {"a.txt ", "b.txt. ."},
         true},
        {"names Windows cannot hold are refused, whatever the server has",
         "CON\nsub\\nul.txt\na<b.txt\nnota.xml:Zone.Identifier\nok.txt\n",
         {{"ok.txt", "ok"}},
         {},
         V::None,
         {},
         {"   -> {L}/CON .. Recusado (nome reservado do Windows: CON)",
          "   -> {L}/sub\\nul.txt .. Recusado (nome reservado do Windows: NUL)",
          "   -> {L}/a<b.txt .. Recusado (caractere < não aceito pelo Windows)",
          "   -> {L}/nota.xml:Zone.Identifier .. Recusado (\":\" fora da posição da unidade)",
          "   -> {L}/ok.txt .. Concluído", "1 Arquivos foram Baixados com Sucesso.",
          "4 Arquivos não foram Baixados."},
         1,
         4,
         {{"ok.txt", "ok"}},
         {"ok.txt"}},
        {"two failures out of five; old copies go first",
         "1.txt\n2.txt\n3.txt\n4.txt\n5.txt\n",
         {{"1.txt", "1"}, {"3.txt", "3"}, {"5.txt", "5"}},
         {{"2.txt", "old"}, {"3.txt", "old"}},
         V::None,
         {},
         QStringList{"   -> {L}/1.txt .. Concluído", "   -> {L}/2.txt"} + kThreeFailures +
             QStringList{"   -> {L}/3.txt .. Concluído", "   -> {L}/4.txt"} + kThreeFailures +
             QStringList{"   -> {L}/5.txt .. Concluído", "3 Arquivos foram Baixados com Sucesso.",
                         "2 Arquivos não foram Baixados."},
         3,
         2,
         {{"1.txt", "1"}, {"3.txt", "3"}, {"5.txt", "5"}},
         {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}},
        {"keep a backup",
         "k1.txt\nk2.txt\nk3.txt\n",
         {{"k1.txt", "new"}, {"k3.txt", "new"}},
         {{"k1.txt", "old1"}, {"k2.txt", "old2"}},
         V::KeepBackup,
         {},
         QStringList{"   -> {L}/k1.txt .. Concluído", "   -> {L}/k2.txt"} + kThreeFailures +
             QStringList{"   -> {L}/k3.txt .. Concluído", "2 Arquivos foram Baixados.",
                         "1 Arquivos não foram Baixados."},
         2,
         1,
         {{"k1.txt", "new"}, {"k3.txt", "new"}}, // old copies in Backups, checked below
         {"k1.txt", "k2.txt", "k3.txt"}},
        {"NFS-e: plain prefix, folders, upper-case XSD, slashes remotely",
         "CTA\nCTA\\a.xsd\nCTAConsult\nCTAConsult\\v1\\b.txt\nAbaco\\c.xsd\nCTA\\UP.XSD\nCTA\n\n"
         "a.xsd\n",
         {{"CTA/a.xsd", "a"}, {"CTAConsult/v1/b.txt", "b"}, {"Abaco/c.xsd", "c"}},
         {{"CTAConsult/v1/keep", "k"}},
         V::ProviderFilter,
         "CTA",
         {"   -> {L}/CTA", "   -> {L}/CTA/a.xsd .. Concluído",
          "   -> {L}/CTAConsult/v1/b.txt .. Concluído", "   -> {L}/CTA/UP.XSD",
          "2 Arquivos foram Baixados com Sucesso."},
         2,
         0,
         {{"CTA/a.xsd", "a"}, {"CTAConsult/v1/b.txt", "b"}, {"CTAConsult/v1/keep", "k"}},
         {"CTA/a.xsd", "CTAConsult/v1/b.txt"}},
        {"NFS-e, all providers: the empty entry is the package folder itself",
         "\nX\\y.xsd\n",
         {{"X/y.xsd", "y"}},
         {{"X/old", "o"}},
         V::ProviderFilter,
         "",
         {"   -> {L}/X/y.xsd .. Concluído", "1 Arquivos foram Baixados com Sucesso."},
         1,
         0,
         {{"X/y.xsd", "y"}, {"X/old", "o"}},
         {"X/y.xsd"}},
        {"other lists send backslashes to the server unchanged",
         "Sub\\a.txt\n",
         {{"Sub\\a.txt", "raw"}},
         {{"Sub/keep", "k"}},
         V::None,
         {},
         {"   -> {L}/Sub/a.txt .. Concluído", "1 Arquivos foram Baixados com Sucesso."},
         1,
         0,
         {{"Sub/a.txt", "raw"}, {"Sub/keep", "k"}},
         {"Sub\\a.txt"},
         true},
        {"entries leaving the folder are refused",
         "..\\evil.txt\nok.txt\n/tmp/abs.txt\nsub/../../x.txt\n",
         {{"ok.txt", "ok"}},
         {},
         V::None,
         {},
         {"   -> {L}/..\\evil.txt .. Recusado (fora da pasta)", "   -> {L}/ok.txt .. Concluído",
          "   -> {L}//tmp/abs.txt .. Recusado (fora da pasta)",
          "   -> {L}/sub/../../x.txt .. Recusado (fora da pasta)",
          "1 Arquivos foram Baixados com Sucesso.", "3 Arquivos não foram Baixados."},
         1,
         3,
         {{"ok.txt", "ok"}},
         {"ok.txt"}},
    };

    ServedTree t;
    int n = 0;
    // One at a time, and four at once: the same lines, counters, bars and files.
    for (const int connections : {1, 4})
        for (const Case& c : cases) {
            if (expected::windows && c.linuxNameOnly)
                continue;
            for (int server : {0, 2}) {
                ++n;
                SCOPED_TRACE(QString("%1, server %2, %3 connections")
                                 .arg(c.name)
                                 .arg(server)
                                 .arg(connections)
                                 .toStdString());
                setConnections(t, connections);
                // Each run its own backups: an earlier run's would keep the current file in place.
                QDir(t.work.file("Backups")).removeRecursively();
                QDir().mkpath(t.work.file("Backups"));
                const QString listName = QString("Lista%1.txt").arg(n);
                const QString prefix = QString("downloads/P%1/").arg(n);
                t.root.write(QString("downloads/") + listName, c.list);
                for (const auto& [path, bytes] : c.served)
                    t.root.write(prefix + path, bytes);
                const QString local = t.work.file(QString("case%1/pkg").arg(n));
                QDir().mkpath(local);
                for (const auto& [path, bytes] : c.existing)
                    t.work.write(QString("case%1/pkg/").arg(n) + path, bytes);
                t.work.write(QString("case%1/evil.txt").arg(n), "untouched");

                RecordingView view;
                const Fields f = t.fields(server);
                ASSERT_TRUE(transfer::connectIfFtp(f, view, t.session.remote()));
                TestServer& srv = server == 2 ? t.http : t.ftp;
                srv.clearLog();
                transfer::fetchLists({listName}, f, view, t.session.remote());
                const transfer::BatchResult result = transfer::batchDownload(
                    {listName, prefix, local, c.variation, c.provider}, f, view, t.session.remote());

                QStringList expected = {"Efetuando Download da Lista de Arquivos...",
                                        "   -> " + listName + " .. Concluído", " ",
                                        "Baixando Arquivos da Lista ... " + listName};
                for (const QString& line : c.log)
                    expected << localLine(line, local);
                EXPECT_EQ(view.log, expected) << view.details.join('\n').toStdString();
                EXPECT_EQ(result.succeeded, c.succeeded);
                EXPECT_EQ(result.failed, c.failed);
                EXPECT_EQ(view.currentCaption, "Baixando Arquivos");
                const int entries = static_cast<int>(
                    transfer::readPackageList(transfer::localList(f, listName)).size());
                EXPECT_EQ(view.total.max(), entries);
                EXPECT_EQ(view.total.position(), entries);
                EXPECT_EQ(tree(local), c.after);
                EXPECT_EQ(readAll(t.work.file(QString("case%1/evil.txt").arg(n))), "untouched");
                QStringList asked{"downloads/" + listName};
                for (const QString& path : c.asked)
                    asked << prefix + path;
                QStringList got = retrieved(srv);
                if (connections > 1) { // the servers see the entries in the order they are taken up
                    std::sort(asked.begin(), asked.end());
                    std::sort(got.begin(), got.end());
                }
                EXPECT_EQ(got, asked);

                transfer::dropLists({listName}, f, view);
                EXPECT_FALSE(QFile::exists(transfer::localList(f, listName)));
                if (c.variation == V::KeepBackup) {
                    EXPECT_EQ(readAll(t.work.file("Backups/k1.txt")), "old1");
                    EXPECT_EQ(readAll(t.work.file("Backups/k2.txt")), "old2");
                }
            }
        }
}

// Old copies an earlier version left read-only are replaced; one another program holds stays,
// untouched and told, and nothing is fetched for it. A list copy held that way ends the run
// before anything is fetched: a failed fetch would leave it to be read as this run's list.
TEST(BatchDownload, ReadOnlyOldCopiesAreReplacedAndHeldOnesToldAndKept)
{
    ServedTree t;
    t.put("ListaAsx.txt", "ro.dll\nheld.dll\n");
    t.put("Asx/ro.dll", "new ro");
    t.put("Asx/held.dll", "new held");
    const QString local = t.work.file("pkg");
    const QString why = "o arquivo está em uso por outro programa";
    for (const int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        setConnections(t, connections);
        const QString readOnly = t.work.write("pkg/ro.dll", "old ro");
        const QString heldFile = t.work.write("pkg/held.dll", "old held");
        ASSERT_TRUE(makeReadOnly(readOnly));
        RecordingView view;
        transfer::BatchResult result;
        bool holds = false;
        {
            const HeldFile held(heldFile);
            holds = held.holds();
            const Fields f = t.fields(2);
            transfer::fetchLists({"ListaAsx.txt"}, f, view, t.session.remote());
            t.http.clearLog();
            result = transfer::batchDownload({"ListaAsx.txt", "downloads/Asx/", local, V::None, {}},
                                             f, view, t.session.remote());
        }
        EXPECT_EQ(readAll(readOnly), "new ro");
        if (!holds) {
            EXPECT_EQ(result.failed, 0);
            continue;
        }
        EXPECT_EQ(view.log.mid(4),
                  (QStringList{
                      "   -> " + joined(local, "ro.dll") + " .. Concluído",
                      "   -> " + joined(local, "held.dll"),
                      "   -> Não foi possível excluir " + joined(local, "held.dll") + ": " + why,
                      "1 Arquivos foram Baixados com Sucesso.", "1 Arquivos não foram Baixados."}));
        EXPECT_EQ(result.failed, 1);
        EXPECT_EQ(view.failures, QStringList{"não foi possível excluir " +
                                             joined(local, "held.dll") + ": " + why});
        EXPECT_EQ(t.http.log(), QStringList{"GET /downloads/Asx/ro.dll"});
        EXPECT_EQ(readAll(heldFile), "old held");
    }

    const QString oldList = t.work.write("Downloads/ListaAsx.txt", "old.dll\n");
    const HeldFile held(oldList);
    if (!held.holds())
        GTEST_SKIP() << kNoHeldFilesHere;
    RecordingView view;
    t.http.clearLog();
    EXPECT_THROW(transfer::fetchLists({"ListaAsx.txt"}, t.fields(2), view, t.session.remote()),
                 OperationError);
    EXPECT_EQ(view.failures, QStringList{"não foi possível excluir " + oldList + ": " + why});
    EXPECT_EQ(t.http.log(), QStringList{});
}

TEST(BatchDownload, HttpAddressesAreUrlBasePlusTheRemotePaths)
{
    ServedTree t;
    t.put("ListaACBrMDFe.txt", "x.xml\r\n");
    t.put("ACBrMDFe/x.xml", "x");
    RecordingView view;
    const Fields f = t.fields(2);
    QDir().mkpath(joined(f.schemasFolder, "ACBrMDFe"));
    transfer::fetchLists({transfer::packagelists::acbrMDFe}, f, view, t.session.remote());
    transfer::batchDownload(transfer::packagelists::acbrMDFeFiles(f), f, view, t.session.remote());
    EXPECT_EQ(t.http.log(),
              (QStringList{"GET /downloads/ListaACBrMDFe.txt", "GET /downloads/ACBrMDFe/x.xml"}));
    EXPECT_EQ(t.ftp.log(), QStringList{});
}

TEST(BatchDownload, SeveralListsAndAListThatCouldNotBeFetched)
{
    ServedTree t;
    t.put("ListaAsx.txt", "a\n");
    RecordingView view;
    const Fields f = t.fields(0);
    ASSERT_TRUE(transfer::connectIfFtp(f, view, t.session.remote()));
    t.work.write("Downloads/ListaAsxNFe.txt", "stale");
    transfer::fetchLists({"ListaAsx.txt", "ListaAsxNFe.txt"}, f, view, t.session.remote());
    EXPECT_EQ(view.log, (QStringList{"Efetuando Download das Listas de Arquivos...",
                                     "   -> ListaAsx.txt .. Concluído", "   -> ListaAsxNFe.txt",
                                     P + " Falhou 1", P + "    Falhou 2", P + "       Falhou 3"}));
    try {
        transfer::batchDownload(transfer::packagelists::asxNFeFiles(f), f, view,
                                t.session.remote());
        FAIL() << "no error";
    } catch (const OperationError& e) {
        EXPECT_TRUE(e.message().contains(transfer::localList(f, "ListaAsxNFe.txt")));
    }
    EXPECT_EQ(view.log.mid(6),
              (QStringList{" ", "Baixando Arquivos da Lista ... ListaAsxNFe.txt"}));
}

TEST(BatchDownload, ConnectionsSettingTakesOneToEight)
{
    const struct
    {
        const char* value;
        int connections;
    } cases[] = {{nullptr, 4}, {"1", 1}, {"8", 8},  {"3", 3},
                 {"0", 4},     {"9", 4}, {"-2", 4}, {"dois", 4}};
    for (const auto& c : cases) {
        TempDir dir;
        IniFile ini(dir.file("CentralVELOR.ini"));
        ini.write("Outra", "Chave", "x");
        if (c.value)
            ini.write("Transferencia", "Conexoes", c.value);
        EXPECT_EQ(transfer::serversettings::connections(ini), c.connections)
            << (c.value ? c.value : "missing");
    }
}

namespace {

// A list of count files "fNN.bin" of size bytes each, served below downloads/Lote/.
QStringList serveLot(ServedTree& t, int count, int size)
{
    QStringList names;
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        const QString name = QString("f%1.bin").arg(i, 2, 10, QChar('0'));
        names << name;
        list += name.toUtf8() + "\r\n";
        t.put("Lote/" + name, QByteArray(size, static_cast<char>('a' + i % 26)));
    }
    t.put("ListaLote.txt", list);
    return names;
}

} // namespace

// The further logins are made while the lists come and kept for every batch of the
// operation; those the server refuses (421 above its limit per address) are no failure: the
// batches go on, silently, with the connections it took, and nobody asks again until the
// session's next login, which logs the others out first.
TEST(BatchDownload, AServerLimitingConnectionsServesTheBatchOnTheOnesItTakes)
{
    struct Case
    {
        int limit;         // connections the server takes from one address; 0: any
        int furtherLogins; // besides the session's own
    } cases[] = {{0, 3}, {2, 1}, {1, 0}};
    ServedTree t;
    const QStringList names = serveLot(t, 12, 3000);
    setConnections(t, 4);
    const transfer::BatchDownload lot{"ListaLote.txt", "downloads/Lote/", {}, V::None, {}};
    int open = 0; // connections the last case left logged in
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        t.ftp.setFaults({});
        t.ftp.clearLog();
        RecordingView view;
        const Fields f = t.fields(0);
        ASSERT_TRUE(transfer::connectIfFtp(f, view, t.session.remote()));
        // The last case's connections left before this login.
        EXPECT_EQ(t.ftp.logLines("DISCONNECT").size(), open);
        t.ftp.setFaults({.maxPerAddress = c.limit});
        t.ftp.clearLog();
        transfer::prepareBatches({lot}, f, t.session.remote());
        transfer::fetchLists({"ListaLote.txt"}, f, view, t.session.remote());
        for (const QString run : {"a", "b"}) { // two batches on the same connections
            SCOPED_TRACE(run.toStdString());
            transfer::BatchDownload batch = lot;
            batch.localFolder = t.work.file(QString("limit%1%2").arg(c.limit).arg(run));
            QDir().mkpath(batch.localFolder);
            view.log.clear();
            const transfer::BatchResult result =
                transfer::batchDownload(batch, f, view, t.session.remote());
            QStringList expected = {" ", "Baixando Arquivos da Lista ... ListaLote.txt"};
            for (const QString& name : names)
                expected << "   -> " + joined(batch.localFolder, name) + " .. Concluído";
            expected << "12 Arquivos foram Baixados com Sucesso.";
            EXPECT_EQ(view.log, expected);
            EXPECT_EQ(result.succeeded, 12);
            EXPECT_EQ(result.failed, 0);
            EXPECT_EQ(tree(batch.localFolder).size(), 12u);
        }
        EXPECT_EQ(view.messages, QStringList{});
        EXPECT_EQ(t.ftp.logLines("LOGIN ").size(), c.furtherLogins);
        EXPECT_EQ(t.ftp.logLines("RETR ").size(), 25); // the list and the files twice
        // Only the refused ones have gone; the others stay for the operation's next batch.
        EXPECT_EQ(t.ftp.logLines("DISCONNECT").size(), 3 - c.furtherLogins);
        EXPECT_EQ(t.clock().sleeps, QList<int>{});
        open = 1 + c.furtherLogins;
    }
}

namespace {

// The window closing once `when` holds.
class ClosingView : public RecordingView
{
public:
    explicit ClosingView(std::function<bool()> when) : m_when(std::move(when)) {}
    bool stopRequested() const override { return m_when(); }

private:
    std::function<bool()> m_when;
};

} // namespace

// Closing the window aborts every transfer in flight (their partial files removed, earlier
// copies kept) and tries none of the entries after them.
TEST(BatchDownload, StopAbortsEveryTransferInFlightAndTriesNoMore)
{
    ServedTree t;
    const QStringList names = serveLot(t, 10, 5000);
    t.session.fileServer().setLimits({.loginMs = 600000, .transferMs = 600000});
    setConnections(t, 4);
    for (const int server : {0, 2}) {
        SCOPED_TRACE(server);
        TestServer& served = server == 2 ? t.http : t.ftp;
        served.setFaults({});
        t.http.setFaults({});
        RecordingView quiet;
        const Fields f = t.fields(server);
        ASSERT_TRUE(transfer::connectIfFtp(f, quiet, t.session.remote()));
        transfer::fetchLists({"ListaLote.txt"}, f, quiet, t.session.remote());
        const QString local = t.work.file(QString("stop%1").arg(server));
        t.work.write(QString("stop%1/f05.bin").arg(server), "not tried");
        served.setFaults({.stallAfter = 1000});
        served.clearLog();

        // Closing once four retrievals are under way, all of them stalled.
        const QString asking = server == 2 ? "GET /downloads/Lote/" : "RETR downloads/Lote/";
        ClosingView view([&] { return served.logLines(asking).size() >= 4; });
        transfer::BatchResult result;
        auto done = std::async(std::launch::async, [&] {
            result = transfer::batchDownload(
                {"ListaLote.txt", "downloads/Lote/", local, V::None, {}}, f, view, t.session.remote());
        });
        // Far below the limits in force: only the stop request can end it.
        EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        done.wait();

        // Cut by the user: neither fetched nor failed, like the entries never tried.
        QStringList expected = {" ", "Baixando Arquivos da Lista ... ListaLote.txt"};
        for (int i = 0; i < 4; ++i)
            expected << "   -> " + joined(local, names[i]) + " .. Interrompido";
        expected << "0 Arquivos foram Baixados com Sucesso."
                 << "Interrompido pelo usuário: 10 Arquivos não foram tentados.";
        EXPECT_EQ(view.log, expected);
        EXPECT_EQ(view.failures, QStringList{});
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(result.untried, 10);
        EXPECT_EQ(view.total.position(), 4);
        QStringList asked = retrieved(served);
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, (QStringList{"downloads/Lote/f00.bin", "downloads/Lote/f01.bin",
                                      "downloads/Lote/f02.bin", "downloads/Lote/f03.bin"}));
        EXPECT_EQ(tree(local), (std::map<QString, QByteArray>{{"f05.bin", "not tried"}}));
        served.setFaults({});
    }
}

// Stopped partway: the summary counts what was fetched (the backup variation's included,
// which otherwise counts the entries less the failures), the real failures stay failures,
// and the rest is said to be untried.
TEST(BatchDownload, AStoppedBatchCountsWhatItFetchedAndNotWhatItNeverTried)
{
    ServedTree t;
    const QStringList names = serveLot(t, 10, 2000);
    t.put("ListaLote.txt",
          (names.mid(0, 2).join("\r\n") + "\r\nfalta.bin\r\n" + names.mid(2).join("\r\n") + "\r\n")
              .toUtf8());
    // Answers slow enough that the stop finds transfers still to come.
    t.http.setFaults({.delayMs = 100});
    for (const int connections : {1, 4}) {
        for (const V variation : {V::None, V::KeepBackup}) {
            SCOPED_TRACE(QString("%1 %2").arg(connections).arg(int(variation)).toStdString());
            setConnections(t, connections);
            RecordingView quiet;
            const Fields f = t.fields(2);
            transfer::fetchLists({"ListaLote.txt"}, f, quiet, t.session.remote());
            const QString local =
                t.work.file(QString("parcial%1-%2").arg(connections).arg(int(variation)));
            QDir().mkpath(local);
            // Stopping once three files are in: entries in flight then may still land.
            RecordingView* seen = nullptr;
            ClosingView view([&] { return seen && seen->log.filter(" .. Concluído").size() >= 3; });
            seen = &view;
            const transfer::BatchResult result = transfer::batchDownload(
                {"ListaLote.txt", "downloads/Lote/", local, variation, {}}, f, view, t.session.remote());

            // On four connections every entry may have ended before the stop was seen.
            EXPECT_TRUE(result.stopped || connections > 1);
            const int fetched = int(view.log.filter(" .. Concluído").size());
            EXPECT_EQ(result.succeeded, fetched);
            EXPECT_EQ(int(tree(local).size()), fetched);
            EXPECT_EQ(result.failed, 1); // falta.bin, the third entry, tried before the stop
            EXPECT_EQ(result.succeeded + result.failed + result.untried, 11);
            // One at a time the stop is exact; on four the entries in flight may all land.
            if (connections == 1) {
                EXPECT_EQ(fetched, 3);
                EXPECT_EQ(result.untried, 7);
            }
            const QString summary =
                variation == V::KeepBackup
                    ? QString("%1 Arquivos foram Baixados.").arg(fetched)
                    : QString("%1 Arquivos foram Baixados com Sucesso.").arg(fetched);
            QStringList end = {summary, "1 Arquivos não foram Baixados."};
            if (result.stopped)
                end << QString("Interrompido pelo usuário: %1 Arquivos não foram tentados.")
                           .arg(result.untried);
            EXPECT_EQ(view.log.mid(view.log.size() - end.size()), end);
            EXPECT_EQ(view.failures.size(), 1);
        }
    }
}

namespace {

// The batch of ListaM.txt from downloads/M/ into local over FTP; the server's log is
// cleared once the list is fetched.
transfer::BatchResult fetchFolderM(ServedTree& t, const QString& local, RecordingView& view)
{
    const Fields f = t.fields(0);
    EXPECT_TRUE(transfer::connectIfFtp(f, view, t.session.remote()));
    const transfer::BatchDownload batch{"ListaM.txt", "downloads/M/", local, V::None, {}};
    t.ftp.clearLog();
    transfer::prepareBatches({batch}, f, t.session.remote());
    transfer::fetchLists({batch.listName}, f, view, t.session.remote());
    return transfer::batchDownload(batch, f, view, t.session.remote());
}

} // namespace

// Over FTP the batch takes the files' sizes from one MLSD listing of each folder, shared by
// its connections, where the server lists that way (a file wanted while its folder is being
// listed goes by SIZE), and asks SIZE before each file where it does not: the same lines and
// files either way.
TEST(BatchDownload, FtpSizesComeFromOneListingPerFolderOrFromSize)
{
    ServedTree t;
    const std::map<QString, QByteArray> files = {{"a.bin", QByteArray(300, 'a')},
                                                 {"b c.bin", QByteArray(7000, 'b')},
                                                 {"sub/d.bin", QByteArray(1, 'd')},
                                                 {"sub/e.bin", QByteArray()}};
    QByteArray list;
    for (const auto& [path, bytes] : files) {
        t.put("M/" + path, bytes);
        list += path.toUtf8() + "\r\n";
    }
    t.put("ListaM.txt", list);
    int run = 0;
    for (const bool mlsd : {true, false})
        for (const int connections : {1, 4}) {
            SCOPED_TRACE(
                QString("MLSD %1, %2 connections").arg(mlsd).arg(connections).toStdString());
            setConnections(t, connections);
            t.ftp.setFaults({.noMlsd = !mlsd});
            const QString local = t.work.file(QString("run%1").arg(++run));
            QDir().mkpath(local + "/sub"); // the batch fetches into folders that stand
            RecordingView view;
            const transfer::BatchResult result = fetchFolderM(t, local, view);
            EXPECT_EQ(result.succeeded, 4);
            QStringList expected;
            for (const auto& [path, bytes] : files)
                expected << "   -> " + joined(local, path) + " .. Concluído";
            EXPECT_EQ(view.log.mid(4),
                      expected + QStringList{"4 Arquivos foram Baixados com Sucesso."});
            EXPECT_EQ(tree(local), files);
            QStringList sized = t.ftp.logLines("SIZE downloads/M/");
            std::sort(sized.begin(), sized.end());
            QStringList listed = t.ftp.logLines("MLSD");
            std::sort(listed.begin(), listed.end());
            if (mlsd) {
                // Every folder once; the SIZEs only of files wanted while a listing was under
                // way on another connection (none on one connection).
                EXPECT_EQ(listed, (QStringList{"MLSD downloads/M", "MLSD downloads/M/sub"}));
                EXPECT_LE(sized.size(), 2 * (connections - 1));
            } else {
                EXPECT_EQ(sized, (QStringList{"SIZE downloads/M/a.bin", "SIZE downloads/M/b c.bin",
                                              "SIZE downloads/M/sub/d.bin",
                                              "SIZE downloads/M/sub/e.bin"}));
                EXPECT_EQ(listed, QStringList{});
            }
        }
}

// A listing whose size is not what arrives fails the attempt, as a SIZE answer would: the
// attempts after it ask SIZE, and the file is taken only whole.
TEST(BatchDownload, AListedSizeThatDoesNotMatchFailsTheAttempt)
{
    ServedTree t;
    t.put("M/a.bin", QByteArray(300, 'a'));
    t.put("ListaM.txt", "a.bin\r\n");
    t.ftp.setFaults({.listedSizeOffset = 1});
    for (const int connections : {1, 4}) {
        SCOPED_TRACE(connections);
        setConnections(t, connections);
        const QString local = t.work.file(QString("c%1").arg(connections));
        QDir().mkpath(local);
        RecordingView view;
        const transfer::BatchResult result = fetchFolderM(t, local, view);
        EXPECT_EQ(result.succeeded, 1);
        // The first attempt fails on the size; the later ones go by SIZE (and may find the
        // kept bytes no longer fit, which starts the file over).
        EXPECT_EQ(view.log.value(4), "   -> " + joined(local, "a.bin"));
        EXPECT_TRUE(view.log.value(5).startsWith(P + " Falhou 1"))
            << view.log.join('\n').toStdString();
        EXPECT_TRUE(view.log.value(view.log.size() - 2).endsWith(" Concluído"));
        EXPECT_EQ(view.details.value(0),
                  "downloads/M/a.bin: tentativa 1 falhou: recebidos 300 de 301 bytes");
        EXPECT_FALSE(t.ftp.logLines("SIZE ").isEmpty());
        EXPECT_EQ(tree(local), (std::map<QString, QByteArray>{{"a.bin", QByteArray(300, 'a')}}));
    }
}
