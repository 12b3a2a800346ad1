#include "common/Paths.h"
#include "install/LeftoverParts.h"
#include "install/StagedCommit.h"
#include "support/CliProcess.h"
#include "support/PrintFields.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "support/ZipMaker.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Caudal (catalogue row 2) installed in work/Caudal from the HTTP server, with empty
// auxiliary lists served for the operation that follows a killed one.
struct KilledRun : ServedTree
{
    KilledRun()
    {
        put("ListaAtual.txt", "");
        put("ListaExcluir.txt", "");
    }
    QString w(const QString& relative = {}) const
    {
        return relative.isEmpty() ? work.path() : work.file(relative);
    }
    QStringList arguments(const QString& operation) const
    {
        return {"--pasta-principal", w(), "--sistema", "2", "--servidor", "2", operation};
    }
    QStringList stagingFolders() const
    {
        return QDir(w("Caudal"))
            .entryList({".descompactando-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString journal() const
    {
        return QString::fromUtf8(
            readAll(w("Logs/CentralVELOR-") + QDate::currentDate().toString("yyyy-MM") + ".log"));
    }
    // The files of folder whose names are those of part files of name.
    static QStringList partsOf(const QString& folder, const QString& name)
    {
        QStringList parts;
        for (const QString& file : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            if (file.startsWith(name + ".") && file.size() == name.size() + 7)
                parts << file;
        return parts;
    }
};

QString dataName(int i)
{
    return QString("dados/f%1.dat").arg(i, 2, 10, QChar('0'));
}

} // namespace

// Killed anywhere in the commit, the folder keeps a runnable executable and every file its
// old or its new bytes; the next operation on the application finishes the commit from its
// record (or undoes it, when it was being undone) and says so.
TEST(InterruptedRun, KilledCommitIsFinishedOrUndoneByTheNextOperation)
{
    const int files = 23; // then the executable, the 24th step
    struct Case
    {
        const char* pauseAt;
        bool undone; // the commit was failing and being undone when killed
    } cases[] = {
        {"commit-registrado", false},  {"commit-colocado:1", false}, {"commit-colocado:12", false},
        {"commit-colocado:24", false}, {"commit-concluido", false},  {"commit-desfazendo", true},
    };
    for (const Case& c : cases) {
        KilledRun t;
        std::vector<ZipEntry> entries;
        for (int i = 0; i < files; ++i)
            entries.push_back({dataName(i), "novo " + QByteArray::number(i)});
        entries.push_back({"Caudal.exe", "novo exe"});
        if (c.undone)
            entries.push_back({".", "uma entrada que não cabe no lugar"});
        const QString zip = t.root.file("downloads/Atualizacoes/Sistemas/Caudal.zip");
        QDir().mkpath(QFileInfo(zip).path());
        ASSERT_TRUE(makeZip(zip, entries));
        t.work.write("Caudal/Caudal.exe", "exe antigo");
        t.work.write("Caudal/Principal.xml", "<config/>");
        for (int i = 0; i < files / 2; ++i)
            t.work.write("Caudal/" + dataName(i), "velho " + QByteArray::number(i));
        t.work.write("Backups/Caudal.exe", "backup anterior");

        CliProcess killed(t.w(), t.arguments("atualizar"), c.pauseAt);
        ASSERT_TRUE(killed.paused()) << c.pauseAt << killed.errors().toStdString();
        if (c.pauseAt == QString("commit-registrado")) {
            // Still running: nobody else takes its staging folder.
            RecordingView other;
            install::StagedCommit::recoverInterrupted(t.w("Caudal"), other);
            EXPECT_TRUE(other.log.isEmpty());
            EXPECT_EQ(t.stagingFolders().size(), 1);
        }
        killed.kill();

        const QByteArray exe = readAll(t.w("Caudal/Caudal.exe"));
        EXPECT_TRUE(exe == "exe antigo" || exe == "novo exe") << c.pauseAt << exe.constData();
        EXPECT_EQ(readAll(t.w("Backups/Caudal.exe")), "exe antigo") << c.pauseAt;
        for (int i = 0; i < files; ++i) {
            const QString path = t.w("Caudal/" + dataName(i));
            const QByteArray now = QFileInfo::exists(path) ? readAll(path) : QByteArray("-");
            const QByteArray old = i < files / 2 ? "velho " + QByteArray::number(i) : "-";
            EXPECT_TRUE(now == old || now == "novo " + QByteArray::number(i))
                << c.pauseAt << " " << i << " " << now.constData();
        }
        const QStringList staging = t.stagingFolders();
        ASSERT_EQ(staging.size(), 1) << c.pauseAt;

        QString out;
        CliProcess next(t.w(), t.arguments("auxiliares"));
        EXPECT_EQ(next.finish(&out), 0) << c.pauseAt << out.toStdString();
        const QString said =
            c.undone ? "Atualização Interrompida Desfeita." : "Atualização Interrompida Concluída.";
        EXPECT_TRUE(out.startsWith("Retomando Atualização Interrompida...\n   -> " +
                                   QDir::toNativeSeparators(t.w("Caudal/" + staging[0])) + "\n" +
                                   said + "\n \n"))
            << c.pauseAt << out.toStdString();
        EXPECT_TRUE(t.journal().contains("Detalhe: atualização interrompida em ")) << c.pauseAt;
        EXPECT_EQ(readAll(t.w("Caudal/Caudal.exe")), c.undone ? "exe antigo" : "novo exe")
            << c.pauseAt;
        for (int i = 0; i < files; ++i) {
            const QString path = t.w("Caudal/" + dataName(i));
            if (c.undone && i >= files / 2)
                EXPECT_FALSE(QFileInfo::exists(path)) << c.pauseAt << " " << i;
            else
                EXPECT_EQ(readAll(path), (c.undone ? "velho " : "novo ") + QByteArray::number(i))
                    << c.pauseAt << " " << i;
        }
        EXPECT_EQ(readAll(t.w("Caudal/Principal.xml")), "<config/>");
        EXPECT_TRUE(t.stagingFolders().isEmpty()) << c.pauseAt;
    }
}

// An update that failed is undone step by step; killed anywhere in the undo, and killed again
// while the next operation takes the undo up, every old file ends with its old bytes and every
// new one is gone: a step already undone is never undone again (the executable restored and
// then deleted as if it were new). The next update leaves a single backup, no stray part.
TEST(InterruptedRun, KilledUndoEndsWithTheOldInstallationWhateverTakesItUp)
{
    const int files = 6;             // the first half installed before; then the executable
    const int undoSteps = files + 2; // the failing entry, the executable, the files
    struct Case
    {
        int pauseAt;
        const char* operation;
        int pauseAgainAt; // 0: the operation runs to its end
    };
    std::vector<Case> cases;
    for (int step = 1; step <= undoSteps; ++step)
        for (const char* operation : {"auxiliares", "atualizar"})
            cases.push_back({step, operation, 0});
    cases.push_back({3, "auxiliares", 2});
    cases.push_back({6, "atualizar", 5});
    for (const Case& c : cases) {
        const std::string trace =
            std::to_string(c.pauseAt) + " " + c.operation + " " + std::to_string(c.pauseAgainAt);
        SCOPED_TRACE(trace);
        KilledRun t;
        std::vector<ZipEntry> entries;
        for (int i = 0; i < files; ++i)
            entries.push_back({dataName(i), "novo " + QByteArray::number(i)});
        entries.push_back({"Caudal.exe", "novo exe"});
        entries.push_back({".", "uma entrada que não cabe no lugar"});
        const QString zip = t.root.file("downloads/Atualizacoes/Sistemas/Caudal.zip");
        QDir().mkpath(QFileInfo(zip).path());
        ASSERT_TRUE(makeZip(zip, entries));
        t.work.write("Caudal/Caudal.exe", "exe antigo");
        t.work.write("Caudal/Principal.xml", "<config/>");
        for (int i = 0; i < files / 2; ++i)
            t.work.write("Caudal/" + dataName(i), "velho " + QByteArray::number(i));

        {
            CliProcess killed(t.w(), t.arguments("atualizar"),
                              "desfazer-passo:" + QString::number(c.pauseAt));
            ASSERT_TRUE(killed.paused()) << killed.errors().toStdString();
        }
        ASSERT_EQ(t.stagingFolders().size(), 1);
        if (c.pauseAgainAt > 0) {
            CliProcess killedAgain(t.w(), t.arguments(c.operation),
                                   "desfazer-passo:" + QString::number(c.pauseAgainAt));
            ASSERT_TRUE(killedAgain.paused()) << killedAgain.errors().toStdString();
        }

        QString out;
        CliProcess next(t.w(), t.arguments(c.operation));
        const int status = next.finish(&out);
        EXPECT_TRUE(out.contains("Retomando Atualização Interrompida...\n   -> " +
                                 QDir::toNativeSeparators(t.w("Caudal/.descompactando-"))))
            << out.toStdString();
        EXPECT_TRUE(out.contains("\nAtualização Interrompida Desfeita.\n")) << out.toStdString();
        // The update itself fails again, and is undone again, in the same run.
        EXPECT_EQ(status, c.operation == QString("atualizar") ? 2 : 0) << out.toStdString();
        EXPECT_EQ(readAll(t.w("Caudal/Caudal.exe")), "exe antigo");
        for (int i = 0; i < files; ++i) {
            const QString path = t.w("Caudal/" + dataName(i));
            if (i < files / 2)
                EXPECT_EQ(readAll(path), "velho " + QByteArray::number(i)) << i;
            else
                EXPECT_FALSE(QFileInfo::exists(path)) << i;
        }
        EXPECT_EQ(readAll(t.w("Caudal/Principal.xml")), "<config/>");
        EXPECT_TRUE(t.stagingFolders().isEmpty());
        EXPECT_EQ(QDir(t.w("Backups")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"Caudal.exe"});
    }
}

// A download killed midway leaves its part file; it stays while its process runs and goes
// with the next operation that writes in that folder: the archive's in Downloads, an
// auxiliary file's in the application folder.
TEST(InterruptedRun, PartFilesOfKilledDownloadsGoOnlyOnceTheirProcessIsGone)
{
    struct Case
    {
        const char* operation;
        const char* folder;
        const char* name;
    } cases[] = {
        {"atualizar", "Downloads", "Caudal.zip"},
        {"auxiliares", "Caudal", "grande.dll"},
    };
    for (const Case& c : cases) {
        KilledRun t;
        ZipEntry exe{"Caudal.exe", QByteArray(300000, 'x')};
        exe.stored = true;
        const QString zip = t.root.file("downloads/Atualizacoes/Sistemas/Caudal.zip");
        QDir().mkpath(QFileInfo(zip).path());
        ASSERT_TRUE(makeZip(zip, {exe}));
        t.put("ListaAtual.txt", "grande.dll\r\n");
        t.put("Arquivos/grande.dll", QByteArray(300000, 'd'));
        t.work.write("Caudal/Caudal.exe", "instalado");
        t.http.setFaults({.stallAfter = 1000});

        CliProcess killed(t.w(), t.arguments(c.operation));
        const QString folder = t.w(c.folder);
        QStringList parts;
        for (QDeadlineTimer deadline(60000); parts.isEmpty() && !deadline.hasExpired();
             QThread::msleep(50))
            parts = KilledRun::partsOf(folder, c.name);
        ASSERT_EQ(parts.size(), 1) << c.operation << killed.errors().toStdString();
        const QString part = paths::in(folder, parts[0]);
        RecordingView meanwhile;
        install::removeLeftoverParts({paths::in(folder, c.name)}, meanwhile);
        EXPECT_TRUE(QFileInfo::exists(part)) << c.operation; // its process still writes it
        killed.kill();
        ASSERT_TRUE(QFileInfo::exists(part)) << c.operation;

        t.http.setFaults({});
        QString out;
        CliProcess next(t.w(), t.arguments(c.operation));
        EXPECT_EQ(next.finish(&out), 0) << c.operation << out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(part)) << c.operation;
        EXPECT_TRUE(KilledRun::partsOf(folder, c.name).isEmpty()) << c.operation;
        // Separators as the folder texts give them: compared as one kind.
        EXPECT_TRUE(
            QString(t.journal())
                .replace('\\', '/')
                .contains("Detalhe: arquivo parcial de uma execução interrompida excluído: " +
                          QString(part).replace('\\', '/')))
            << c.operation << t.journal().toStdString();
    }
}

// The pause points are the test build's alone: the variable that stops it mid-commit is
// ignored by the programs customers get (a scheduled task's environment may carry anything),
// and its name is nowhere in them.
TEST(InterruptedRun, ShippedProgramsIgnoreThePausePoints)
{
    for (const char* name : {"centralvelor-cli", "CentralVELOR"}) {
        QString path = QStringLiteral(CV_BIN_DIR "/") + name;
        if (!QFileInfo::exists(path))
            path += ".exe";
        const QByteArray program = readAll(path);
        ASSERT_FALSE(program.isEmpty()) << path.toStdString();
        EXPECT_FALSE(program.contains("CV_PAUSA")) << path.toStdString();
    }

    for (const char* pauseAt : {"commit-registrado", "commit-colocado:1", "commit-concluido"}) {
        KilledRun t;
        const QString zip = t.root.file("downloads/Atualizacoes/Sistemas/Caudal.zip");
        QDir().mkpath(QFileInfo(zip).path());
        ASSERT_TRUE(makeZip(zip, {{"Caudal.exe", "novo exe"}, {"dados/a.dat", "novo"}}));
        t.work.write("Caudal/Caudal.exe", "exe antigo");

        QProcess shipped;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        environment.insert("CV_PAUSA_EM", pauseAt);
        shipped.setProcessEnvironment(environment);
        shipped.setWorkingDirectory(t.w());
        shipped.start(CV_BIN_DIR "/centralvelor-cli", t.arguments("atualizar"));
        ASSERT_TRUE(shipped.waitForFinished(180000)) << pauseAt;
        const QByteArray errors = shipped.readAllStandardError();
        EXPECT_EQ(shipped.exitCode(), 0) << pauseAt << errors.constData();
        EXPECT_FALSE(errors.contains("CV_PAUSA")) << pauseAt;
        EXPECT_EQ(readAll(t.w("Caudal/Caudal.exe")), "novo exe") << pauseAt;
        EXPECT_EQ(readAll(t.w("Caudal/dados/a.dat")), "novo") << pauseAt;
        EXPECT_TRUE(t.stagingFolders().isEmpty()) << pauseAt;

        // The test build stops there: the variable is the one that would.
        t.work.write("Caudal/Caudal.exe", "exe antigo");
        CliProcess paused(t.w(), t.arguments("atualizar"), pauseAt);
        EXPECT_TRUE(paused.paused()) << pauseAt << paused.errors().toStdString();
    }
}
