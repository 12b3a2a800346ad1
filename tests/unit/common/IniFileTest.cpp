#include "common/IniFile.h"
#include "common/OperationError.h"
#include "support/Expected.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(IniFile, ReadsLikeThePrivateProfileFunctions)
{
    struct Case
    {
        const char* file;
        const char* section;
        const char* key;
        std::optional<QString> value;
    } cases[] = {
        {"[Sec]\nKey=abc\n", "Sec", "Key", "abc"},
        {"[SEC]\nkEY=abc\n", "sec", "Key", "abc"},          // names ignore case
        {"[Sec]\nKey =  abc  \n", "Sec", "Key", "abc"},     // trimmed
        {"[Sec]\r\nKey=abc\r\n", "Sec", "Key", "abc"},      // CR LF
        {"[Other]\nKey=abc\n", "Sec", "Key", std::nullopt}, // other section
        {"[Sec]\n;Key=abc\n", "Sec", "Key", std::nullopt},  // comment
        {"[Sec]\nKey=a=b\n", "Sec", "Key", "a=b"},          // first '=' splits
        {"[Sec]\nKey=\n", "Sec", "Key", ""},
        {"\xEF\xBB\xBF[Sec]\nKey=Gestão\n", "Sec", "Key", "Gestão"}, // UTF-8 mark
        {"[Sec]\nKey=Gest\xE3o\n", "Sec", "Key", "Gestão"},          // ANSI
    };
    for (const Case& c : cases) {
        TempDir dir;
        IniFile ini(dir.write("a.ini", c.file));
        EXPECT_EQ(ini.read(c.section, c.key), c.value) << c.file;
    }
}

TEST(IniFile, ReadsUtf16WithMark)
{
    TempDir dir;
    const QString text = "[Sec]\r\nKey=Ação\r\n";
    QByteArray bytes("\xFF\xFE", 2);
    bytes += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    IniFile ini(dir.write("a.ini", bytes));
    EXPECT_EQ(ini.read("Sec", "Key"), "Ação");
    ini.write("Sec", "Other", "x");
    EXPECT_TRUE(readAll(ini.path()).startsWith("\xFF\xFE"));
    EXPECT_EQ(ini.read("Sec", "Other"), "x");
}

TEST(IniFile, NumbersAndBooleans)
{
    TempDir dir;
    IniFile ini(dir.write("a.ini", "[S]\nn=12\nbad=abc\nt=tRuE\nf=FALSE\no=yes\n"));
    EXPECT_EQ(ini.readInt("S", "n", 7), 12);
    EXPECT_EQ(ini.readInt("S", "bad", 7), 0);
    EXPECT_EQ(ini.readInt("S", "missing", 7), 7);
    EXPECT_EQ(ini.readBool("S", "t"), true);
    EXPECT_EQ(ini.readBool("S", "f"), false);
    EXPECT_EQ(ini.readBool("S", "o"), std::nullopt);
    EXPECT_EQ(ini.readBool("S", "missing"), std::nullopt);
}

TEST(IniFile, WritesKeyByKeyKeepingEverythingElse)
{
    TempDir dir;
    IniFile ini(dir.write("a.ini", "; comment\n[A]\nx=1\n\n[B]\ny=2\n"));
    ini.write("a", "X", "  3  "); // replaces, trimmed, names ignore case
    ini.write("A", "z", "4");     // appended after the section's last key
    ini.write("C", "w", "5");     // new section at the end
    // Rewritten with the program's own line ends (CR LF on Windows).
    EXPECT_EQ(readAll(ini.path()), QByteArray("; comment\n[A]\nX=3\nz=4\n\n[B]\ny=2\n[C]\nw=5\n")
                                       .replace("\n", expected::lineEnd));
}

TEST(IniFile, FirstWriteCreatesTheFile)
{
    TempDir dir;
    IniFile ini(dir.file("new.ini"));
    EXPECT_EQ(ini.read("S", "k"), std::nullopt);
    EXPECT_FALSE(QFile::exists(ini.path()));
    ini.write("S", "k", "v");
    const QByteArray end = expected::lineEnd; // CR LF on Windows
    EXPECT_EQ(readAll(ini.path()), "[S]" + end + "k=v" + end);
}

TEST(IniFile, UnwritableFileThrows)
{
    TempDir dir;
    IniFile ini(dir.file("missing-folder/a.ini"));
    EXPECT_THROW(ini.write("S", "k", "v"), OperationError);
}
