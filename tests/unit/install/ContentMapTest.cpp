// The content map of an archive: what it says of real archives, and a parser that takes its
// exact form only.
#include "install/ContentMap.h"
#include "support/TempDir.h"
#include "support/ZipMaker.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Gives the 32 raw bytes; comparisons with a map's text need toHex().
QByteArray sha(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The numbers repeat every 1000 lines (0, 919, 838 and so on), so the text compresses well. It is
// the same on each call, which lets a test hash a second copy instead of keeping the first.
QByteArray bigText()
{
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += "linha " + QByteArray::number(i * 7919 % 1000) + "\n";
    return text;
}

} // namespace

// Each entry of a real archive: its content's hash, and its header and data where the map
// says, whatever its name.
TEST(ContentMap, MapsEveryEntryOfARealArchiveWhereItLies)
{
    TempDir dir;
    const QString zip = dir.file("Caudal.zip");
    // The entries cover a large compressible file, a folder, a name with a blank and a percent
    // sign, and an empty file. Those added below are a stored one and one whose name is not UTF-8.
    std::vector<ZipEntry> entries{
        {"Caudal.exe", bigText(), ZipEntry::Kind::File, 0755},
        {"Relatorios/", {}, ZipEntry::Kind::Folder},
        {"Relatorios/caixa 100%.rpt", "relatório"},
        {"vazio.txt", {}},
    };
    entries.push_back({"guardado.bin", QByteArray(5000, 'x')});
    entries.back().stored = true;
    entries.push_back({"dos.txt", "bytes do DOS"});
    entries.back().rawName = "A\x87\xc3O.TXT"; // CP850, not flagged UTF-8
    ASSERT_TRUE(makeZip(zip, entries));

    QString why;
    const auto map = install::ContentMap::ofArchive(zip, &why);
    ASSERT_TRUE(map) << why.toStdString();
    const QByteArray archive = readAll(zip);
    EXPECT_EQ(map->archiveSize, archive.size());
    EXPECT_EQ(map->archiveHash, sha(archive));
    EXPECT_EQ(map->directoryHash, sha(archive.mid(map->directoryOffset, map->directoryLength)));
    ASSERT_EQ(map->entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const install::MapEntry& e = map->entries[i];
        // The map keeps names as the bytes in the archive, so a raw name is compared without any
        // conversion to text.
        const QByteArray name =
            entries[i].rawName.isEmpty() ? entries[i].name.toUtf8() : entries[i].rawName;
        EXPECT_EQ(e.name, name) << i;
        EXPECT_EQ(e.size, entries[i].data.size()) << i;
        EXPECT_EQ(e.hash, sha(entries[i].data)) << i;
        EXPECT_TRUE(archive.mid(e.headerOffset, 4) == QByteArray("PK\x03\x04", 4)) << i;
        // The fixed part of a local file header is 30 bytes long, and the name follows it
        // directly.
        EXPECT_EQ(archive.mid(e.headerOffset + 30, name.size()), name) << i;
        // headerLength therefore covers the fixed part, the name and any extra field, with no gap
        // before the data.
        EXPECT_EQ(e.dataOffset, e.headerOffset + e.headerLength) << i;
        // Only stored data appears in the archive as it is; compressed entries are checked through
        // the hash of their content.
        if (entries[i].stored) {
            EXPECT_EQ(archive.mid(e.dataOffset, e.dataLength), entries[i].data);
        }
    }
    // Method 8 is deflate in the ZIP format.
    EXPECT_EQ(map->entries[0].method, 8);
    EXPECT_LT(map->entries[0].dataLength, map->entries[0].size); // compressed
    // What it writes, it reads back the same.
    const auto again = install::ContentMap::parse(map->text(), &why);
    ASSERT_TRUE(again) << why.toStdString();
    EXPECT_EQ(again->text(), map->text());
    EXPECT_EQ(again->entries[2].name, QByteArray("Relatorios/caixa 100%.rpt"));
    // The blank becomes %20 and the percent sign %25, while the slash stays as it is.
    EXPECT_TRUE(map->text().contains(" Relatorios/caixa%20100%25.rpt\n"));
}

// An entry written through a pipe carries a data descriptor after its data: the map counts it
// in the entry's range.
TEST(ContentMap, CountsTheDataDescriptorOfAStreamedEntry)
{
    const QString zipTool = QStandardPaths::findExecutable("zip");
    if (zipTool.isEmpty())
        GTEST_SKIP() << "no zip command here";
    TempDir dir;
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    // The option -fz- keeps zip from writing ZIP64 for input of unknown length; such an archive
    // would get no map.
    zip.start(zipTool, {"-fz-", "-q", "-", "-"}); // from a pipe into a pipe: no seeking back
    zip.write(bigText());
    // Tells zip that its input has ended; without it the process would go on waiting for more.
    zip.closeWriteChannel();
    ASSERT_TRUE(zip.waitForFinished(30000));
    dir.write("fluxo.zip", zip.readAllStandardOutput());
    QString why;
    const auto map = install::ContentMap::ofArchive(dir.file("fluxo.zip"), &why);
    ASSERT_TRUE(map) << why.toStdString();
    ASSERT_EQ(map->entries.size(), 1u);
    EXPECT_EQ(map->entries[0].hash, sha(bigText()));
    // The descriptor holds a signature, the CRC and the two sizes, each of 4 bytes: 4 * 4 = 16.
    EXPECT_EQ(map->entries[0].tailLength, 16);
    // With a single entry, the range of header, data and descriptor has to reach exactly to the
    // central directory.
    EXPECT_EQ(map->entries[0].rangeEnd(), map->directoryOffset);
}

TEST(ContentMap, WhatIsNotAPlainZipHasNoMap)
{
    TempDir dir;
    std::vector<ZipEntry> big{{"grande.bin", "x"}};
    // Only the declared size is large, beyond the 4,294,967,295 that a 32-bit field can hold; the
    // data is one byte.
    big[0].declaredSize = 5'000'000'000; // ZIP64
    ASSERT_TRUE(makeZip(dir.file("zip64.zip"), big));
    dir.write("texto.zip", "isto não é um zip");
    dir.write("vazio.zip", "");
    // "falta.zip" is never written: a missing file also gives no map and a reason, not an
    // exception.
    for (const char* name : {"zip64.zip", "texto.zip", "vazio.zip", "falta.zip"}) {
        QString why;
        EXPECT_FALSE(install::ContentMap::ofArchive(dir.file(name), &why)) << name;
        EXPECT_FALSE(why.isEmpty()) << name;
    }
}

// Any change to a map's form makes it unusable as a whole: every cut short, and each kind of
// wrong line.
TEST(ContentMap, TheParserTakesOnlyTheExactForm)
{
    TempDir dir;
    const QString zip = dir.file("a.zip");
    ASSERT_TRUE(makeZip(zip, {{"a.txt", "aaa"}, {"b/c.txt", bigText()}}));
    QString why;
    const auto map = install::ContentMap::ofArchive(zip, &why);
    ASSERT_TRUE(map) << why.toStdString();
    install::ContentMap patched = *map;
    // The patch belongs to entry 1, counted from 0. It puts a "remendo" line into the text, which
    // the patch cases below need.
    patched.patches.push_back({1, sha("antes"), 10, sha("remendo")});
    const QByteArray text = patched.text();
    ASSERT_TRUE(install::ContentMap::parse(text, &why)) << why.toStdString();
    // The longest cut lacks only the last byte, so even a missing final line break is refused.
    // Passing nullptr asks for no reason.
    for (qsizetype cut = 0; cut < text.size(); ++cut)
        EXPECT_FALSE(install::ContentMap::parse(text.left(cut), nullptr)) << cut;

    const QList<QByteArray> lines = text.split('\n');
    const QByteArray& first = lines[3]; // the first entry
    // Works on a copy, so each case starts from the valid text, and replaces every occurrence: the
    // "CR LF" case changes all the lines.
    const auto replaced = [&](const QByteArray& from, const QByteArray& to) {
        QByteArray t = text;
        return t.replace(from, to);
    };
    const QByteArray hashA = sha("aaa").toHex();
    // Each row spoils one thing. For example, the archive has two entries, 0 and 1, so "remendo 2
    // " names none, and a hash cut to 62 of its 64 digits is too short.
    const struct
    {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"version", replaced("mapa-de-conteudo 1", "mapa-de-conteudo 2")},
        {"CR LF", replaced("\n", "\r\n")},
        {"extra blank", replaced(first, first + " ")},
        {"uppercase hash", replaced(hashA, hashA.toUpper())},
        {"short hash", replaced(hashA, hashA.left(62))},
        {"leading zero", replaced("entrada 3 ", "entrada 03 ")},
        {"negative", replaced("entrada 3 ", "entrada -3 ")},
        {"unknown line", replaced("fim\n", "outra coisa\nfim\n")},
        {"no end", replaced("fim\n", "")},
        {"after the end", text + "entrada\n"},
        {"raw blank in a name", replaced(" a.txt\n", " a b.txt\n")},
        {"lowercase escape", replaced(" a.txt\n", " a%2f.txt\n")},
        {"needless escape", replaced(" a.txt\n", " %61.txt\n")},
        {"cut escape", replaced(" a.txt\n", " a.txt%2\n")},
        {"empty name", replaced(" a.txt\n", " \n")},
        {"method",
         replaced(hashA + " " + QByteArray::number(map->entries[0].method) + " ", hashA + " 12 ")},
        {"entry count", replaced(" 2\nentrada", " 3\nentrada")},
        {"patch of no entry", replaced("remendo 1 ", "remendo 2 ")},
        {"empty patch", replaced(" 10 " + sha("remendo").toHex(), " 0 " + sha("remendo").toHex())},
        {"NUL", replaced("fim", QByteArray("f\0m", 3))},
    };
    for (const auto& c : cases) {
        // If the searched piece were not in the text, nothing would be replaced and the case would
        // test the valid map; this catches it when the format changes.
        ASSERT_NE(c.text, text) << c.what;
        EXPECT_FALSE(install::ContentMap::parse(c.text, &why)) << c.what;
    }
    // Ranges that leave the entries' part of the archive, or overlap.
    install::ContentMap outside = *map;
    // Adding the directory's offset to the length pushes the end of entry 1 past the start of the
    // directory, wherever the entry begins.
    outside.entries[1].dataLength += map->directoryOffset;
    EXPECT_FALSE(install::ContentMap::parse(outside.text(), nullptr));
    install::ContentMap overlapping = *map;
    // Entry 1 now begins where the data of entry 0 begins.
    overlapping.entries[1].headerOffset = map->entries[0].dataOffset;
    // Moved along with the header, so that the data still follows it directly and a mismatch there
    // cannot be the reason for the refusal.
    overlapping.entries[1].dataOffset =
        overlapping.entries[1].headerOffset + overlapping.entries[1].headerLength;
    EXPECT_FALSE(install::ContentMap::parse(overlapping.text(), nullptr));
}

TEST(ContentMap, EscapedNamesComeBackByteForByte)
{
    QByteArray every;
    // Every byte value except zero, 255 in all.
    for (int c = 1; c < 256; ++c)
        every += char(c);
    // The last name is not valid UTF-8, so escaping has to work on bytes and not on decoded text.
    for (const QByteArray& name : {QByteArray("a"), QByteArray("%"), QByteArray("dir/x y\nz"),
                                   every, QByteArray("\xff\xfe")}) {
        const QByteArray escaped = install::escapedEntryName(name);
        // Blanks separate the fields of a map line and line breaks end it, so an escaped name may
        // contain neither.
        EXPECT_FALSE(escaped.contains(' ') || escaped.contains('\n'));
        EXPECT_EQ(install::unescapedEntryName(escaped), name);
    }
}
