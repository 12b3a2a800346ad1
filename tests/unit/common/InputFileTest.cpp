#include "common/InputFile.h"
#include "support/NonRegularFiles.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(InputFile, ReadsRegularFilesAndRefusesWhatIsNoneOrTooLarge)
{
    TempDir dir;
    const QString plain = dir.write("plain.txt", "abc");
    const QString large = dir.write("large.txt", QByteArray(11, 'x'));

    QString why;
    EXPECT_EQ(inputfile::read(plain, 10, &why), QByteArray("abc"));
    struct Case
    {
        QString path;
        const char* why;
    } refused[] = {
        {large, "arquivo maior que o limite de 10 bytes"},
        {dir.file("missing"), "arquivo ou pasta não encontrado"},
        {dir.path(), "não é um arquivo comum"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(inputfile::read(c.path, 10, &why)) << c.path.toStdString();
        EXPECT_EQ(why, QString::fromUtf8(c.why)) << c.path.toStdString();
    }
}

TEST(InputFile, RefusesSpecialFiles)
{
    TempDir dir;
    const QStringList special = makeNonRegularFiles(dir); // a FIFO would block on open
    if (special.isEmpty())
        GTEST_SKIP() << "no FIFOs or devices in this file system (Windows)";
    for (const QString& path : special) {
        QString why;
        EXPECT_FALSE(inputfile::read(path, 10, &why)) << path.toStdString();
        EXPECT_EQ(why, QString::fromUtf8("não é um arquivo comum")) << path.toStdString();
    }
}
