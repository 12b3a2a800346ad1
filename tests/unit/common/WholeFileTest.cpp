#include "common/WholeFile.h"
#include "support/Links.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

// A full disk: the old file stays whole, the reason names the file, nothing is left beside it.
TEST(WholeFile, AFullDiskKeepsTheOldFileAndSaysSo)
{
    TempDir dir;
    SmallDisk disk(dir.file("disco"), 64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason().toStdString();
    const QString target = dir.write("disco/CentralVELOR.ini", "[A]\r\nB=1\r\n");
    ASSERT_TRUE(disk.fill());
    QString why;
    EXPECT_FALSE(WholeFile::save(target, QByteArray(4096, 'x'), &why));
    EXPECT_EQ(why, "Não foi possível gravar o arquivo \"" + target + "\": disco cheio");
    EXPECT_EQ(readAll(target), "[A]\r\nB=1\r\n");
    EXPECT_EQ(QDir(dir.file("disco")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"CentralVELOR.ini", "cheio"}));
}

// What the file was stays with it: its mode; a link is replaced unless asked to be followed;
// a file kept from replacing is left alone.
TEST(WholeFile, ModesLinksAndFilesThatMustStay)
{
    TempDir dir;
    const QString kept = dir.write("modo.txt", "old");
    ASSERT_TRUE(QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));
    const QFileDevice::Permissions mode = QFileInfo(kept).permissions();
    ASSERT_TRUE(WholeFile::save(kept, "new"));
    EXPECT_EQ(readAll(kept), "new");
    EXPECT_EQ(QFileInfo(kept).permissions(), mode);

    WholeFile existing(dir.write("chave.key", "segredo"));
    existing.setKeepExisting(true);
    EXPECT_FALSE(existing.write("outra"));
    EXPECT_EQ(readAll(dir.file("chave.key")), "segredo");

    const QString elsewhere = dir.write("fora/alvo.ini", "alvo");
    if (!makeLink(elsewhere, dir.file("ligado.ini")))
        GTEST_SKIP() << kNoLinksHere;
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow);
        WholeFile linked(dir.file("ligado.ini"));
        if (follow)
            linked.followLink();
        ASSERT_TRUE(linked.write("novo") && linked.putInPlace()) << linked.why().toStdString();
        EXPECT_EQ(QFileInfo(dir.file("ligado.ini")).isSymLink(), follow);
        EXPECT_EQ(readAll(elsewhere), follow ? "novo" : "alvo");
        EXPECT_EQ(readAll(dir.file("ligado.ini")), "novo");
        QFile::remove(dir.file("ligado.ini"));
        ASSERT_TRUE(makeLink(elsewhere, dir.file("ligado.ini")));
    }
}
