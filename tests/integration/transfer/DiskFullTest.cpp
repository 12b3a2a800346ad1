#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "support/SmallDisk.h"
#include "transfer/Downloads.h"

#include <QDir>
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
        ASSERT_TRUE(transfer::connectIfFtp(f, view, t.session));
        view.appendLine("   -> big.bin");
        EXPECT_FALSE(transfer::downloadWithRetry("downloads/big.bin", local, f, view, t.session));
        ASSERT_EQ(view.details.size(), 3);
        for (const QString& detail : view.details)
            EXPECT_TRUE(detail.contains(": disco cheio: não foi possível gravar o arquivo baixado"))
                << detail.toStdString();
        EXPECT_EQ(readAll(local), "an earlier copy");
        EXPECT_EQ(QDir(t.work.file("disk")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"big.bin"});
    }
}
