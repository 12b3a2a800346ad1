// The run journal on a full disk: a small tmpfs mounted by the test (only where the test may
// mount, as root in a container that allows it; skipped with the reason otherwise).
#include "run/JournalFile.h"
#include "run/JournalView.h"
#include "support/RecordingView.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/UserStateScope.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QList<QByteArray> lines(const QString& path)
{
    QList<QByteArray> all = readAll(path).split('\n');
    while (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    return all;
}

} // namespace

// A record larger than the disk: what was written ends in whole lines and a line saying the
// record is incomplete; the user's own folder (on another disk) gets it whole, once.
TEST(JournalDiskFull, TheRecordSaysItIsIncompleteAndTheUserFolderIsTriedOnce)
{
    for (const bool userFolderWorks : {true, false}) {
        SCOPED_TRACE(userFolderWorks);
        TempDir dir;
        SmallDisk disk(dir.file("VELOR"), 64);
        if (!disk.mounted())
            GTEST_SKIP() << disk.reason().toStdString();
        if (!userFolderWorks)
            dir.write("estado", "a file where the folder should be");
        UserStateScope state(dir.file("estado"));

        RecordingView screen;
        JournalView journal(screen, dir.file("VELOR"), "Auxiliares", {});
        for (int i = 0; i < 2000; ++i) // about 250 KB: four times the disk
            journal.appendLine(QString("linha %1 ").arg(i) + QString(100, QChar(u'é')));
        EXPECT_EQ(journal.finish(Outcome::Success), userFolderWorks);

        const QString onDisk = journalfile::path(dir.file("VELOR"), QDate::currentDate());
        const QList<QByteArray> cut = lines(onDisk);
        ASSERT_GE(cut.size(), 2);
        EXPECT_TRUE(cut.last().endsWith(" Registro incompleto: disco cheio"))
            << cut.last().toStdString();
        for (qsizetype i = 0; i + 1 < cut.size(); ++i) // every line before it whole
            ASSERT_TRUE(i < 4 || cut[i].endsWith(QString(100, QChar(u'é')).toUtf8()))
                << i << " " << cut[i].right(30).toStdString();
        EXPECT_EQ(screen.log.size(), 2000); // the run itself saw nothing of it

        if (userFolderWorks) {
            EXPECT_EQ(journal.path(), journalfile::fallbackPath(QDate::currentDate()));
            const QList<QByteArray> whole = lines(journal.path());
            EXPECT_TRUE(whole.last().endsWith(" === Fim")) << whole.last().toStdString();
            EXPECT_EQ(whole.size(), 4 + 2000 + 4); // header, lines, end
        } else {
            EXPECT_EQ(journal.path(), onDisk);
            EXPECT_TRUE(journal.partlyWritten());
            EXPECT_EQ(journal.problem(), "disco cheio");
        }
    }
}
