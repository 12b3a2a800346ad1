#include "common/IniFile.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "support/SmallDisk.h"
#include "transfer/Downloads.h"
#include "transfer/PackageList.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// A download that fills the disk fails each attempt with "disco cheio" as its cause, over
// FTP and HTTP, and leaves the earlier copy and no part file behind.
TEST(DiskFull, ADownloadThatFillsTheDiskSaysSo)
{
    ServedTree t;
    QByteArray big(512 * 1024, 'x');
    t.put("big.bin", big);
    SmallDisk disk(t.work.file("disk"), 128);
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason().toStdString();
    const QString local = t.work.write("disk/big.bin", "an earlier copy");
    for (const int server : {0, 2}) {
        SCOPED_TRACE(server);
        RecordingView view;
        const Fields f = t.fields(server);
        ASSERT_TRUE(transfer::connectIfFtp(f, view, t.session.remote()));
        view.appendLine("   -> big.bin");
        EXPECT_FALSE(
            transfer::downloadWithRetry("downloads/big.bin", local, f, view, t.session.remote()));
        ASSERT_EQ(view.details.size(), 3);
        for (const QString& detail : view.details)
            EXPECT_TRUE(detail.contains(": disco cheio: não foi possível gravar o arquivo baixado"))
                << detail.toStdString();
        EXPECT_EQ(readAll(local), "an earlier copy");
        EXPECT_EQ(QDir(t.work.file("disk")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"big.bin"});
    }
}

// A batch into a folder on a full disk, one connection or several, and its list into a full
// Downloads folder: every failed entry and list names the full disk, never a bare file error.
TEST(DiskFull, ABatchAndItsListOnAFullDiskSaySo)
{
    for (const int connections : {1, 3}) {
        SCOPED_TRACE(connections);
        ServedTree t;
        IniFile(t.iniPath()).write("Transferencia", "Conexoes", QString::number(connections));
        QByteArray list;
        for (int i = 0; i < 4; ++i) {
            const QString name = QString("parte%1.xsd").arg(i);
            t.put("ACBrNFe/" + name, QByteArray(60 * 1024, char('a' + i)));
            list += name.toUtf8() + "\r\n";
        }
        t.put("ListaACBrNFe.txt", list);
        SmallDisk disk(t.work.file("disco"), 128);
        if (!disk.mounted())
            GTEST_SKIP() << disk.reason().toStdString();
        Fields f = t.fields(2);
        f.mainFolder = t.work.file("disco");
        RecordingView view;
        transfer::BatchDownload batch;
        batch.listName = "ListaACBrNFe.txt";
        batch.remotePrefix = "downloads/ACBrNFe/";
        batch.localFolder = t.work.file("disco/Schemas/ACBrNFe");
        QDir().mkpath(batch.localFolder);
        transfer::fetchLists({batch.listName}, f, view, t.session.remote());
        const transfer::BatchResult result =
            transfer::batchDownload(batch, f, view, t.session.remote());
        EXPECT_GE(result.failed, 2);
        for (const QString& detail : view.details + view.failures)
            EXPECT_FALSE(detail.contains("erro de arquivo")) << detail.toStdString();
        const QStringList full = view.details.filter("disco cheio");
        EXPECT_GE(full.size(), result.failed * 3) << view.details.join('\n').toStdString();

        // The disk filled up to its last byte: now the list itself cannot come.
        QFile::remove(transfer::localList(f, batch.listName));
        QFile filler(t.work.file("disco/enchimento"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(4096, 'f')) > 0) {
        }
        filler.close();
        RecordingView lists;
        transfer::fetchLists({"ListaACBrNFe.txt"}, f, lists, t.session.remote());
        EXPECT_FALSE(lists.details.filter("disco cheio").isEmpty())
            << (lists.details + lists.log + lists.failures).join('\n').toStdString();
    }
}
