#include "common/FileOps.h"
#include "install/ApplicationUpdate.h"
#include "install/StagedCommit.h"
#include "platform/UserName.h"
#include "run/InterruptedUpdate.h"
#include "run/OperationFrame.h"
#include "support/Expected.h"
#include "support/HeldFiles.h"
#include "support/RecordingView.h"
#include "support/ServedTree.h"
#include "support/ZipMaker.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Caudal (catalogue row 2) in work/Sistema, updated from the HTTP server.
struct OpenInstall : ServedTree
{
    Fields f = [this] {
        Fields fields = this->fields(2);
        fields.systemIndex = 2;
        return fields;
    }();
    QString w(const QString& relative) const { return work.file(relative); }
    Outcome run(RecordingView& view)
    {
        return frame::run(view,
                          [&] { return install::updateApplication(f, view, session.remote()); });
    }
    QStringList staging() const
    {
        return QDir(w("Sistema"))
            .entryList({".descompactando-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// Separators as the folder texts give them: compared as one kind.
QString slashes(QString text)
{
    return text.replace('\\', '/');
}

} // namespace

// The customer's program open on the counter: its executable is renamed aside and the new one
// put in its place; the log says to start it again; the old file goes with the staging folder
// once the program has ended, at the next operation.
TEST(OpenProgram, ARunningProgramIsUpdatedAndItsOldFileGoesOnceItEnds)
{
    OpenInstall t;
    ASSERT_TRUE(makeZip(t.put("Atualizacoes/Sistemas/Caudal.zip", {}),
                        {{"Caudal.exe", "novo exe"}, {"dados/a.dat", "novo a"}}));
    const QString exe = t.w("Sistema/Caudal.exe");
    QDir().mkpath(t.w("Sistema"));
    ASSERT_TRUE(QFile::copy(CV_BIN_DIR "/programa_aberto.exe", exe));
    const QByteArray oldExe = readAll(exe);
    t.work.write("Sistema/dados/a.dat", "velho a");
    QProcess program;
    program.start(exe, {});
    ASSERT_TRUE(program.waitForStarted(30000));

    RecordingView view;
    EXPECT_EQ(t.run(view), Outcome::Success)
        << view.log.join('\n').toStdString() << view.messages.join('\n').toStdString();
    EXPECT_TRUE(view.log.contains("Sistema Atualizado com Sucesso."));
    EXPECT_TRUE(slashes(view.log.join('\n'))
                    .contains("   -> O programa " + slashes(exe) +
                              " estava aberto: feche-o e abra-o de novo para usar a nova versão."))
        << view.log.join('\n').toStdString();
    EXPECT_EQ(readAll(exe), "novo exe");
    EXPECT_EQ(readAll(t.w("Sistema/dados/a.dat")), "novo a");
    EXPECT_EQ(readAll(t.w("Backups/Caudal.exe")), oldExe);
    EXPECT_EQ(t.staging().size(), 1);               // the running program's file is in it
    EXPECT_FALSE(run::interruptedUpdateFound(t.f)); // no update for the window to take up

    RecordingView meanwhile; // still running: its file stays
    install::StagedCommit::recoverInterrupted(t.w("Sistema"), meanwhile);
    EXPECT_TRUE(meanwhile.log.isEmpty()) << meanwhile.log.join('\n').toStdString();

    program.kill();
    ASSERT_TRUE(program.waitForFinished(30000));
    RecordingView next;
    bool gone = false;
    for (QDeadlineTimer deadline(30000); !gone && !deadline.hasExpired(); QThread::msleep(200)) {
        install::StagedCommit::recoverInterrupted(t.w("Sistema"), next);
        gone = t.staging().isEmpty();
    }
    EXPECT_TRUE(gone);
    EXPECT_TRUE(next.log.isEmpty()) << next.log.join('\n').toStdString(); // no commit resumed
    EXPECT_EQ(readAll(exe), "novo exe");
}

// A file another program holds with no sharing (an antivirus, a viewer): refused before
// anything changes, as a file in use, naming it.
TEST(OpenProgram, AFileHeldByAnotherProgramIsRefusedBeforeAnythingChanges)
{
    OpenInstall t;
    ASSERT_TRUE(makeZip(t.put("Atualizacoes/Sistemas/Caudal.zip", {}),
                        {{"Caudal.exe", "novo exe"}, {"Lib.dll", "nova lib"}}));
    t.work.write("Sistema/Caudal.exe", "exe antigo");
    const QString lib = t.work.write("Sistema/Lib.dll", "lib antiga");
    const HeldFile held(lib);
    ASSERT_TRUE(held.holds());

    RecordingView view;
    EXPECT_EQ(t.run(view), Outcome::EndedEarly);
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(slashes(view.messages[0])
                    .startsWith("Erro: Não foi possível substituir \"" + slashes(lib) + "\""))
        << view.messages[0].toStdString();
    EXPECT_TRUE(view.messages[0].contains("o arquivo está em uso por outro programa"))
        << view.messages[0].toStdString();
    EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "exe antigo");
    EXPECT_TRUE(t.staging().isEmpty());
    EXPECT_EQ(QDir(t.w("Sistema")).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Caudal.exe", "Lib.dll"}));
}

// A data file the customer's program keeps open with no sharing: the refusal says which
// program to close and whose it is, before anything changes.
TEST(OpenProgram, AFileHeldByARunningProgramNamesTheProgramAndItsUser)
{
    if (expected::wine)
        GTEST_SKIP() << "Wine's Restart Manager names no program that uses a file";
    OpenInstall t;
    ASSERT_TRUE(makeZip(t.put("Atualizacoes/Sistemas/Caudal.zip", {}),
                        {{"Caudal.exe", "novo exe"}, {"dados.dat", "novos dados"}}));
    t.work.write("Sistema/Caudal.exe", "exe antigo");
    const QString data = t.work.write("Sistema/dados.dat", "dados antigos");
    QProcess program;
    program.start(CV_BIN_DIR "/programa_aberto.exe", {QDir::toNativeSeparators(data)});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(program.waitForReadyRead(30000) && program.readAll().contains("pronto"));

    RecordingView view;
    EXPECT_EQ(t.run(view), Outcome::EndedEarly);
    program.kill();
    program.waitForFinished(30000);
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(view.messages[0].contains("o arquivo está em uso por outro programa. Feche o "
                                          "programa_aberto.exe (usuário " +
                                          platform::userName() +
                                          ") e tente novamente; nada foi alterado."))
        << view.messages[0].toStdString();
    EXPECT_EQ(readAll(t.w("Sistema/Caudal.exe")), "exe antigo");
    EXPECT_EQ(readAll(data), "dados antigos");
    EXPECT_TRUE(t.staging().isEmpty());
}

// A file the operation would delete, held by the customer's program: the log line that says
// it stays names the program to close and its user.
TEST(OpenProgram, AFileThatCannotBeDeletedNamesTheProgramHoldingIt)
{
    if (expected::wine)
        GTEST_SKIP() << "Wine's Restart Manager names no program that uses a file";
    TempDir dir;
    const QString data = dir.write("dados.dat", "dados");
    QProcess program;
    program.start(CV_BIN_DIR "/programa_aberto.exe", {QDir::toNativeSeparators(data)});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(program.waitForReadyRead(30000) && program.readAll().contains("pronto"));

    RecordingView view;
    EXPECT_FALSE(fileops::remove(data, view));
    program.kill();
    program.waitForFinished(30000);
    ASSERT_EQ(view.log.size(), 1);
    EXPECT_EQ(view.log[0], "   -> Não foi possível excluir " + data +
                               ": o arquivo está em uso por outro programa. Feche o "
                               "programa_aberto.exe (usuário " +
                               platform::userName() + ") e tente novamente");
    EXPECT_TRUE(QFile::exists(data));
}
