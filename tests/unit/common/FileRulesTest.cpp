#include "common/Paths.h"
#include "common/PurgeFolder.h"
#include "common/TextCodec.h"
#include "common/TrocarTexto.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(PurgeFolder, EmptiesNestedHiddenAndReadOnlyContentAndKeepsTheFolder)
{
    TempDir dir;
    dir.write("p/a.txt", "a");
    dir.write("p/.hidden", "h");
    dir.write("p/sub/deeper/b.txt", "b");
    dir.write("p/sub/.hid/c", "c");
    const QString readOnly = dir.write("p/sub/ro.txt", "r");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    QFile::link(dir.file("outside"), dir.file("p/link")); // a link is removed, not followed
    dir.write("outside/keep.txt", "k");

    PurgeFolder(dir.file("p"));

    EXPECT_TRUE(QDir(dir.file("p")).exists());
    EXPECT_TRUE(
        QDir(dir.file("p"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .isEmpty());
    EXPECT_TRUE(QFile::exists(dir.file("outside/keep.txt")));
}

TEST(PurgeFolder, MissingFolderDoesNothing)
{
    TempDir dir;
    PurgeFolder(dir.file("nothing-here"));
    EXPECT_FALSE(QDir(dir.file("nothing-here")).exists());
}

TEST(Paths, ContainmentRefusesClimbingAbsoluteDriveAndUncNames)
{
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(paths::contained("/base", c.entry).has_value(), c.kept) << c.entry;
    EXPECT_EQ(paths::contained("/base", "sub\\a.txt"),
              paths::in("/base", paths::local("sub\\a.txt")));
}

TEST(Paths, MoveNeverReplaces)
{
    TempDir dir;
    const QString from = dir.write("a", "new");
    const QString to = dir.write("b", "old");
    EXPECT_FALSE(paths::moveNoReplace(from, to));
    EXPECT_EQ(readAll(to), "old");
    EXPECT_TRUE(paths::moveNoReplace(from, dir.file("c")));
    EXPECT_EQ(readAll(dir.file("c")), "new");
}

TEST(TextCodec, MarksSelectTheEncodingOtherwiseAnsi)
{
    EXPECT_EQ(textcodec::decode("\xEF\xBB\xBF"
                                "a\xC3\xA7"),
              "aç");
    EXPECT_EQ(textcodec::decode(QByteArray("\xFF\xFE"
                                           "a\0\xE7\0",
                                           6)),
              "aç");
    EXPECT_EQ(textcodec::decode(QByteArray("\xFE\xFF\0a\0\xE7", 6)), "aç");
    EXPECT_EQ(textcodec::decode("a\xE7\x80"), "aç€"); // Windows-1252, not Latin-1
    EXPECT_EQ(textcodec::encodeAnsi("aç€"), "a\xE7\x80");
}

TEST(TrocarTexto, ReplacesEveryOccurrence)
{
    EXPECT_EQ(TrocarTexto("a\\b\\c", "\\", "/"), "a/b/c");
    EXPECT_EQ(TrocarTexto("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(TrocarTexto("abc", "", "x"), "abc");
}
