// One operation at a time per main folder, between real processes: the CLI beside another
// CLI, and beside this test holding the lock as the window would.
#include "run/OperationLock.h"
#include "platform/FileLock.h"
#include "run/JournalFile.h"
#include "support/Links.h"
#include "support/ServedTree.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString kBusy =
    QStringLiteral("Aviso: Outra atualização está em andamento nesta pasta principal.\n");

// Every file and folder below folder with its size, so that "nothing touched" is seen.
QStringList snapshot(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries << QDir(folder).relativeFilePath(path) + "=" +
                       QString::number(QFileInfo(path).size());
    }
    entries.sort();
    return entries;
}

struct Finished
{
    int status;
    QString out;
    QString err;
};

class CliOnOneFolder : public ::testing::Test
{
protected:
    ServedTree t;

    void SetUp() override
    {
        t.put("ListaACBrNFe.txt", "a.xsd\r\n");
        t.put("ACBrNFe/a.xsd", "<xs:schema/>");
    }

    void start(QProcess& cli, const QString& mainFolder)
    {
        cli.setWorkingDirectory(t.work.path());
        cli.start(CV_BIN_DIR "/centralvelor-cli",
                  {"--pasta-principal", mainFolder, "--servidor", "2", "--pasta-schemas",
                   mainFolder + "/Schemas", "acbr-nfe"});
        ASSERT_TRUE(cli.waitForStarted());
    }

    Finished run(const QString& mainFolder)
    {
        QProcess cli;
        start(cli, mainFolder);
        EXPECT_TRUE(cli.waitForFinished(60000));
        // A Windows console program ends its lines with CR LF.
        const auto text = [](const QByteArray& bytes) {
            return QString::fromUtf8(bytes).replace("\r\n", "\n");
        };
        return {cli.exitCode(), text(cli.readAllStandardOutput()),
                text(cli.readAllStandardError())};
    }
};

} // namespace

// A second copy while the first waits on the server does nothing at all and exits 3; once
// the first is killed (nothing left to release the lock but the system), the next one runs.
TEST_F(CliOnOneFolder, ASecondCopyDoesNothingAndAKilledFirstLeavesNoLockBehind)
{
    const QString main = t.work.file("VELOR");
    t.http.setFaults({.delayMs = 60000}); // far longer than the test waits
    QProcess first;
    start(first, main);
    ASSERT_TRUE(t.http.waitForLine("GET /downloads/ListaACBrNFe.txt", 20000));
    const QStringList before = snapshot(t.work.path());

    const Finished second = run(main);
    EXPECT_EQ(second.status, 3);
    EXPECT_EQ(second.err, kBusy);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(snapshot(t.work.path()), before);
    EXPECT_EQ(t.http.logLines("GET ").size(), 1); // the second asked the server nothing

    first.kill();
    ASSERT_TRUE(first.waitForFinished(20000));
    t.http.setFaults({});
    const Finished third = run(main);
    EXPECT_EQ(third.status, 0) << third.err.toStdString();
    EXPECT_TRUE(QFile::exists(main + "/Schemas/ACBrNFe/a.xsd"));
}

// The lock of a main folder that does not exist yet makes nothing: the second copy finds it
// all the same, and the main folder, its journal and the user's folder stay as they were.
TEST_F(CliOnOneFolder, AMissingMainFolderIsLockedWithoutBeingMade)
{
    const QString main = t.work.file("nova");
    const QString userJournal = journalfile::fallbackPath(QDate::currentDate());
    const QString userBefore = QString::number(QFileInfo(userJournal).size());
    {
        OperationLock window; // as the window holds it while it runs
        ASSERT_TRUE(window.take(main));
        const Finished refused = run(main);
        EXPECT_EQ(refused.status, 3);
        EXPECT_EQ(refused.err, kBusy);
        EXPECT_FALSE(QFileInfo::exists(main));
        EXPECT_EQ(QString::number(QFileInfo(userJournal).size()), userBefore);
        EXPECT_EQ(t.http.logLines("GET ").size(), 0);

        // Another main folder is free meanwhile.
        const Finished other = run(t.work.file("outra"));
        EXPECT_EQ(other.status, 0) << other.err.toStdString();
    }
    const Finished freed = run(main);
    EXPECT_EQ(freed.status, 0) << freed.err.toStdString();
    EXPECT_TRUE(QFile::exists(main + "/Schemas/ACBrNFe/a.xsd"));
}

// One main folder however it is reached: through a link to its parent, or from a process with
// another temporary folder (a service with a private one), before and after it is made.
TEST(OperationLockNames, OneFolderHoweverReachedIsOneLock)
{
    TempDir dir;
    QDir().mkpath(dir.file("real"));
    if (!makeLink(dir.file("real"), dir.file("atalho")))
        GTEST_SKIP() << kNoLinksHere;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    OperationLock first;
    ASSERT_TRUE(first.take(dir.file("real/VELOR")));
    QDir().mkpath(dir.file("outro-tmp"));
    qputenv("TMPDIR", dir.file("outro-tmp").toUtf8());
    OperationLock throughTheLink;
    EXPECT_FALSE(throughTheLink.take(dir.file("atalho/VELOR")));
    EXPECT_FALSE(throughTheLink.take(dir.file("atalho/./VELOR/")));
    QDir().mkpath(dir.file("real/VELOR")); // made by the first one's operation meanwhile
    OperationLock afterwards;
    EXPECT_FALSE(afterwards.take(dir.file("atalho/VELOR")));
    if (savedTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
    EXPECT_TRUE(OperationLock().take(dir.file("real/OUTRA")));
}

// A main folder the run itself makes holds its lock from then on, so that a run of another
// computer on the same shared folder (which meets no machine lock of this one) finds it busy.
TEST_F(CliOnOneFolder, AMainFolderTheRunMakesIsLockedInsideAtOnce)
{
    const QString main = t.work.file("VELOR");
    t.http.setFaults({.delayMs = 60000});
    QProcess first;
    start(first, main);
    ASSERT_TRUE(t.http.waitForLine("GET /downloads/ListaACBrNFe.txt", 20000));
    ASSERT_TRUE(QFileInfo(main).isDir());
    platform::FileLock otherComputer;
    EXPECT_EQ(otherComputer.lock(OperationLock::fileIn(main), false),
              platform::FileLock::State::Busy);
    first.kill();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(otherComputer.lock(OperationLock::fileIn(main), false),
              platform::FileLock::State::Held);
    t.http.setFaults({});
}
