#include "common/IniFile.h"
#include "support/Expected.h"
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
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
    ASSERT_TRUE(ini.write("Sec", "Other", "x"));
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
    ASSERT_TRUE(ini.write("a", "X", "  3  ")); // replaces, trimmed, names ignore case
    ASSERT_TRUE(ini.write("A", "z", "4"));     // appended after the section's last key
    ASSERT_TRUE(ini.write("C", "w", "5"));     // new section at the end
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
    ASSERT_TRUE(ini.write("S", "k", "v"));
    const QByteArray end = expected::lineEnd; // CR LF on Windows
    EXPECT_EQ(readAll(ini.path()), "[S]" + end + "k=v" + end);
}

TEST(IniFile, UnwritableFileGivesTheReason)
{
    TempDir dir;
    IniFile ini(dir.file("missing-folder/a.ini"));
    QString why;
    EXPECT_FALSE(ini.write("S", "k", "v", &why));
    EXPECT_EQ(why, QStringLiteral("Não foi possível gravar o arquivo \"%1\": arquivo ou pasta não "
                                  "encontrado")
                       .arg(ini.path()));
}

// What the window, the provider dialog and the CLI write: accented folders in several
// sections, written again and again. Each value reads back as written and the file keeps its
// form (marked or not) and its size.
TEST(IniFile, WriteReadWriteCyclesKeepValuesFormAndSize)
{
    const QString folder = QStringLiteral("C:\\Instalação\\Gestão Açúcar");
    const QString home = QStringLiteral("/home/joão/VELORSYSTEMS");
    const QString euro = QStringLiteral("Preço € ½ «x»");
    struct Case
    {
        const char* name;
        QByteArray initial; // empty: no file yet
        QByteArray mark;    // what the file starts with afterwards
    } cases[] = {
        {"new file", {}, {}},
        {"unmarked ANSI", "[TFrmPrincipal]\nvPastaPrincipal_Text=C:\\Instala\xE7\xE3o\n", {}},
        {"UTF-8 mark",
         "\xEF\xBB\xBF[TFrmPrincipal]\nvPastaPrincipal_Text=C:\\Instala\xC3\xA7\xC3\xA3o\n",
         "\xEF\xBB\xBF"},
        {"UTF-16 mark", QByteArray("\xFF\xFE[\0S\0]\0\n\0", 10), QByteArray("\xFF\xFE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = c.initial.isEmpty() ? dir.file("CentralVELOR.ini")
                                                 : dir.write("CentralVELOR.ini", c.initial);
        qint64 size = -1;
        for (int cycle = 0; cycle < 4; ++cycle) {
            IniFile ini(path);
            ASSERT_TRUE(ini.write("TFrmPrincipal",
                                  {{"vPastaPrincipal_Text", folder}, {"vPastaInicio_Text", home}}));
            ASSERT_TRUE(ini.write("TNFSeProvedores", "vProvedor_Texto", euro));
            ASSERT_TRUE(ini.write("FTPCloud", "Usuario", QStringLiteral("José")));
            EXPECT_EQ(ini.read("TFrmPrincipal", "vPastaPrincipal_Text"), folder);
            EXPECT_EQ(ini.read("TFrmPrincipal", "vPastaInicio_Text"), home);
            EXPECT_EQ(ini.read("TNFSeProvedores", "vProvedor_Texto"), euro);
            EXPECT_EQ(ini.read("FTPCloud", "Usuario"), QStringLiteral("José"));
            const QByteArray bytes = readAll(path);
            EXPECT_EQ(bytes.left(c.mark.size()), c.mark);
            if (c.mark.isEmpty()) {
                EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE"));
            }
            if (cycle > 0) {
                EXPECT_EQ(bytes.size(), size) << "cycle " << cycle;
            }
            size = bytes.size();
        }
    }
}

// A file without a mark is read in Windows-1252, so that is what it is written in.
TEST(IniFile, UnmarkedFileIsWrittenInTheCodePageItIsReadIn)
{
    TempDir dir;
    IniFile ini(dir.file("a.ini"));
    ASSERT_TRUE(ini.write("S", "k", QStringLiteral("Gestão")));
    EXPECT_EQ(readAll(ini.path()),
              QByteArray("[S]\nk=Gest\xE3o\n").replace("\n", expected::lineEnd));
}

// A character the code page does not hold would be lost: the file gets a UTF-8 mark instead,
// which every reader of the same rule reads back, and keeps it from then on.
TEST(IniFile, ValueOutsideTheCodePageMarksTheFileUtf8)
{
    TempDir dir;
    IniFile ini(dir.write("a.ini", "[A]\nx=Gest\xE3o\n"));
    const QString polish = QStringLiteral("C:\\Łódź ✓");
    ASSERT_TRUE(ini.write("B", "y", polish));
    EXPECT_EQ(readAll(ini.path()),
              QByteArray("\xEF\xBB\xBF[A]\nx=Gest\xC3\xA3o\n[B]\ny=C:\\\xC5\x81\xC3\xB3"
                         "d\xC5\xBA \xE2\x9C\x93\n")
                  .replace("\n", expected::lineEnd));
    ASSERT_TRUE(ini.write("B", "y", "plain"));
    EXPECT_TRUE(readAll(ini.path()).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(ini.read("A", "x"), QStringLiteral("Gestão"));
}

// A line break would start a section or key of its own; nothing is written.
TEST(IniFile, ValuesWithLineBreaksOrNulAreRefused)
{
    TempDir dir;
    const QByteArray before = "[FTPCloud]\nHost=a\n";
    IniFile ini(dir.write("a.ini", before));
    for (const QString& value : {QStringLiteral("b\n[TFrmPrincipal]"), QStringLiteral("b\rc"),
                                 QString(QStringLiteral("b")) + QChar(0) + QStringLiteral("c")}) {
        QString why;
        EXPECT_FALSE(ini.write("FTPCloud", {{"Porta", "21"}, {"Host", value}}, &why));
        EXPECT_EQ(why, QStringLiteral("Não foi possível gravar o arquivo \"%1\": o valor de Host "
                                      "contém uma quebra de linha ou um caractere nulo")
                           .arg(ini.path()));
        EXPECT_EQ(readAll(ini.path()), before);
    }
}

// A settings file that is not a regular file, or past the bound, reads as empty and is not
// replaced by the few keys of a write.
TEST(IniFile, SettingsThatCannotBeReadAreLeftAlone)
{
    TempDir dir;
    const QString fifo = dir.file("fifo.ini");
    const QByteArray large = "[S]\nk=v\n" + QByteArray(1 << 20, ';');
    const QString big = dir.write("big.ini", large);
    QStringList paths{big};
    if (makeFifo(fifo)) // none on Windows
        paths << fifo;
    for (const QString& path : paths) {
        IniFile ini(path);
        EXPECT_EQ(ini.read("S", "k"), std::nullopt);
        QString why;
        EXPECT_FALSE(ini.write("S", "k", "w", &why));
        EXPECT_TRUE(why.startsWith(QStringLiteral("Não foi possível ler o arquivo")))
            << why.toStdString();
    }
    EXPECT_EQ(readAll(big), large);
    EXPECT_FALSE(QFileInfo(fifo).isFile());
}
