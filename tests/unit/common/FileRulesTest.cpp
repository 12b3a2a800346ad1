/*
 * Pins down the rules for emptying folders, judging path names and converting text, with temporary
 * folders where the disk matters and tables of names where it does not. The path functions have to
 * agree with each other: storedName drops trailing blanks and dots, local gives the same result
 * for a name and its stored form, and contained joins an entry to a base folder or gives nothing
 * when it would lead out. unholdableReason and fileNameProblem judge a name without any base. The
 * codec tests tie decoding, which goes by the mark, to the choice of encoding for writing.
 */
#include "common/Paths.h"
#include "common/PurgeFolder.h"
#include "common/TextCodec.h"
#include "common/TrocarTexto.h"
#include "support/Links.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(PurgeFolder, EmptiesNestedHiddenAndReadOnlyContentAndKeepsTheFolder)
{
    TempDir dir;
    dir.write("p/a.txt", "a");
    dir.write("p/.hidden", "h");
    dir.write("p/sub/deeper/b.txt", "b");
    dir.write("p/sub/.hid/c", "c");
    const QString readOnly = dir.write("p/sub/ro.txt", "r");
    // Windows refuses to delete a file marked read-only, so there the purge has to clear the mark
    // first.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    makeLink(dir.file("outside"), dir.file("p/link")); // a link is removed, not followed
    dir.write("outside/keep.txt", "k");

    PurgeFolder(dir.file("p"));

    EXPECT_TRUE(QDir(dir.file("p")).exists());
    // Hidden and system entries have to be asked for, or a leftover .hidden would go unseen and
    // the folder would pass as empty. The "." and ".." entries are left out because they are
    // always there.
    EXPECT_TRUE(
        QDir(dir.file("p"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .isEmpty());
    EXPECT_TRUE(QFile::exists(dir.file("outside/keep.txt")));
}

// A package folder that is itself a link goes as a link: the folder it leads to keeps its
// files, and an empty folder of its own takes its place for the package.
TEST(PurgeFolder, FolderThatIsALinkIsRemovedNotEmptied)
{
    TempDir dir;
    dir.write("elsewhere/keep.txt", "k");
    dir.write("elsewhere/sub/keep2.txt", "k2");
    // Without a link there is nothing to test, so the test is skipped where the system does not
    // let one be made.
    if (!makeLink(dir.file("elsewhere"), dir.file("Schemas")))
        GTEST_SKIP() << kNoLinksHere;

    PurgeFolder(dir.file("Schemas"));

    // This check is needed beside the next one: isDir follows links, so it would also be true for
    // a link left in place.
    EXPECT_FALSE(QFileInfo(dir.file("Schemas")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.file("Schemas")).isDir());
    EXPECT_TRUE(QDir(dir.file("Schemas")).isEmpty());
    EXPECT_EQ(readAll(dir.file("elsewhere/keep.txt")), "k");
    EXPECT_EQ(readAll(dir.file("elsewhere/sub/keep2.txt")), "k2");
}

// Unlike a link, which is replaced by an empty folder, a missing folder is not created.
TEST(PurgeFolder, MissingFolderDoesNothing)
{
    TempDir dir;
    PurgeFolder(dir.file("nothing-here"));
    EXPECT_FALSE(QDir(dir.file("nothing-here")).exists());
}

TEST(Paths, ContainmentRefusesClimbingAbsoluteDriveAndUncNames)
{
    // Both separators count on any system, and a ".." part is refused wherever it stands: "sub\.."
    // would only lead back to the base and is still refused. Dots inside a name, as in a..b.txt,
    // are ordinary characters. "c:x" has no separator, yet on Windows it means a file in the
    // current folder of drive C.
    struct Case
    {
        const char* entry;
        bool kept;
    } cases[] = {
        {"a.txt", true},
        {"sub\\a.txt", true},
        {"sub/a.txt", true},
        {"a..b.txt", true},
        {"", true},
        {"..", false},
        {"..\\a", false},
        {"sub/../../a", false},
        {"sub\\..", false},
        {"/etc/passwd", false},
        {"\\\\srv\\share", false},
        {"C:\\x", false},
        {"c:x", false},
        {"a\nb.txt", false}, // no file name holds a line break or a NUL
        {"a\rb.txt", false},
        {"a.txt\r", false},
        {"sub\n/a.txt", false},
        {".. /a", false}, // Windows drops the blank: the parent folder
        {"sub/. ./a", false},
        {"sub/.../a", false},
    };
    paths::Containment many("/base"); // one extraction's checks: the same answers
    for (const Case& c : cases) {
        EXPECT_EQ(paths::contained("/base", c.entry).has_value(), c.kept) << c.entry;
        // Whole results are compared, so the object kept for many entries must give the same path
        // as the single call, not just the same yes or no.
        EXPECT_EQ(many.contained(c.entry), paths::contained("/base", c.entry)) << c.entry;
    }
    EXPECT_EQ(paths::contained("/base", "sub\\a.txt"),
              paths::in("/base", paths::local("sub\\a.txt")));
    // The text before a NUL would name another file.
    EXPECT_FALSE(paths::contained("/base", QString("a.txt") + QChar(0) + "x"));
}

// Links already on disk: one that stays inside may be written through, one that leads out
// (or nowhere) may not; also when one extraction checks its entries after one another, each
// folder's real path looked up once.
TEST(Paths, ContainmentRefusesPathsThroughLinksLeadingOut)
{
    TempDir dir;
    const QString base = dir.file("base");
    dir.write("base/real/a.txt", "a");
    dir.write("outside/b.txt", "b");
    if (!makeLink(dir.file("outside"), dir.file("base/out")))
        GTEST_SKIP() << kNoLinksHere;
    ASSERT_TRUE(makeLink(dir.file("outside/b.txt"), dir.file("base/file-out")));
    ASSERT_TRUE(makeLink(dir.file("base/real"), dir.file("base/in")));
    ASSERT_TRUE(makeLink(dir.file("nowhere"), dir.file("base/dangling")));
    // A relative target counts from the folder that holds the link: from base/real, two steps up
    // reach the temporary folder, and so its outside folder.
    ASSERT_TRUE(makeLink("../../outside", dir.file("base/real/up")));
    struct Case
    {
        const char* entry;
        bool kept;
    } cases[] = {
        {"real/a.txt", true},   {"real/new/deeper.txt", true}, {"new/x.txt", true},
        {"in/a.txt", true},     {"in/new.txt", true},          {"out/b.txt", false},
        {"out/new.txt", false}, {"out\\new.txt", false},       {"file-out", false},
        {"dangling", false},    {"dangling/x", false},         {"real/up/b.txt", false},
    };
    paths::Containment many(base);
    // The second round asks the same object again, when folders may already have been looked up,
    // and the answers must not change.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            EXPECT_EQ(paths::contained(base, c.entry).has_value(), c.kept) << c.entry;
            EXPECT_EQ(many.contained(c.entry).has_value(), c.kept) << c.entry << " " << round;
        }
}

// Windows drops the trailing blanks and dots of each part of a path: the local side of an entry
// is named that way everywhere, so that a test for "a.dll " finds the "a.dll" it replaces.
TEST(Paths, LocalNamesAreTheNamesWindowsStores)
{
    // Dots and blanks are dropped from the end of each part in any mix: "a.dll. . " loses a blank,
    // a dot, a blank and a dot, and leaves "a.dll". Parts that are just "." or ".." stay whole,
    // and separators stay as written.
    struct Case
    {
        const char* entry;
        const char* stored;
    } cases[] = {
        {"a.dll", "a.dll"},
        {"a.dll ", "a.dll"},
        {"a.dll. . ", "a.dll"},
        {"sub. /a.txt", "sub/a.txt"},
        {"sub \\b\\c..", "sub\\b\\c"},
        {" lead.txt", " lead.txt"}, // only trailing ones go
        {"./a ", "./a"},
        {"../a", "../a"}, // left for containment to refuse
        {"", ""},
        {"dir/", "dir/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paths::storedName(c.entry), QString::fromUtf8(c.stored)) << c.entry;
        EXPECT_EQ(paths::local(c.entry), paths::local(QString::fromUtf8(c.stored))) << c.entry;
    }
    EXPECT_EQ(paths::contained("/base", "sub /a.dll "),
              paths::in("/base", paths::local("sub/a.dll")));
}

TEST(Paths, NamesWindowsCannotHoldAreToldWithTheReason)
{
    // A reserved name is judged without regard to case, on the text before the first dot and
    // without its trailing blanks: "prn .log" gives PRN and "Aux.tar.gz" gives AUX. The whole text
    // must match, so CONSOLE, COM0 and COM10 pass. A colon is accepted only after a single letter
    // at the start, as in "C:\x", and not in "ab:c".
    struct Case
    {
        const char* entry;
        const char* reason; // nullptr: Windows holds it
    } cases[] = {
        {"a.dll", nullptr},
        {"sub\\a b.txt ", nullptr},
        {"CONSOLE.txt", nullptr},
        {"COM0", nullptr},
        {"COM10.txt", nullptr},
        {"€.dll", nullptr},
        {"C:\\x", nullptr}, // the drive position
        {"CON", "nome reservado do Windows: CON"},
        {"sub/nul.txt", "nome reservado do Windows: NUL"},
        {"Aux.tar.gz", "nome reservado do Windows: AUX"},
        {"prn .log", "nome reservado do Windows: PRN"},
        {"com1", "nome reservado do Windows: COM1"},
        {"a\\LPT9\\b", "nome reservado do Windows: LPT9"},
        {"a<b", "caractere < não aceito pelo Windows"},
        {"a>b", "caractere > não aceito pelo Windows"},
        {"a\"b", "caractere \" não aceito pelo Windows"},
        {"a|b", "caractere | não aceito pelo Windows"},
        {"a?b", "caractere ? não aceito pelo Windows"},
        {"a*.txt", "caractere * não aceito pelo Windows"},
        {"a\tb", "caractere de controle no nome"},
        {"a\x1f", "caractere de controle no nome"},
        {"dados.txt:Zone.Identifier", "\":\" fora da posição da unidade"},
        {"ab:c", "\":\" fora da posição da unidade"},
        {"sub/ . /a", "nome só de pontos ou espaços"},
        {"...", "nome só de pontos ou espaços"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> reason = paths::unholdableReason(QString::fromUtf8(c.entry));
        // value_or puts "(aceito)" in the failure message when a name that should be refused is
        // let through.
        if (c.reason)
            EXPECT_EQ(reason.value_or("(aceito)"), QString::fromUtf8(c.reason)) << c.entry;
        else
            EXPECT_FALSE(reason) << c.entry << ": " << reason->toStdString();
    }
}

// Stricter than unholdableReason, because the text must be one name and not a path: separators, an
// empty text and a drive prefix such as "C:fora" are refused as well.
TEST(Paths, AFileNameHoldsNoSeparatorNorWhatWindowsCannotHold)
{
    struct Case
    {
        const char* name;
        bool holds;
    } cases[] = {
        {"Balcona", true},     {"Balcona (Filial 2)", true},
        {"Balcona 2.0", true}, {"", false},
        {"  ", false},         {"..\\..\\fora", false},
        {"a/b", false},        {"CON", false},
        {"x:y", false},        {"C:fora", false},
        {"?", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!paths::fileNameProblem(QString::fromUtf8(c.name)), c.holds) << c.name;
}

TEST(Paths, MoveNeverReplaces)
{
    TempDir dir;
    const QString from = dir.write("a", "new");
    const QString to = dir.write("b", "old");
    EXPECT_FALSE(paths::moveNoReplace(from, to));
    EXPECT_EQ(readAll(to), "old");
    // The same source is moved again, so this also shows that the refused move left it where it
    // was.
    EXPECT_TRUE(paths::moveNoReplace(from, dir.file("c")));
    EXPECT_EQ(readAll(dir.file("c")), "new");
}

// Several runs making the same folder at once (two copies writing their journals, say): each
// finds it made, whoever made it; a file in its place is still refused.
TEST(Paths, AFolderMadeByAnotherAtTheSameMomentIsMade)
{
    TempDir dir;
    constexpr int kThreads = 8;
    for (int round = 0; round < 50; ++round) {
        // A new parent for each round, so that both r0 and r0/Logs are missing when the threads
        // start and each level can be raced for.
        const QString folder = dir.file(QString("r%1/Logs").arg(round));
        std::atomic<int> ready{0};
        std::atomic<int> made{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                ++ready;
                // Holds each thread until all eight have started, so that the makeFolder calls
                // fall as close together as possible. Without it the first thread could finish
                // before the last one begins.
                while (ready < kThreads)
                    std::this_thread::yield();
                QString why;
                if (paths::makeFolder(folder, &why))
                    ++made;
                else
                    ADD_FAILURE() << why.toStdString();
            });
        // The threads use folder, ready and made by reference, so they must end before the round
        // does. Joining comes before the ASSERT too, since leaving the test with a running
        // std::thread in the vector would end the process.
        for (std::thread& t : threads)
            t.join();
        ASSERT_EQ(made, kThreads) << "round " << round;
    }
    dir.write("ficheiro", "x");
    QString why;
    EXPECT_FALSE(paths::makeFolder(dir.file("ficheiro"), &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(TextCodec, MarksSelectTheEncodingOtherwiseAnsi)
{
    // The literal is split after the mark because "a" is a hex digit and would be read as part of
    // the \xBF escape.
    EXPECT_EQ(textcodec::decode("\xEF\xBB\xBF"
                                "a\xC3\xA7"),
              "aç");
    // The length is given because the text holds zero bytes, where a plain C string would end: two
    // bytes of mark and two for each of the two characters make 6.
    EXPECT_EQ(textcodec::decode(QByteArray("\xFF\xFE"
                                           "a\0\xE7\0",
                                           6)),
              "aç");
    EXPECT_EQ(textcodec::decode(QByteArray("\xFE\xFF\0a\0\xE7", 6)), "aç");
    EXPECT_EQ(textcodec::decode("a\xE7\x80"), "aç€"); // Windows-1252, not Latin-1
    EXPECT_EQ(textcodec::encodeAnsi("aç€"), "a\xE7\x80");
}

TEST(TextCodec, TextTheCodePageCannotHoldIsWrittenWithAUtf8Mark)
{
    using textcodec::Encoding;
    // One character outside Windows-1252 is enough to change an unmarked file to UTF-8 with a
    // mark: "Łódź" has an ó the code page holds, but not the Ł. An encoding that was found with a
    // mark is kept.
    struct Case
    {
        QString text;
        Encoding found;
        Encoding written;
    } cases[] = {
        {"Instalação € ½", Encoding::Ansi, Encoding::Ansi},
        {"Łódź", Encoding::Ansi, Encoding::Utf8Bom},
        {"日本", Encoding::Ansi, Encoding::Utf8Bom},
        {"Łódź", Encoding::Utf16LE, Encoding::Utf16LE}, // marked files keep their form
        {"ação", Encoding::Utf8Bom, Encoding::Utf8Bom},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textcodec::encodingToWrite(c.text, c.found), c.written) << c.text.toStdString();
        const QByteArray bytes = textcodec::encode(c.text, c.written);
        // decode is told no encoding, so this holds only if encode writes the mark that belongs to
        // the chosen form.
        EXPECT_EQ(textcodec::decode(bytes), c.text) << c.text.toStdString();
    }
}

TEST(TrocarTexto, ReplacesEveryOccurrence)
{
    EXPECT_EQ(TrocarTexto("a\\b\\c", "\\", "/"), "a/b/c");
    // Inserted text is not searched again: three letters become six and the work ends there.
    EXPECT_EQ(TrocarTexto("aaa", "a", "aa"), "aaaaaa");
    // An empty search text matches nothing, and the input comes back unchanged.
    EXPECT_EQ(TrocarTexto("abc", "", "x"), "abc");
}
