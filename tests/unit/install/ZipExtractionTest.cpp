/*
 * Checks how an archive is unpacked into an application folder: which names are accepted, what
 * replaces what, and what remains after a refusal, an abort or a failure. Each test builds an
 * archive with makeZip and runs it through Sandbox::extract, which calls stage() and then, unless
 * that aborted, commit(). A RecordingView answers the questions about damaged entries and records
 * log lines, details and progress. The result is judged mainly by comparing a listing of the whole
 * application folder, so stray files count as failures. Archives that cannot be read or need too
 * much space end in an OperationError, which extract lets through to the test.
 */
#include "install/ZipExtraction.h"
#include "common/OperationError.h"
#include "common/Paths.h"
#include "platform/Terminal.h"
#include "support/Expected.h"
#include "support/FileModes.h"
#include "support/Links.h"
#include "support/PrintFields.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"
#include "support/ZipMaker.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStorageInfo>
#include <clocale>
#include <filesystem>
#include <gtest/gtest.h>

using install::ZipExtraction;
using Answer = OperationView::DamagedEntryAnswer;
using Kind = ZipEntry::Kind;

namespace {

// libarchive converts entry names through the C library's character type, as at start-up.
const bool utf8Locale = (platform::ensureUtf8Locale(), true);

// Every file and folder below root: "name" -> content, "folder/" -> "".
QMap<QString, QByteArray> tree(const QString& root)
{
    QMap<QString, QByteArray> result;
    // Hidden and system entries are included so that leftover temporary files and dangling links
    // show up in comparisons. The iterator does not follow links, so nothing outside root is
    // listed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        const QFileInfo info(path);
        // Links come first because isDir() follows them: a link to a folder would otherwise look
        // like a real one.
        if (info.isSymLink())
            result[relative + " -> " + info.symLinkTarget()] = {};
        else if (info.isDir())
            result[relative + "/"] = {};
        else
            result[relative] = readAll(path);
    }
    return result;
}

// The order of the members matters: archive and app are initialised from dir, so dir has to be
// declared before them.
struct Sandbox
{
    TempDir dir;
    QString archive = dir.file("pkg.zip");
    QString app = dir.file("app");

    // Stages and commits; returns what extraction left out, -1 when aborted, -2 when the
    // commit failed (its reason in *why).
    int extract(RecordingView& view, const QString& codePage = "CP850", QString* why = nullptr)
    {
        // The extraction lives only for this call, so by the time a test looks at the folders its
        // destructor has run, after an abort or a failed commit too.
        ZipExtraction extraction(archive, app, codePage);
        // An abort returns before commit(), the step that puts the staged files in place. An
        // exception from stage() passes straight to the caller.
        if (extraction.stage(view) == ZipExtraction::Staged::Aborted)
            return -1;
        if (!extraction.commit(why))
            return -2;
        return extraction.leftOut();
    }
};

} // namespace

TEST(ZipExtraction, EntryTable)
{
    struct Case
    {
        const char* what;
        std::vector<ZipEntry> entries;
        QMap<QString, QByteArray> before; // files in the application folder beforehand
        QMap<QString, QByteArray> after;  // the whole application folder afterwards
        // Counts entries, not files. Of the fourteen in the Windows names case eleven are refused.
        // The other three arrive with trailing dots and spaces stripped from each part of the
        // path, so "pasta. /b.txt.." becomes pasta/b.txt, while the inner space of "nome .txt "
        // stays. A refused entry such as sub/aux.txt does not leave its folder behind either. In
        // the links case link/evil.txt is accepted, because the refused link was never made and
        // "link" becomes an ordinary folder.
        int leftOut;
    } cases[] = {
        {"subfolders and folder entries",
         {{"a.txt", "A"}, {"sub/deeper/b.txt", "B"}, {"vazia", {}, Kind::Folder}},
         {},
         {{"a.txt", "A"},
          {"sub/", {}},
          {"sub/deeper/", {}},
          {"sub/deeper/b.txt", "B"},
          {"vazia/", {}}},
         0},
        {"existing files replaced",
         {{"a.txt", "novo"}, {"sub/b.txt", "novo b"}},
         {{"a.txt", "velho"}, {"sub/b.txt", "velho b"}, {"c.txt", "fica"}},
         {{"a.txt", "novo"}, {"c.txt", "fica"}, {"sub/", {}}, {"sub/b.txt", "novo b"}},
         0},
        {"backslash separators", {{"sub\\b.txt", "B"}}, {}, {{"sub/", {}}, {"sub/b.txt", "B"}}, 0},
        {"climbing, absolute, drive and UNC names refused",
         {{"../fora.txt", "x"},
          {"sub/../../fora2.txt", "x"},
          {"/abs.txt", "x"},
          {"C:\\drive.txt", "x"},
          {"c:drive2.txt", "x"},
          {"\\\\srv\\share\\unc.txt", "x"},
          {"ok.txt", "ok"}},
         {},
         {{"ok.txt", "ok"}},
         6},
        {"links refused, also as a way out",
         {{"link", "/etc", Kind::Symlink, 0777},
          {"rel", "../..", Kind::Symlink, 0777},
          {"link/evil.txt", "x"}},
         {},
         {{"link/", {}}, {"link/evil.txt", "x"}},
         2},
        {"names Windows cannot hold left out, names as Windows stores them",
         {{"CON", "x"},
          {"sub/aux.txt", "x"},
          {"com1.dll", "x"},
          {"LPT9", "x"},
          {"a<b.txt", "x"},
          {"q?.txt", "x"},
          {"p|.txt", "x"},
          {"s*.txt", "x"},
          {"aspas\".txt", "x"},
          {"ctl\x01.txt", "x"},
          {"dir/x:y.txt", "x"},
          {"nome .txt ", "t"},
          {"pasta. /b.txt..", "b"},
          {"ok.txt", "ok"}},
         {},
         {{"nome .txt", "t"}, {"ok.txt", "ok"}, {"pasta/", {}}, {"pasta/b.txt", "b"}},
         11},
    };
    for (const Case& c : cases) {
        Sandbox s;
        // The folder has to exist even for cases that put nothing in it beforehand.
        QDir().mkpath(s.app);
        for (auto it = c.before.begin(); it != c.before.end(); ++it)
            s.dir.write("app/" + it.key(), it.value());
        ASSERT_TRUE(makeZip(s.archive, c.entries)) << c.what;
        RecordingView view;
        EXPECT_EQ(s.extract(view), c.leftOut) << c.what;
        EXPECT_EQ(tree(s.app), c.after) << c.what;
        // Nothing beside the application folder but the archive.
        EXPECT_EQ(
            QDir(s.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({"app", "pkg.zip"}))
            << c.what;
        // Refusing a name is not a question for the user: only damaged content may ask.
        EXPECT_TRUE(view.eventsStartingWith("damaged").isEmpty()) << c.what;
    }
}

TEST(ZipExtraction, ReadOnlyTargetIsReplacedAndStoredModesAndTimesAreKept)
{
    Sandbox s;
    const QString old = s.dir.write("app/ro.dll", "velho");
    // Without write permission on the old file, the new content cannot simply be written into it:
    // the file itself has to be replaced.
    QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    // The seconds are even because the classic ZIP time field counts in steps of two, so an odd
    // value could not come back exactly.
    ASSERT_TRUE(
        makeZip(s.archive, {{"ro.dll", "novo", Kind::File, 0444, "2019-03-04 05:06:08"},
                            {"run.sh", "#!/bin/sh", Kind::File, 0755, "2020-12-31 23:59:58"},
                            {"dos.txt", "d", Kind::File, 0}}));
    RecordingView view;
    EXPECT_EQ(s.extract(view), 0);

    const QFileInfo ro(s.app + "/ro.dll");
    EXPECT_EQ(readAll(ro.filePath()), "novo");
    EXPECT_FALSE(ro.permissions() & QFileDevice::WriteOwner);
    // A QDateTime built from a date and a time is local time, so the stored time is expected to be
    // read as local too.
    EXPECT_EQ(ro.lastModified(), QDateTime(QDate(2019, 3, 4), QTime(5, 6, 8)));
    const QFileInfo run(s.app + "/run.sh");
    // Whether an execute bit can be seen at all depends on the platform, so the expectation comes
    // from a constant.
    EXPECT_EQ(bool(run.permissions() & QFileDevice::ExeOwner), expected::executeBits);
    EXPECT_EQ(run.lastModified(), QDateTime(QDate(2020, 12, 31), QTime(23, 59, 58)));
    // This entry was stored with mode 0. Taken literally, that would leave a file its owner could
    // neither read nor write.
    EXPECT_TRUE(QFileInfo(s.app + "/dos.txt").permissions() & QFileDevice::WriteOwner);
}

TEST(ZipExtraction, NamesWithoutUtf8FlagAreReadInTheOemCodePage)
{
    // Byte 0xA2 is ó in both code pages, but 0x9D is Ø in CP850 and ¥ in CP437, so the last letter
    // of the name shows which table was used.
    struct Case
    {
        const char* codePage;
        QString expected;
    } cases[] = {
        {"CP850", QString::fromUtf8("Relatório Ø.txt")},
        {"CP437", QString::fromUtf8("Relatório ¥.txt")},
    };
    for (const Case& c : cases) {
        Sandbox s;
        ZipEntry oem{"x", "oem"};
        // Each hex escape ends where it should only because the next character, r or a dot, is not
        // a hex digit. A letter from a to f there would be swallowed.
        oem.rawName = QByteArray("Relat\xa2rio \x9d.txt");
        // The second name is UTF-8 and has to come out the same under both code pages, which shows
        // that the code page is applied entry by entry.
        ASSERT_TRUE(makeZip(s.archive, {oem, {QString::fromUtf8("Ação.txt"), "utf8"}}));
        RecordingView view;
        EXPECT_EQ(s.extract(view, c.codePage), 0);
        const QMap<QString, QByteArray> expected{{c.expected, "oem"},
                                                 {QString::fromUtf8("Ação.txt"), "utf8"}};
        EXPECT_EQ(tree(s.app), expected) << c.codePage;
    }
}

TEST(ZipExtraction, DamagedEntryAsksAndIsNeverKept)
{
    // After a skip the other entries are installed and b.txt keeps its old content. A retry reads
    // the same bad bytes, so the question comes a second time. After an abort even a.txt, which
    // precedes the damaged entry and is sound, keeps its old content.
    struct Case
    {
        const char* what;
        std::vector<Answer> answers;
        int asked;
        int leftOut; // -1: aborted
        QMap<QString, QByteArray> after;
    } cases[] = {
        {"skip", {Answer::Skip}, 1, 1, {{"a.txt", "A"}, {"b.txt", "velho"}, {"c.txt", "C"}}},
        {"retry, then skip",
         {Answer::Retry, Answer::Skip},
         2,
         1,
         {{"a.txt", "A"}, {"b.txt", "velho"}, {"c.txt", "C"}}},
        {"abort", {Answer::Abort}, 1, -1, {{"a.txt", "velho a"}, {"b.txt", "velho"}}},
    };
    for (const Case& c : cases) {
        Sandbox s;
        s.dir.write("app/a.txt", "velho a");
        s.dir.write("app/b.txt", "velho");
        ZipEntry damaged{"b.txt", "dados danificados"};
        // Stored without compression, the data itself reads through, and the wrong checksum is
        // what gives the damage away.
        damaged.stored = true;
        damaged.damageCrc = true;
        ASSERT_TRUE(makeZip(s.archive, {{"a.txt", "A"}, damaged, {"c.txt", "C"}}));
        RecordingView view;
        view.damagedAnswers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(s.extract(view), c.leftOut) << c.what;
        // The prefix ties each question to the right entry and to the checksum as the reason. The
        // rest of the message is left open.
        const QStringList asked = view.eventsStartingWith("damaged entry: b.txt (ZIP bad CRC");
        EXPECT_EQ(asked.size(), c.asked) << c.what << view.events.join("\n").toStdString();
        EXPECT_EQ(tree(s.app), c.after) << c.what;
    }
}

TEST(ZipExtraction, UnreadableArchiveThrowsAndTouchesNothing)
{
    // Each spoil function changes the finished archive on disk. Cutting it in half takes away the
    // directory at its end, although entries near the front are still whole.
    struct Case
    {
        const char* what;
        std::function<void(const QString&)> spoil;
    } cases[] = {
        {"truncated", [](const QString& zip) { QFile(zip).resize(QFileInfo(zip).size() / 2); }},
        {"empty", [](const QString& zip) { QFile(zip).resize(0); }},
        {"not a zip",
         [](const QString& zip) {
             // Opening with WriteOnly empties the file first, and closing it at the end of the
             // lambda flushes the text before extraction starts.
             QFile f(zip);
             f.open(QIODevice::WriteOnly);
             f.write("isto não é um arquivo compactado");
         }},
    };
    for (const Case& c : cases) {
        Sandbox s;
        s.dir.write("app/a.txt", "velho");
        std::vector<ZipEntry> entries;
        // With twenty entries, some lie complete in the first half of the truncated archive. They
        // must not be installed either.
        for (int i = 0; i < 20; ++i)
            entries.push_back({QString("f%1.txt").arg(i), QByteArray(4000, char('a' + i))});
        ASSERT_TRUE(makeZip(s.archive, entries));
        c.spoil(s.archive);
        RecordingView view;
        EXPECT_THROW(s.extract(view), OperationError) << c.what;
        // The extra parentheses keep the macro from splitting its argument at the commas inside
        // the template arguments and the braces.
        EXPECT_EQ(tree(s.app), (QMap<QString, QByteArray>{{"a.txt", "velho"}})) << c.what;
    }
}

TEST(ZipExtraction, CurrentBarFollowsEachFile)
{
    Sandbox s;
    QByteArray big(3 * 1024 * 1024, 'x');
    // Changing every seventh byte varies the content, so the file does not shrink to almost
    // nothing when compressed. The product stays below 100 million, well within int.
    for (int i = 0; i < big.size(); i += 7)
        big[i] = char(i * 31);
    ASSERT_TRUE(makeZip(s.archive, {{"big.bin", big}, {"small.txt", "s"}}));
    RecordingView view;
    EXPECT_EQ(s.extract(view), 0);
    const QStringList positions = view.eventsStartingWith("position Current");
    // Two files give at least a 0 and a 100 each, hence four. Stopping here on fewer also protects
    // first() and the comparison of the last two positions.
    ASSERT_GE(positions.size(), 4);
    EXPECT_EQ(positions.first(), "position Current: 0");
    EXPECT_GT(positions.size(), 4); // the big file shows steps between 0 and 100
    // The bar starts again for the second file, and a file this small goes from 0 to 100 without a
    // step between.
    EXPECT_EQ(positions.mid(positions.size() - 2),
              QStringList({"position Current: 0", "position Current: 100"}));
}

// The process locale plays no part: under C (as from cron, with LANG unset) the names of both
// kinds decode as under a UTF-8 locale.
TEST(ZipExtraction, NamesDecodeTheSameWhateverTheProcessLocale)
{
    const QString utf8 = QString::fromUtf8("Relatórios/Ação.txt");
    const QString oemName = QString::fromUtf8("Relatório Ø.txt");
    for (const char* locale : {"C", "POSIX", "C.UTF-8", "pt_BR.UTF-8"}) {
        // A null result leaves the locale as it was, so going on would only repeat the previous
        // round under a wrong label.
        if (!std::setlocale(LC_ALL, locale))
            continue; // not installed here
        Sandbox s;
        ZipEntry oem{"x", "oem"};
        oem.rawName = QByteArray("Relat\xa2rio \x9d.txt");
        // Beyond Latin-1 too: no C runtime locale has to be UTF-8 for them.
        ASSERT_TRUE(makeZip(s.archive, {oem,
                                        {utf8, "utf8"},
                                        {QString::fromUtf8("€.dll"), "euro"},
                                        {QString::fromUtf8("ő.dll"), "o"},
                                        {QString::fromUtf8("日本.txt"), "nihon"}}));
        RecordingView view;
        EXPECT_EQ(s.extract(view), 0) << locale;
        const QMap<QString, QByteArray> expected{{oemName, "oem"},
                                                 {QString::fromUtf8("Relatórios/"), {}},
                                                 {utf8, "utf8"},
                                                 {QString::fromUtf8("€.dll"), "euro"},
                                                 {QString::fromUtf8("ő.dll"), "o"},
                                                 {QString::fromUtf8("日本.txt"), "nihon"}};
        EXPECT_EQ(tree(s.app), expected) << locale;
        // An empty log shows that no name was refused or taken for a repetition of another.
        EXPECT_TRUE(view.log.isEmpty()) << locale << view.log.join("\n").toStdString();
    }
    // The locale belongs to the whole process. Going back to "C", which every C program starts
    // with, lets ensureUtf8Locale() act as it does at start-up, and later tests see the usual
    // state.
    std::setlocale(LC_ALL, "C");
    platform::ensureUtf8Locale();
}

// Every entry left out says which and why, in the style of the item lines; an application
// subfolder that is a link to elsewhere receives nothing.
TEST(ZipExtraction, EveryEntryLeftOutGetsALogLine)
{
    Sandbox s;
    QDir().mkpath(s.app);
    QDir().mkpath(s.dir.file("fora"));
    // Where no link can be made (Wine), the folder case is left out of the archive.
    const bool linked = makeLink(s.dir.file("fora"), s.app + "/saida");
    ZipEntry damaged{"b.txt", "dados danificados"};
    damaged.stored = true;
    damaged.damageCrc = true;
    // From here on entries and expected grow in step, because the log lines are compared in the
    // order of the archive.
    std::vector<ZipEntry> entries{{"../fora.txt", "x"}, {"link", "/etc", Kind::Symlink, 0777}};
    QStringList expected{"   -> ../fora.txt .. Não Extraído (fora da pasta)",
                         "   -> link .. Não Extraído (link)"};
    if (linked) {
        entries.push_back({"saida/x.txt", "x"});
        expected << "   -> saida/x.txt .. Não Extraído (fora da pasta)";
    }
    // The mixed case shows that reserved names are matched without regard to case: the line keeps
    // the entry's spelling and gives the reserved name in capitals.
    entries.push_back({"sub/Aux.txt", "x"});
    expected << "   -> sub/Aux.txt .. Não Extraído (nome reservado do Windows: AUX)";
    entries.push_back({"dir/x:y.txt", "x"});
    expected << "   -> dir/x:y.txt .. Não Extraído (\":\" fora da posição da unidade)";
    entries.push_back({"ok.txt", "ok"});
    // The damaged entry goes last so that its line is the last one too. It is checked by its
    // beginning only, apart from the exact comparison of the others.
    entries.push_back(damaged);
    ASSERT_TRUE(makeZip(s.archive, entries));
    RecordingView view;
    view.damagedAnswers = {Answer::Skip};
    // The extra one is the damaged entry. With the link there are five refusals and so six entries
    // left out, without it four and five. ok.txt is in neither count.
    EXPECT_EQ(s.extract(view), int(expected.size()) + 1);
    ASSERT_EQ(view.log.size(), expected.size() + 1) << view.log.join("\n").toStdString();
    EXPECT_EQ(view.log.mid(0, expected.size()), expected);
    EXPECT_TRUE(view.log.last().startsWith("   -> b.txt .. Não Extraído (danificado: ZIP bad CRC"))
        << view.log.last().toStdString();
    EXPECT_EQ(readAll(s.app + "/ok.txt"), "ok");
    // Looks at the folder the link points to, since a file written through the link would turn up
    // there and not under app.
    EXPECT_TRUE(QDir(s.dir.file("fora")).isEmpty());
}

// Placing the staged files fails half-way: what was placed goes, what it replaced comes back,
// the folders made are removed, and the reason names the file.
TEST(ZipExtraction, FailedCommitLeavesTheFolderAsItWas)
{
    // All three entries get through staging and fail only when put in place. "." names the
    // application folder itself, 256 characters is one more than common file systems allow in a
    // name, and novo/y.txt/z needs a folder where another entry puts a file.
    struct Case
    {
        const char* what;
        ZipEntry failing;
        const char* reason; // after the file name
    } cases[] = {
        {"an entry named like the folder itself", {".", "x"}, ": o nome é de uma pasta"},
        {"a name longer than the system allows",
         {QString(256, 'n'), "x"},
         ": nome de arquivo longo demais"},
        {"a name that is a file and a folder at once",
         {"novo/y.txt/z", "x"},
         ": o arquivo já existe"},
    };
    for (const Case& c : cases) {
        Sandbox s;
        s.dir.write("app/x.txt", "velho");
        s.dir.write("app/sub/k.txt", "fica");
        // The other entries give the rollback something of each kind to undo: replaced files at
        // the top and in a subfolder, new files in new folders, and an empty folder. "feita . " is
        // made under its trimmed name, so the rollback has to remove that one and not the name in
        // the archive.
        ASSERT_TRUE(makeZip(s.archive, {{"x.txt", "novo"},
                                        {"novo/y.txt", "y"},
                                        {"feita . /z.txt", "z"},
                                        {"sub/k.txt", "novo k"},
                                        {"pasta", {}, Kind::Folder},
                                        c.failing}));
        const auto before = tree(s.app);
        RecordingView view;
        QString why;
        // -2 and not -1: staging went through, and it was commit() that failed and filled in the
        // reason.
        EXPECT_EQ(s.extract(view, "CP850", &why), -2) << c.what;
        // The message is expected to give the full local path, so it is built here with the same
        // helpers from the entry's name.
        const QString failed = paths::in(s.app, paths::local(c.failing.name));
        const QString named = "Não foi possível criar o arquivo \"" + failed + "\"";
        if (expected::windows && c.failing.name.size() > 255) {
            // Wine reports a name too long for the Linux file system under it as an I/O error.
            EXPECT_TRUE(why.startsWith(named + ": ")) << why.toStdString();
        } else {
            EXPECT_EQ(why, named + c.reason) << c.what;
        }
        // The listing includes folders, so a leftover novo, feita or pasta would show even when
        // empty.
        EXPECT_EQ(tree(s.app), before) << c.what;
    }
}

// A small archive that expands past the free space of the disk is refused before anything is
// written; the message gives both sizes.
TEST(ZipExtraction, ArchiveLargerThanTheFreeSpaceIsRefused)
{
    Sandbox s;
    s.dir.write("app/a.txt", "velho");
    ZipEntry huge{"enorme.bin", "poucos bytes"};
    // Only the declared size is huge: 2 to the power 50 is 1,125,899,906,842,624 bytes, while the
    // archive holds a few. The cast has to come before the shift, which would overflow an int.
    huge.declaredSize = qint64(1) << 50;
    ASSERT_TRUE(makeZip(s.archive, {{"a.txt", "novo"}, huge}));
    // Measured before extraction, for comparison with the figure in the message.
    const qint64 available = QStorageInfo(s.app).bytesAvailable();
    RecordingView view;
    // Caught by hand because EXPECT_THROW would not give access to the message.
    try {
        s.extract(view);
        ADD_FAILURE() << "no error";
    } catch (const OperationError& error) {
        const QString text = error.message();
        // The 4 is the length of "novo" in a.txt: the sizes of all entries are added up, not just
        // the largest taken.
        EXPECT_TRUE(text.startsWith("O arquivo compactado \"" + s.archive + "\" precisa de " +
                                    QString::number((qint64(1) << 50) + 4) +
                                    " bytes descompactado, mas o disco de \"" + s.app +
                                    "\" tem só "))
            << text.toStdString();
        // The free space moves a little while the test runs.
        const qint64 said = text.section(" tem só ", 1).section(' ', 0, 0).toLongLong();
        EXPECT_NEAR(double(said), double(available), 64.0 * 1024 * 1024);
    }
    EXPECT_EQ(tree(s.app), (QMap<QString, QByteArray>{{"a.txt", "velho"}}));
}

// The sizes come from the archive's central directory wherever it sits: after a program the
// archive was appended to (a self-extracting one), before a comment, or, where that directory
// is unreadable, from the entries one by one, which then say what is wrong.
TEST(ZipExtraction, FreeSpaceIsCheckedWhereverTheDirectorySits)
{
    // A prefix makes the positions stored in the archive too low by its length. The comment with
    // PK\x05\x06 contains the signature of the end record, so a search from the end of the file
    // meets a false one first. The 300-byte comment has a length that needs both bytes of its
    // field.
    struct Case
    {
        const char* what;
        QByteArray prefix;  // bytes before the archive
        QByteArray comment; // the archive's comment
        bool cutDirectory;  // the directory's last bytes overwritten
    } cases[] = {
        {"plain", {}, {}, false},
        {"after a program", QByteArray(70000, 'M'), {}, false},
        {"with a comment", {}, "comentário PK\x05\x06 falso", false},
        {"with both", "MZ stub", QByteArray(300, 'c'), false},
        {"directory damaged", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox s;
        s.dir.write("app/a.txt", "velho");
        ZipEntry huge{"pasta/enorme.bin", "poucos bytes"};
        huge.declaredSize = qint64(1) << 50;
        // The folder entry adds nothing to the total, so the expected sum stays 2 to the power 50
        // plus 4.
        ASSERT_TRUE(makeZip(s.archive, {{"a.txt", "novo"}, {"pasta", "", Kind::Folder}, huge}));
        QByteArray bytes = readAll(s.archive);
        // Only the last record is hit. Those before it still look right, so the directory fails
        // part of the way through.
        if (c.cutDirectory) // the last entry's record in the directory loses its signature
            bytes[bytes.lastIndexOf("PK\x01\x02")] = 'X';
        // Without a comment the end record closes the file, and its last two bytes are the comment
        // length, low byte first: 300 is 0x012C, stored as 0x2C and 0x01. They must be set before
        // the comment is appended, while they can still be found from the end.
        if (!c.comment.isEmpty()) {
            const qsizetype length = c.comment.size();
            bytes[bytes.size() - 2] = char(length & 0xFF);
            bytes[bytes.size() - 1] = char(length >> 8);
            bytes += c.comment;
        }
        // Nothing inside the archive is adjusted for the prefix, just as when a file is simply
        // appended to a program.
        bytes.prepend(c.prefix);
        QFile file(s.archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        RecordingView view;
        try {
            s.extract(view);
            ADD_FAILURE() << "no error";
        } catch (const OperationError& error) {
            const QString text = error.message();
            const QString refused = "O arquivo compactado \"" + s.archive + "\" precisa de " +
                                    QString::number((qint64(1) << 50) + 4) + " bytes";
            // With the directory damaged the size message is not expected: the reading error has
            // to come instead, and the folder stays untouched all the same.
            const QString unreadable =
                "Não foi possível ler o arquivo compactado \"" + s.archive + "\"";
            EXPECT_TRUE(text.startsWith(c.cutDirectory ? unreadable : refused))
                << text.toStdString();
        }
        EXPECT_EQ(tree(s.app), (QMap<QString, QByteArray>{{"a.txt", "velho"}}));
    }
}

// A name that cannot be read in its code page is left out with a line giving its place.
TEST(ZipExtraction, UnreadableNameIsLeftOutWithALine)
{
    Sandbox s;
    ZipEntry bad{"x", "?"};
    // Neither 0xFF nor 0xFE can occur in UTF-8. The code page is UTF-8 for that reason: CP850 has
    // a character for each of these bytes, and the name would be readable there.
    bad.rawName = QByteArray("\xff\xfe.txt");
    ASSERT_TRUE(makeZip(s.archive, {{"ok.txt", "ok"}, bad}));
    RecordingView view;
    EXPECT_EQ(s.extract(view, "UTF-8"), 1);
    // The place counts from 1 in the order of the archive, and the unreadable entry comes second.
    EXPECT_EQ(view.log, QStringList{"   -> (entrada 2) .. Não Extraído (nome ilegível)"});
    EXPECT_EQ(tree(s.app), (QMap<QString, QByteArray>{{"ok.txt", "ok"}}));
}

// Stored modes are kept less the umask: no entry installs a file another account can change.
TEST(ZipExtraction, StoredModesLoseWhatTheUmaskTakes)
{
    if (!expected::executeBits)
        GTEST_SKIP() << "Windows files have no mode bits for a umask to take from";
    struct Case
    {
        // The installed mode is the stored one without the bits set in the umask: 0777 under 022
        // gives 0755, and 0644 under 077 gives 0600. A mode that has none of those bits, such as
        // 0755 under 022, stays the same.
        int umask;
        int stored;
        int installed;
    } cases[] = {
        {022, 0777, 0755}, {022, 0666, 0644}, {022, 0755, 0755},
        {077, 0777, 0700}, {077, 0644, 0600}, {002, 0777, 0775},
    };
    for (const Case& c : cases) {
        Sandbox s;
        ASSERT_TRUE(makeZip(s.archive, {{"f", "x", Kind::File, c.stored}}));
        // The umask belongs to the whole process, so it is changed only around the extraction. The
        // result is kept in a variable so that the old mask is back before anything is checked.
        const int saved = setUmask(c.umask);
        RecordingView view;
        const int leftOut = s.extract(view);
        setUmask(saved);
        EXPECT_EQ(leftOut, 0);
        EXPECT_EQ(modeOf(s.app + "/f"), c.installed)
            << std::oct << c.umask << " " << c.stored << " " << modeOf(s.app + "/f");
    }
}

// The same name twice, or two spellings the file system takes as one: the last copy wins, as
// before, and the entry it replaced is named on the log and in the journal.
TEST(ZipExtraction, RepeatedNameSaysWhichEntryGaveWay)
{
    // Both spell the same word: the first has ó as one character, the second a plain o followed by
    // a combining acute accent.
    const QString composed = QString::fromUtf8("Relat\xc3\xb3rio.txt");
    const QString decomposed = QString::fromUtf8("Relato\xcc\x81rio.txt");
    // Each repetition names the copy directly before it: with three of sub/a.txt, entry 3 replaces
    // entry 2, not entry 1. The log lines carry only names, while the details also give the entry
    // numbers, which tell identical names apart.
    struct Case
    {
        const char* what;
        std::vector<ZipEntry> entries;
        QMap<QString, QByteArray> after;
        QStringList log;
        QStringList details;
    } cases[] = {
        {"the same path twice",
         {{"a.txt", "primeiro"}, {"b.txt", "b"}, {"a.txt", "segundo"}},
         {{"a.txt", "segundo"}, {"b.txt", "b"}},
         {"   -> a.txt .. Substitui a Entrada Anterior de Mesmo Nome (a.txt)"},
         {"entrada 3 \"a.txt\" substitui a entrada 1 \"a.txt\", de mesmo nome"}},
        {"a name of a folder's file written again",
         {{"sub/a.txt", "primeiro"}, {"sub/a.txt", "segundo"}, {"sub/a.txt", "terceiro"}},
         {{"sub/", {}}, {"sub/a.txt", "terceiro"}},
         {"   -> sub/a.txt .. Substitui a Entrada Anterior de Mesmo Nome (sub/a.txt)",
          "   -> sub/a.txt .. Substitui a Entrada Anterior de Mesmo Nome (sub/a.txt)"},
         {"entrada 2 \"sub/a.txt\" substitui a entrada 1 \"sub/a.txt\", de mesmo nome",
          "entrada 3 \"sub/a.txt\" substitui a entrada 2 \"sub/a.txt\", de mesmo nome"}},
    };
    for (const Case& c : cases) {
        Sandbox s;
        ASSERT_TRUE(makeZip(s.archive, c.entries)) << c.what;
        RecordingView view;
        // An entry that gave way to a later one is not counted as left out.
        EXPECT_EQ(s.extract(view), 0) << c.what;
        EXPECT_EQ(tree(s.app), c.after) << c.what;
        EXPECT_EQ(view.log, c.log) << c.what;
        EXPECT_EQ(view.details, c.details) << c.what;
    }
    // Composed and decomposed accents: whether they fold into one is the reader's and the
    // file system's matter; when they do, the line says so, and nothing is lost silently.
    Sandbox s;
    ASSERT_TRUE(makeZip(s.archive, {{composed, "composto"}, {decomposed, "decomposto"}}));
    RecordingView view;
    EXPECT_EQ(s.extract(view), 0);
    const auto after = tree(s.app);
    // Both outcomes are accepted. One file means the two spellings were folded, so the second
    // content must have won and exactly one line must say so. Two files mean nothing was replaced,
    // and the log has to stay empty.
    if (after.size() == 1) {
        EXPECT_EQ(after.first(), "decomposto");
        ASSERT_EQ(view.log.size(), 1);
        EXPECT_TRUE(view.log[0].endsWith(" .. Substitui a Entrada Anterior de Mesmo Nome (" +
                                         composed + ")"))
            << view.log[0].toStdString();
        EXPECT_EQ(view.details.size(), 1);
    } else {
        EXPECT_EQ(after.size(), 2);
        EXPECT_TRUE(view.log.isEmpty());
    }
}

// An update mostly brings the files the installation already has: a file already there with
// the entry's size, time, permissions and bytes is left as it is, the same file; any
// difference, or an earlier entry of the same name, puts the entry's copy in place.
TEST(ZipExtraction, AFileAlreadyThereAsTheEntryWouldMakeItIsLeftAsItIs)
{
    // The two times are two seconds apart, the smallest step the classic ZIP time field can
    // express.
    const QString when = "2024-05-06 07:08:10";
    const QString later = "2024-05-06 07:08:12";
    // "conteudX" and "outro!!!" have the same eight bytes of length as "conteudo", so size and
    // time alone cannot tell them apart. In the last case the file is expected to be a new one
    // although its final content equals what was there, because an earlier entry of the name
    // differed.
    struct Case
    {
        const char* what;
        std::vector<ZipEntry> update;
        bool leftAsItIs;
        QByteArray after;
    } cases[] = {
        {"the same bytes, time and mode",
         {{"a.dll", "conteudo", Kind::File, 0644, when}},
         true,
         "conteudo"},
        {"one byte differs, the last",
         {{"a.dll", "conteudX", Kind::File, 0644, when}},
         false,
         "conteudX"},
        {"the same bytes, another time",
         {{"a.dll", "conteudo", Kind::File, 0644, later}},
         false,
         "conteudo"},
        {"the same bytes, read-only now",
         {{"a.dll", "conteudo", Kind::File, 0444, when}},
         false,
         "conteudo"},
        {"longer", {{"a.dll", "conteudo mais", Kind::File, 0644, when}}, false, "conteudo mais"},
        {"an earlier entry of the name differs, the last is the file there",
         {{"a.dll", "outro!!!", Kind::File, 0644, when},
          {"a.dll", "conteudo", Kind::File, 0644, when}},
         false,
         "conteudo"},
    };
    for (const Case& c : cases) {
        Sandbox s;
        // This archive makes the installation. The update is later written to the same path and
        // takes its place.
        ASSERT_TRUE(makeZip(s.archive, {{"a.dll", "conteudo", Kind::File, 0644, when},
                                        {"sub/b.txt", "bbb", Kind::File, 0644, when}}));
        RecordingView install;
        ASSERT_EQ(s.extract(install), 0) << c.what;
        // Another name of the installed file tells whether the update put a new file there.
        const QString kept = s.dir.file("a-antes.dll");
        // The hard link holds on to the installed file itself. If the update puts another file
        // under a.dll, the two names stop referring to the same one, even when the bytes are
        // equal. The link lies outside the application folder so that the listing at the end is
        // not affected.
        std::filesystem::create_hard_link(s.app.toStdU16String() + u"/a.dll",
                                          kept.toStdU16String());
        const QDateTime installedTime = QFileInfo(s.app + "/a.dll").lastModified();

        std::vector<ZipEntry> update = c.update;
        // Each update also brings sub/b.txt unchanged, so an identical file in a subfolder is
        // covered whatever happens to a.dll.
        update.push_back({"sub/b.txt", "bbb", Kind::File, 0644, when});
        ASSERT_TRUE(makeZip(s.archive, update)) << c.what;
        RecordingView view;
        EXPECT_EQ(s.extract(view), 0) << c.what;
        const QString file = s.app + "/a.dll";
        EXPECT_EQ(readAll(file), c.after) << c.what;
        EXPECT_EQ(std::filesystem::equivalent(file.toStdU16String(), kept.toStdU16String()),
                  c.leftAsItIs)
            << c.what;
        // The expected time comes from c.update, whose last entry is the copy of a.dll that wins.
        // The local update ends with sub/b.txt instead.
        if (c.leftAsItIs)
            EXPECT_EQ(QFileInfo(file).lastModified(), installedTime) << c.what;
        else
            EXPECT_EQ(QFileInfo(file).lastModified(),
                      QDateTime::fromString(c.update.back().mtime, "yyyy-MM-dd hh:mm:ss"))
                << c.what;
        EXPECT_EQ(readAll(s.app + "/sub/b.txt"), "bbb") << c.what;
        // Hidden names are listed too, so a temporary file or a saved old copy left behind would
        // show.
        EXPECT_EQ(QDir(s.app).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"a.dll", "sub"}))
            << c.what;
    }
}
