// The settings file written by the real centralvelor-cli: a disk that refuses the save leaves
// the old file whole and the command says so; two writers at once keep each other's keys.
#include "common/FieldModel.h"
#include "common/IniFile.h"
#include "common/MainFormStorage.h"
#include "support/CliRun.h"
#include "support/FaultyDisk.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The file is compared byte for byte after a failed save, so even a change of line endings or key
// order would show. It has no Proxy section, which one of the commands would have to add.
const QByteArray kSettings = "[TFrmPrincipal]\r\nvPastaPrincipal_Text=C:\\VELORSYSTEMS\r\n"
                             "[Assinatura]\r\nExigir=Sim\r\n"
                             "[ServidorDownload]\r\nURLBase=http://antigo.exemplo/\r\n";

// What a failed save leaves beside the file: nothing.
QStringList leftBeside(const QString& folder)
{
    // Hidden files are listed so that a temporary file with a leading dot counts as a leftover.
    // The name "cheio" is exempt.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("cheio"));
    return names;
}

} // namespace

TEST(SettingsSave, ADiskThatRefusesTheSaveKeepsTheOldFileAndTheCommandFails)
{
    // The fdatasync and close rows fail after the writes have succeeded, so a save that checked
    // only its writes would wrongly report success. The real full disk and the simulated ENOSPC
    // must give the same reason.
    const struct
    {
        const char* faults; // nullptr: a small disk that is really full
        const char* reason;
    } cases[] = {
        {nullptr, "disco cheio"},
        {"write=ENOSPC", "disco cheio"},
        {"write=EIO", "erro de leitura ou gravação no disco"},
        {"fdatasync=EIO", "erro de leitura ou gravação no disco"},
        {"close=EIO", "erro de leitura ou gravação no disco"},
        {"close=EDQUOT", "cota de disco excedida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults ? c.faults : "full disk");
        TempDir work;
        QString folder = work.path();
        std::unique_ptr<SmallDisk> disk;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!c.faults) {
            folder = work.file("disco");
            disk = std::make_unique<SmallDisk>(folder, 64);
            if (!disk->mounted()) {
                std::cout << "skipped: " << disk->reason().toStdString() << "\n";
                // Only this row is skipped; GTEST_SKIP would leave the whole test and lose the
                // rows after it.
                continue;
            }
        } else if (!faultydisk::available()) {
            std::cout << "skipped: no fault shim here\n";
            continue;
        } else {
            // The fault is set only in the environment handed to the command, so the test's own
            // writing of the file below is unaffected.
            environment = faultydisk::with(environment, folder, QString::fromLatin1(c.faults));
        }
        const QString ini = QDir(folder).filePath("CentralVELOR.ini");
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(kSettings) == kSettings.size());
        file.close();
        // The disk is filled only after the settings are on it, since a full disk would refuse
        // them too.
        if (disk) {
            ASSERT_TRUE(disk->fill());
        }

        // Both commands run on the same folder, so the second also shows that the first failure
        // left a usable starting point.
        for (const QStringList& command :
             {QStringList{"servidor", "ServidorDownload", "--url", "http://novo.exemplo/"},
              QStringList{"servidor", "Proxy", "--modo", "Nenhum"}}) {
            const CliResult run = runCliProgram(command, folder, {}, environment);
            EXPECT_EQ(run.status, 2) << run.out.toStdString() << run.err.toStdString();
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(run.err.startsWith("Erro: Não foi possível gravar o arquivo \"" +
                                           QDir::toNativeSeparators(ini) + "\": " + c.reason))
                << run.err.toStdString();
            EXPECT_EQ(readAll(ini), kSettings);
            EXPECT_EQ(leftBeside(folder), QStringList{"CentralVELOR.ini"});
        }
    }
}

// Two commands in one folder, and a command while the window saves its fields: every
// writer's keys are in the file afterwards, round after round.
TEST(SettingsSave, WritersAtOnceKeepEachOthersKeys)
{
    TempDir work;
    const QString ini = work.file("CentralVELOR.ini");
    const QString program = QStringLiteral(CV_BIN_DIR "/centralvelor-cli");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // In a sanitizer build, a leak report at exit would turn the command's status into a failure
    // unrelated to the settings.
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Each round starts without a file, so the writers also compete to create it. The round
        // number in every value keeps an earlier round's result from passing.
        QFile::remove(ini);
        const QString url = QStringLiteral("http://r%1.exemplo/").arg(round);
        const QString proxy = QStringLiteral("proxy%1:3128").arg(round);
        QProcess first, second;
        for (QProcess* p : {&first, &second}) {
            p->setProcessEnvironment(environment);
            p->setWorkingDirectory(work.path());
        }
        // start() returns without waiting for the program to finish, so both commands overlap with
        // each other and with the saves below.
        first.start(program, {"servidor", "ServidorDownload", "--url", url});
        second.start(program, {"servidor", "Proxy", "--modo", "Manual", "--endereco", proxy});
        // The window's own save, over and over while the commands run.
        FieldModel model;
        model.setMainFolder(QStringLiteral("/pasta/%1").arg(round));
        // One IniFile serves all the window's saves in a round. If it wrote back contents
        // remembered from before, it would drop the keys the commands had added since.
        IniFile window(ini);
        while (first.state() != QProcess::NotRunning || second.state() != QProcess::NotRunning) {
            QString why;
            EXPECT_TRUE(mainform::save(window, model, &why)) << why.toStdString();
            // No event loop runs here, so these short waits are also what lets each QProcess
            // notice that its program has ended; without them the loop might not stop.
            first.waitForFinished(5);
            second.waitForFinished(5);
        }
        EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        // A new IniFile reads the outcome, independent of the object that did the window's saves.
        // One key per writer is checked, so a lost update by any of the three shows.
        const IniFile result(ini);
        EXPECT_EQ(result.readString("ServidorDownload", "URLBase"), url);
        EXPECT_EQ(result.readString("Proxy", "Endereco"), proxy);
        EXPECT_EQ(result.readString("TFrmPrincipal", "vPastaPrincipal_Text"),
                  QStringLiteral("/pasta/%1").arg(round));
    }
}
