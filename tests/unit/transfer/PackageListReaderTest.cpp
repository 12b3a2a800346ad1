/*
 * Checks how a package list goes from bytes on disk to entries, and which list, remote prefix and
 * local folder each batch operation uses. The reader recognises the encoding, splits at line
 * breaks and leaves the text of an entry alone, apart from a length cut. Whatever it can't or
 * won't read ends in one OperationError that names the path, with the exact reason given
 * separately for lists past the bounds. The tables of operations are plain values built from the
 * folder fields, so they are compared without any download.
 */
#include "common/InputFile.h"
#include "common/OperationError.h"
#include "support/NonRegularFiles.h"
#include "support/PrintFields.h"
#include "support/TempDir.h"
#include "transfer/PackageList.h"
#include "transfer/PackageLists.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(PackageListReader, LinesEncodingsAndNoProcessing)
{
    // One character more than an entry may have, so the cut must drop exactly one.
    const QString long4097 = QString(4097, 'x');
    // A final break ends the last entry and starts no new one, so "a\n\n" gives "a" and one empty
    // entry. CR LF counts as one break, LF CR as two. The UTF-16 texts hold zero bytes and need
    // their length spelled out: 2 for the mark + 4 * 2 = 10, and 2 + 3 * 2 = 8. After a cut the
    // rest of that line is dropped and the next line is read as usual.
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QStringList entries;
    } cases[] = {
        {"empty file", "", {}},
        {"CR LF with final break", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        {"CR LF without final break", "a\r\nb\r\nc", {"a", "b", "c"}},
        {"LF and CR alone", "a\nb\rc\n", {"a", "b", "c"}},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"empty line in the middle", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"only a line break", "\r\n", {""}},
        {"two final breaks", "a\n\n", {"a", ""}},
        {"blanks and tabs kept", " a \r\n\tb\t\r\n; c\r\n", {" a ", "\tb\t", "; c"}},
        {"ANSI accents", "Pa\xe7o\\\xc1gua.xsd\r\n", {"Paço\\Água.xsd"}},
        {"UTF-8 mark", "\xef\xbb\xbfPa\xc3\xa7o\r\n", {"Paço"}},
        {"UTF-16 LE mark",
         QByteArray("\xff\xfe"
                    "a\0\r\0\n\0\xe7\0",
                    10),
         {"a", "ç"}},
        {"UTF-16 BE mark", QByteArray("\xfe\xff\0a\0\n\0\xe7", 8), {"a", "ç"}},
        {"cut at 4096", long4097.toLatin1() + "\r\nb", {QString(4096, 'x'), "b"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transfer::readPackageList(dir.write("l.txt", c.bytes)), c.entries);
    }
}

TEST(PackageListReader, MissingFileIsAnErrorNamingIt)
{
    TempDir dir;
    const QString path = dir.file("ListaACBrNFe.txt");
    try {
        transfer::readPackageList(path);
        FAIL() << "no error";
    } catch (const OperationError& e) {
        // The whole path is in the message, not just the file's name.
        EXPECT_EQ(e.message(), "Não foi possível abrir o arquivo \"" + path + "\".");
    }
}

// Nothing that blocks or never ends is read as a list: each is the error of a list that
// cannot be read.
TEST(PackageListReader, WhatIsNoRegularFileOrTooLargeIsTheErrorOfAnUnreadableList)
{
    TempDir dir;
    QStringList paths = makeNonRegularFiles(dir); // a FIFO and an endless file, where they exist
    const QString large = dir.write("large.txt", "a\r\n");
    {
        QFile file(large); // sparse: past the bound without writing it
        ASSERT_TRUE(file.resize(inputfile::kListLimit + 1));
    }
    // A folder can't be read as a list either, and must give the same error.
    paths << large << dir.path();
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        try {
            transfer::readPackageList(path);
            // Records the failure and goes on, so one path that is wrongly accepted doesn't hide
            // the others.
            ADD_FAILURE() << "no error";
        } catch (const OperationError& e) {
            EXPECT_EQ(e.message(), "Não foi possível abrir o arquivo \"" + path + "\".");
        }
    }
}

// The bounds that keep an operation's memory and journal small: the longest list accepted
// is read whole; one entry or one byte more is refused whole, with the reason for the journal.
TEST(PackageListReader, AListPastTheBoundsIsRefusedWholeWithItsReason)
{
    TempDir dir;
    const int n = transfer::kListEntryLimit;
    // 15 bytes, so even 100000 of them make 1500000, well below the limit of 8388608. The cases
    // built from this line therefore test the limit on entries and not the one on size.
    const QByteArray line = "Schemas\\x.xsd\r\n";
    const struct
    {
        const char* name;
        QByteArray bytes;
        qsizetype entries; // -1: refused
        const char* why;
    } cases[] = {
        {"longest", line.repeated(n), n, ""},
        {"longest without the last break", line.repeated(n).chopped(2), n, ""},
        {"one entry more", line.repeated(n) + "y", -1, "lista com mais de 100000 entradas"},
        {"one break more", line.repeated(n) + "\n", -1, "lista com mais de 100000 entradas"},
        {"one byte past the size", QByteArray(transfer::kListByteLimit + 1, 'a'), -1,
         "arquivo maior que o limite de 8388608 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write("lista.txt", c.bytes);
        QString why;
        try {
            const QStringList entries = transfer::readPackageList(path, &why);
            EXPECT_EQ(entries.size(), c.entries);
        } catch (const OperationError& e) {
            // Holds only for the refused cases. A list that should be refused but is read fails
            // above, since no size equals -1.
            EXPECT_EQ(c.entries, -1);
            EXPECT_EQ(e.message(), "Não foi possível abrir o arquivo \"" + path + "\".");
        }
        // Checked on both paths: the reason stays empty when the list is accepted.
        EXPECT_EQ(why, QString::fromUtf8(c.why));
    }
}

TEST(PackageLists, TableOfTheOperations)
{
    Fields f;
    // Each field gets a folder of its own, so an operation that takes the wrong one shows up in
    // the table.
    f.mainFolder = "/m";
    f.systemFolder = "/m/Sis";
    f.fiscalFolder = "/m/Fis";
    f.schemasFolder = "/m/Sch";
    using V = transfer::BatchDownload::Variation;
    namespace l = transfer::packagelists;
    struct Case
    {
        transfer::BatchDownload batch;
        const char* list;
        const char* prefix;
        QString folder;
        V variation;
    } cases[] = {
        {l::asxFiles(f), "ListaAsx.txt", "downloads/AsxNFe/", "/m/Sis", V::None},
        {l::asxNFeFiles(f), "ListaAsxNFe.txt", "downloads/AsxNFe/NFe/", joined("/m/Fis", "NFe"),
         V::None},
        {l::asxSchemaFiles(f), "ListaAsxSchemas.txt", "downloads/AsxNFe/Schemas/",
         joined("/m/Sch", "AsxNFe"), V::None},
        {l::acbrNFeFiles(f), "ListaACBrNFe.txt", "downloads/ACBrNFe/", joined("/m/Sch", "ACBrNFe"),
         V::None},
        {l::acbrNFSeFiles(f, "Abaco"), "ListaACBrNFSe.txt", "downloads/ACBrNFSe/",
         joined("/m/Sch", "ACBrNFSe"), V::ProviderFilter},
        {l::acbrMDFeFiles(f), "ListaACBrMDFe.txt", "downloads/ACBrMDFe/",
         joined("/m/Sch", "ACBrMDFe"), V::None},
        {l::auxiliaryFiles(f), "ListaAtual.txt", "downloads/Arquivos/", "/m/Sis", V::KeepBackup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(c.batch.listName, c.list);
        EXPECT_EQ(c.batch.remotePrefix, c.prefix);
        EXPECT_EQ(c.batch.localFolder, c.folder);
        EXPECT_EQ(c.batch.variation, c.variation);
    }
    // The provider goes with the batch as a filter; the list, the prefix and the folder are the
    // same for every provider.
    EXPECT_EQ(l::acbrNFSeFiles(f, "Abaco").providerPrefix, "Abaco");
    EXPECT_EQ(l::auxiliaryDeletions, "ListaExcluir.txt");
    // Downloaded lists are kept under the main folder, whatever folder the operation itself writes
    // to.
    EXPECT_EQ(transfer::localList(f, "ListaAsx.txt"), joined("/m", "Downloads/ListaAsx.txt"));
}
