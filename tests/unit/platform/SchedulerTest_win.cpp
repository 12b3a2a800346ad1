#include "platform/Scheduler.h"
#include "platform/SchedulerFormats.h"
#include "support/CliRun.h"
#include "support/Expected.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>

#include <windows.h>
// after windows.h
#include <shellapi.h>

namespace {

// The Task Scheduler's own copy of a task's definition.
QString taskFile(const QString& name)
{
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    return QString::fromWCharArray(windows) + "\\System32\\Tasks\\" + name;
}

} // namespace

// What the task's argument string gives the program is what Windows' own splitting of a
// command line makes of it.
TEST(Scheduler, ArgumentsAsWindowsSplitsThem)
{
    const QStringList texts = {"simples",
                               "com espaço",
                               "",
                               "aspas \"dentro\"",
                               "C:\\Program Files\\VELOR SYSTEMS\\",
                               "\\\\srv\\p \\\"x\\\\\"",
                               "ação ü"};
    QStringList quoted{"programa.exe"};
    for (const QString& text : texts)
        quoted << schedulerformats::windowsArgument(text);
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(reinterpret_cast<LPCWSTR>(quoted.join(' ').utf16()), &count);
    ASSERT_NE(split, nullptr);
    QStringList got;
    for (int i = 1; i < count; ++i)
        got << QString::fromWCharArray(split[i]);
    LocalFree(split);
    EXPECT_EQ(got, texts);
}

// A task under the user in the Task Scheduler's root, registered, replaced and removed.
TEST(Scheduler, ATaskIsRegisteredReplacedAndRemoved)
{
    platform::ScheduledRun run;
    run.name = "CentralVELOR-teste-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    run.description = "Central de Atualizações: atualizar (C:\\VELORSYSTEMS)";
    run.program = QDir::toNativeSeparators(CV_BIN_DIR "/centralvelor-cli.exe");
    run.arguments = {"--pasta-principal", "C:\\VELOR SYSTEMS\\", "agendada", "--", "atualizar"};
    run.workingFolder = "C:\\Users";
    run.time = QTime(2, 30);
    run.days = {1, 2, 3, 4, 5};
    QString why;
    ASSERT_TRUE(platform::registerRun(run, &why)) << why.toStdString();
    run.time = QTime(4, 0); // again: replaced
    ASSERT_TRUE(platform::registerRun(run, &why)) << why.toStdString();
    if (expected::wine) {
        // Wine keeps the definition without its trigger and action; its file is there.
        EXPECT_TRUE(QString::fromUtf8(readAll(taskFile(run.name))).contains(run.description));
    } else {
        const std::vector<platform::ScheduledRun> runs =
            platform::registeredRuns("CentralVELOR-teste-", &why);
        EXPECT_TRUE(std::find(runs.begin(), runs.end(), run) != runs.end()) << why.toStdString();
    }
    EXPECT_EQ(platform::removeRun(run.name, &why), platform::Removal::Removed) << why.toStdString();
    EXPECT_FALSE(QFile::exists(taskFile(run.name)));
    EXPECT_EQ(platform::removeRun(run.name, &why), platform::Removal::NotFound);
}

// The Task Scheduler would expand %VARIAVEL% in the command line: a folder with % is refused
// as a usage error and nothing is registered.
TEST(Scheduler, APercentSignIsAUsageError)
{
    TempDir dir;
    const QString main = dir.file("pasta %USERPROFILE%");
    const CliResult made =
        runCliProgram({"--pasta-principal", main, "agendar", "--", "atualizar"}, dir.path());
    EXPECT_EQ(made.status, 64);
    EXPECT_TRUE(made.err.contains("contém o caractere %, que o Agendador de Tarefas trocaria por "
                                  "uma variável de ambiente"))
        << made.err.toStdString();
    QString why;
    for (const platform::ScheduledRun& run : platform::registeredRuns("CentralVELOR-agenda-", &why))
        EXPECT_FALSE(run.arguments.contains(main));
}
