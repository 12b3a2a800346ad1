#include "common/InputFile.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(InputFile, ReadsRegularFilesAndRefusesWhatIsNoneOrTooLarge)
{
    TempDir dir;
    const QString plain = dir.write("plain.txt", "abc");
    const QString large = dir.write("large.txt", QByteArray(11, 'x'));
    const QString fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString endless = dir.file("zero");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), endless));

    QString why;
    EXPECT_EQ(inputfile::read(plain, 10, &why), QByteArray("abc"));
    struct Case
    {
        QString path;
        const char* why;
    } refused[] = {
        {large, "arquivo maior que o limite de 10 bytes"},
        {fifo, "não é um arquivo comum"}, // would block on open
        {endless, "não é um arquivo comum"},
        {dir.file("missing"), "arquivo ou pasta não encontrado"},
        {dir.path(), "não é um arquivo comum"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(inputfile::read(c.path, 10, &why)) << c.path.toStdString();
        EXPECT_EQ(why, QString::fromUtf8(c.why)) << c.path.toStdString();
    }
}
