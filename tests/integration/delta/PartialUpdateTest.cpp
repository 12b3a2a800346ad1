// Application updates that fetch only the entries that differ from the installation, by byte
// range from real servers, with the signed content map; and each way back to the whole
// archive.
#include "common/IniFile.h"
#include "install/ApplicationUpdate.h"
#include "install/ContentMap.h"
#include "install/EntryPatch.h"
#include "install/MapWriter.h"
#include "platform/Terminal.h"
#include "run/OperationFrame.h"
#include "signing/SecretKey.h"
#include "support/Nginx.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "support/SigningKit.h"
#include "support/ZipMaker.h"
#include "transfer/SignedFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const bool utf8Locale = (platform::ensureUtf8Locale(), true);
const QString kArchives = "downloads/Atualizacoes/Sistemas/";

// Bytes that deflate cannot shrink much, so that ranges are of a real size.
QByteArray noise(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    return out;
}

using Files = std::map<QString, QByteArray>;

// Two releases: the second changes the executable in a few places, adds a library and keeps
// the rest.
Files release1()
{
    return {{"Caudal.exe", noise(200000, 1)},
            {"Relatorios/caixa.rpt", noise(300000, 2)},
            {"dados/tabela.bin", noise(1500000, 3)},
            {"leia-me.txt", "Caudal\r\n"}};
}

Files release2()
{
    Files files = release1();
    QByteArray& exe = files["Caudal.exe"];
    exe.replace(1000, 16, "versão 2 nova!!!");
    exe.replace(150000, 8, "12345678");
    files["novo.dll"] = noise(20000, 4);
    return files;
}

struct Delta : ServedTree
{
    TempDir state;
    const signing::SecretKey key = signing::SecretKey::generate();

    Delta()
    {
        session.signedFolders().setStateFolder(state.path());
        signingkit::trust(iniPath(), {key.publicKey()}, true);
    }
    QString archive() const { return root.file(kArchives + "Caudal.zip"); }
    QString map() const { return archive() + ".mapa"; }
    void publish(const Files& files, bool withMap = true) const
    {
        QDir().mkpath(QFileInfo(archive()).path());
        std::vector<ZipEntry> entries;
        for (const auto& [name, data] : files)
            entries.push_back({name, data});
        ASSERT_TRUE(makeZip(archive(), entries));
        QString why;
        if (withMap) {
            ASSERT_TRUE(install::writeContentMaps(root.path(), {}, &why)) << why.toStdString();
        }
        signingkit::signTree(root.path(), key);
    }
    // The release with patches from an earlier one (kept outside the served tree).
    void publishAfter(const Files& earlier, const Files& files)
    {
        std::vector<ZipEntry> entries;
        for (const auto& [name, data] : earlier)
            entries.push_back({name, data});
        QDir().mkpath(previous.file("4.50"));
        ASSERT_TRUE(makeZip(previous.file("4.50/Caudal.zip"), entries));
        entries.clear();
        for (const auto& [name, data] : files)
            entries.push_back({name, data});
        QDir().mkpath(QFileInfo(archive()).path());
        ASSERT_TRUE(makeZip(archive(), entries));
        QString why;
        ASSERT_TRUE(install::writeContentMaps(root.path(), previous.path(), {}, &why))
            << why.toStdString();
        signingkit::signTree(root.path(), key);
    }
    TempDir previous;
    // The installation as a full install of files would leave it.
    void installed(const Files& files) const
    {
        for (const auto& [name, data] : files)
            work.write("Sistema/" + name, data);
    }
    Outcome run(RecordingView& view, int server)
    {
        Fields f = fields(server);
        f.systemIndex = 2;
        session.signedFolders().forget();
        return frame::run(view,
                          [&] { return install::updateApplication(f, view, session.remote()); });
    }
    Files inSystem() const
    {
        Files files;
        const QDir dir(work.file("Sistema"));
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            files[dir.relativeFilePath(file)] = readAll(file);
        }
        return files;
    }
    QStringList downloads() const
    {
        return QDir(work.file("Downloads"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

const QRegularExpression fetchedLine(R"(^Baixados (\d+),(\d) MB de (\d+),(\d) MB$)");

// The tenths of a MB of "Baixados X de Y": fetched and whole.
std::pair<int, int> fetchedOf(const QStringList& log)
{
    for (const QString& line : log)
        if (const auto m = fetchedLine.match(line); m.hasMatch())
            return {m.captured(1).toInt() * 10 + m.captured(2).toInt(),
                    m.captured(3).toInt() * 10 + m.captured(4).toInt()};
    return {-1, -1};
}

// The log of a whole or partial download: the download's line completed, the partial one's
// count after it, and the success.
void expectInstalledLog(const RecordingView& view, const Delta& t, bool partial)
{
    const QString item = "      -> " + t.work.file("Downloads/Caudal.zip") + " .. Concluído";
    const qsizetype at = view.log.indexOf(item);
    ASSERT_GE(at, 0) << view.log.join('\n').toStdString();
    EXPECT_EQ(fetchedLine.match(view.log.value(at + 1)).hasMatch(), partial)
        << view.log.join('\n').toStdString();
    EXPECT_EQ(view.log.value(at + 1 + (partial ? 1 : 0)), " ");
    EXPECT_TRUE(view.log.contains("Sistema Atualizado com Sucesso."));
}

} // namespace

// Over FTP, the HTTP test server (one range a request, or several in a multipart answer, or a
// server that answers only the first of several) and nginx: the entries that changed come by
// range, the rest stays, and the installation ends as the new release's, the customer's own
// file kept and the executable backed up.
TEST(PartialUpdate, FetchesOnlyTheChangedEntriesFromEachServer)
{
    enum class Way
    {
        Ftp,
        Http,
        HttpFirstRangeOnly,
        Nginx
    };
    for (const Way way : {Way::Ftp, Way::Http, Way::HttpFirstRangeOnly, Way::Nginx}) {
        SCOPED_TRACE(int(way));
        Delta t;
        t.installed(release1());
        t.work.write("Sistema/Principal.xml", "<config do cliente/>");
        t.publish(release2());
        std::unique_ptr<Nginx> web;
        if (way == Way::Nginx) {
            web = std::make_unique<Nginx>(t.root.path());
            if (!web->running())
                GTEST_SKIP() << web->failure().toStdString();
            IniFile(t.iniPath()).write("ServidorDownload", "URLBase", web->url());
        }
        if (way == Way::HttpFirstRangeOnly)
            t.http.setFaults({.firstRangeOnly = true});
        RecordingView view;

        EXPECT_EQ(t.run(view, way == Way::Ftp ? 0 : 2), Outcome::Success)
            << view.details.join('\n').toStdString();

        expectInstalledLog(view, t, true);
        Files expected = release2();
        expected["Principal.xml"] = "<config do cliente/>";
        EXPECT_TRUE(t.inSystem() == expected);
        EXPECT_EQ(readAll(t.work.file("Backups/Caudal.exe")), release1().at("Caudal.exe"));
        EXPECT_EQ(t.downloads(), QStringList());
        const auto [fetched, whole] = fetchedOf(view.log);
        EXPECT_EQ(whole, qRound(QFileInfo(t.archive()).size() * 10.0 / (1024 * 1024)));
        EXPECT_LT(fetched * 5, whole) << "most of the archive stayed on the server";
        const QString journal = view.details.join('\n');
        EXPECT_TRUE(journal.contains("entrada Caudal.exe baixada por faixa"));
        EXPECT_TRUE(journal.contains("entrada novo.dll baixada por faixa"));
        EXPECT_FALSE(journal.contains("entrada dados/tabela.bin"));
        if (way == Way::Ftp) {
            EXPECT_FALSE(t.ftp.logLines("REST ").isEmpty());
        } else if (way == Way::Nginx) {
            // Manifest, signature, map, then the ranges: none of them the whole archive.
            const QStringList lines = web->accessLog(5);
            EXPECT_GE(lines.filter("\"bytes=").size(), 2) << lines.join('\n').toStdString();
            const QString whole = " " + QString::number(QFileInfo(t.archive()).size()) + " ";
            for (const QString& line : lines) {
                EXPECT_EQ(line.startsWith("206 "), line.contains("\"bytes=")) << line.toStdString();
                EXPECT_FALSE(line.contains(whole)) << line.toStdString();
            }
        } else {
            const QStringList ranges = t.http.logLines("RANGE ");
            ASSERT_GE(ranges.size(), 2) << t.http.log().join('\n').toStdString();
            // The directory, then the entries, several in one request; a server that answers
            // only the first is asked again for the rest.
            EXPECT_TRUE(ranges[1].contains(',')) << ranges[1].toStdString();
            EXPECT_EQ(ranges.size() > 2, way == Way::HttpFirstRangeOnly)
                << ranges.join('\n').toStdString();
        }
    }
}

// The installation already holds some of the new release, a file the customer changed and
// one deleted: those two come, and the ones already there are left as they are.
TEST(PartialUpdate, ACustomersChangedOrMissingFileIsPutBackLikeAWholeInstallWould)
{
    Delta t;
    Files mine = release2();
    mine["leia-me.txt"] = "alterado pelo cliente";
    mine.erase("Relatorios/caixa.rpt");
    t.installed(mine);
    t.publish(release2());
    RecordingView view;

    EXPECT_EQ(t.run(view, 2), Outcome::Success) << view.details.join('\n').toStdString();

    expectInstalledLog(view, t, true);
    EXPECT_TRUE(t.inSystem() == release2());
    const QString journal = view.details.join('\n');
    EXPECT_TRUE(journal.contains("entrada leia-me.txt baixada por faixa"));
    EXPECT_TRUE(journal.contains("entrada Relatorios/caixa.rpt baixada por faixa"));
    EXPECT_FALSE(journal.contains("entrada Caudal.exe"));
    EXPECT_LE(fetchedOf(view.log).first, 3); // the report and a few KB

    // Once all of it is there, nothing but the map and the directory comes.
    RecordingView again;
    EXPECT_EQ(t.run(again, 0), Outcome::Success)
        << again.log.join("\n").toStdString() << again.details.join("\n").toStdString();
    expectInstalledLog(again, t, true);
    EXPECT_TRUE(t.inSystem() == release2());
    EXPECT_TRUE(again.details.join('\n').contains("atualização parcial: 0 de 5 entradas"))
        << again.details.join('\n').toStdString();
}

// Whatever keeps the partial update from being sure, the whole archive is fetched as before:
// the log is today's, the installation the new release's.
TEST(PartialUpdate, FallsBackToTheWholeArchive)
{
    const struct
    {
        const char* what;
        int server;
        std::function<void(Delta&)> arrange;
        const char* journal; // a piece of why, in the journal (empty: nothing said)
        Files expected = release2();
    } cases[] = {
        {"HTTP server ignores ranges", 2, [](Delta& t) { t.http.setFaults({.noResume = true}); },
         "o servidor não atende pedidos de faixas"},
        {"FTP server refuses REST", 0, [](Delta& t) { t.ftp.setFaults({.noResume = true}); },
         "o servidor não atende pedidos de faixas"},
        {"map lies about an entry", 2,
         [](Delta& t) {
             QString why;
             auto map = install::ContentMap::parse(readAll(t.map()), &why);
             ASSERT_TRUE(map);
             for (install::MapEntry& e : map->entries)
                 if (e.name == "Caudal.exe")
                     e.hash = QByteArray(32, '\x11');
             t.root.write(kArchives + "Caudal.zip.mapa", map->text());
             signingkit::signTree(t.root.path(), t.key);
         },
         "a entrada Caudal.exe não confere com o mapa"},
        {"map unreadable", 2,
         [](Delta& t) {
             t.root.write(kArchives + "Caudal.zip.mapa", "mapa-de-conteudo 1\nlixo\n");
             signingkit::signTree(t.root.path(), t.key);
         },
         "mapa ilegível"},
        {"map of another archive", 0,
         [](Delta& t) {
             const QByteArray map = readAll(t.map());
             Files other = release2();
             other["outro.txt"] = "outro";
             t.publish(other, false);
             t.root.write(kArchives + "Caudal.zip.mapa", map);
             signingkit::signTree(t.root.path(), t.key);
         },
         "o mapa é de outro arquivo",
         [] {
             Files other = release2();
             other["outro.txt"] = "outro";
             return other;
         }()},
        {"turned off in the settings", 0,
         [](Delta& t) { IniFile(t.iniPath()).write("Atualizacao", "Parcial", "não"); }, ""},
        {"map not signed", 2,
         [](Delta& t) {
             const QByteArray map = readAll(t.map());
             QFile::remove(t.map());
             signingkit::signTree(t.root.path(), t.key);
             t.root.write(kArchives + "Caudal.zip.mapa", map); // served, not listed
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Delta t;
        t.installed(release1());
        t.publish(release2());
        c.arrange(t);
        RecordingView view;

        EXPECT_EQ(t.run(view, c.server), Outcome::Success) << view.details.join('\n').toStdString();

        expectInstalledLog(view, t, false);
        EXPECT_TRUE(t.inSystem() == c.expected);
        EXPECT_EQ(t.downloads(), QStringList());
        const QString journal = view.details.join('\n');
        if (*c.journal) {
            EXPECT_TRUE(journal.contains(c.journal)) << journal.toStdString();
        } else {
            EXPECT_FALSE(journal.contains("atualização parcial")) << journal.toStdString();
        }
    }
}

// With patches from the installed release, a changed entry comes as its patch; a new entry
// has none and comes by range.
TEST(PartialUpdate, ChangedEntriesComeAsPatchesOfTheInstalledContent)
{
    for (const int server : {0, 2}) {
        SCOPED_TRACE(server);
        Delta t;
        t.installed(release1());
        t.publishAfter(release1(), release2());
        const auto map = install::ContentMap::parse(readAll(t.map()), nullptr);
        ASSERT_TRUE(map);
        ASSERT_EQ(map->patches.size(), 1u);
        RecordingView view;

        EXPECT_EQ(t.run(view, server), Outcome::Success) << view.details.join('\n').toStdString();

        expectInstalledLog(view, t, true);
        EXPECT_TRUE(t.inSystem() == release2());
        EXPECT_EQ(readAll(t.work.file("Backups/Caudal.exe")), release1().at("Caudal.exe"));
        const QString journal = view.details.join('\n');
        EXPECT_TRUE(journal.contains("entrada Caudal.exe feita por remendo"))
            << journal.toStdString();
        EXPECT_TRUE(journal.contains("entrada novo.dll baixada por faixa"));
        EXPECT_FALSE(journal.contains("entrada Caudal.exe baixada por faixa"));
        EXPECT_LE(fetchedOf(view.log).first, 1); // the patch, the new library, the map
        EXPECT_EQ(t.downloads(), QStringList());
    }
}

// A patch that cannot give the new content leaves its entry to its range, and the update ends
// with the new release all the same.
TEST(PartialUpdate, ABadPatchLeavesItsEntryToItsRange)
{
    const auto patchFile = [](Delta& t, const install::ContentMap& map) {
        return t.root.file(
            kArchives + "Caudal.zip.remendos/" +
            install::ContentMap::patchName(map.patches[0].from,
                                           map.entries[size_t(map.patches[0].entry)].hash));
    };
    const struct
    {
        const char* what;
        std::function<void(Delta&, install::ContentMap&)> spoil;
        const char* journal;
    } cases[] = {
        {"made from another base",
         [&](Delta& t, install::ContentMap& map) {
             // From the new content itself: it copies the changed places from where the
             // installed file has the old bytes.
             const auto wrong = install::makePatch(release2().at("Caudal.exe"),
                                                   release2().at("Caudal.exe"), nullptr);
             ASSERT_TRUE(wrong);
             t.root.write(kArchives + "Caudal.zip.remendos/" +
                              QFileInfo(patchFile(t, map)).fileName(),
                          *wrong);
             map.patches[0].size = wrong->size();
             map.patches[0].hash = QCryptographicHash::hash(*wrong, QCryptographicHash::Sha256);
             t.root.write(kArchives + "Caudal.zip.mapa", map.text());
             signingkit::signTree(t.root.path(), t.key);
         },
         "remendo da entrada Caudal.exe não aplicado"},
        {"tampered after signing",
         [&](Delta& t, install::ContentMap& map) {
             QByteArray bytes = readAll(patchFile(t, map));
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
             QFile file(patchFile(t, map));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(bytes);
         },
         "remendo da entrada Caudal.exe não aplicado (remendo não baixado"},
        {"installed file changed by the customer",
         [](Delta& t, install::ContentMap&) {
             t.work.write("Sistema/Caudal.exe", "alterado pelo cliente");
         },
         "entrada Caudal.exe baixada por faixa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Delta t;
        t.installed(release1());
        t.publishAfter(release1(), release2());
        auto map = install::ContentMap::parse(readAll(t.map()), nullptr);
        ASSERT_TRUE(map);
        c.spoil(t, *map);
        RecordingView view;

        EXPECT_EQ(t.run(view, 2), Outcome::Success) << view.details.join('\n').toStdString();

        expectInstalledLog(view, t, true);
        EXPECT_TRUE(t.inSystem() == release2());
        const QString journal = view.details.join('\n');
        EXPECT_TRUE(journal.contains(c.journal)) << journal.toStdString();
        EXPECT_TRUE(journal.contains("entrada Caudal.exe baixada por faixa"));
        EXPECT_EQ(t.downloads(), QStringList());
    }
}
