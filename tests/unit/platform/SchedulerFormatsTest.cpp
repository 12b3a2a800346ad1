#include "platform/SchedulerFormats.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace schedulerformats;

namespace {

// Texts a folder or an operation's argument may hold, each a way quoting goes wrong.
const QStringList kTexts = {
    "simples",
    "com espaço",
    "",
    "aspas \"dentro\" e 'simples'",
    "C:\\Program Files\\VELOR SYSTEMS\\", // a trailing backslash before the closing quote
    "\\\\servidor\\pasta \\\"x\\\\\"",
    "%PATH% %h %% $HOME ${USER} $$",
    ";rm -rf ~ && $(touch x) `touch y` | z > w",
    "tab\tnova\nlinha\x01",
    "ação ção ü €",
};

QString joined(const QStringList& words)
{
    return words.join(' ');
}

platform::ScheduledRun sample()
{
    platform::ScheduledRun run;
    run.name = "CentralVELOR-agenda-0123456789ab";
    run.description = "Central de Atualizações: atualizar, banco-online (C:\\VELOR <&> %x%)";
    run.program = "C:\\Program Files\\VELOR SYSTEMS\\centralvelor-cli.exe";
    run.arguments = kTexts;
    run.arguments.removeAll("tab\tnova\nlinha\x01"); // refused for a unit before it is written
    run.workingFolder = "C:\\Users\\maria\\Documents";
    run.time = QTime(2, 30);
    run.days = {1, 3, 5};
    return run;
}

} // namespace

// What each scheduler's reader makes of the quoted words is the words given, whatever they
// hold.
TEST(SchedulerFormats, EveryTextComesBackAsOneWord)
{
    QStringList systemd;
    QStringList windows;
    for (const QString& text : kTexts) {
        systemd << systemdWord(text);
        windows << windowsArgument(text);
    }
    EXPECT_EQ(systemdWords(joined(systemd)), kTexts);
    EXPECT_EQ(windowsArguments(joined(windows)), kTexts);
    for (const QString& word : systemd) // one line of the unit
        EXPECT_FALSE(word.contains('\n') || word.contains('\t')) << word.toStdString();
}

TEST(SchedulerFormats, WindowsQuotingAsTheCRuntimeReadsIt)
{
    const struct
    {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"a b", "\"a b\""},
        {"C:\\x\\", "\"C:\\x\\\\\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"\\\\srv\\p", "\"\\\\srv\\p\""},
        {"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowsArgument(c.text), QString(c.quoted)) << c.text;
}

TEST(SchedulerFormats, SystemdWordsDoubleSpecifiersAndVariables)
{
    EXPECT_EQ(systemdWord("%h $HOME \"x\" \\"), "\"%%h $$HOME \\\"x\\\" \\\\\"");
    EXPECT_EQ(systemdWord("a\nb"), "\"a\\x0ab\"");
}

// The units and the task's definition hold the whole run and give it back; the time and the
// days are in each system's own terms.
TEST(SchedulerFormats, UnitsAndTaskDefinitionGiveTheRunBack)
{
    for (const QList<int>& days : {QList<int>{1, 3, 5}, QList<int>{1, 2, 3, 4, 5, 6, 7}}) {
        platform::ScheduledRun run = sample();
        run.days = days;
        const QString service = serviceUnit(run);
        const QString timer = timerUnit(run);
        EXPECT_EQ(fromUnits(run.name, service, timer), run);
        EXPECT_EQ(fromTaskXml(run.name, taskXml(run)), run);
        EXPECT_TRUE(timer.contains(days.size() == 7 ? "\nOnCalendar=*-*-* 02:30:00\n"
                                                    : "\nOnCalendar=Mon,Wed,Fri *-*-* 02:30:00\n"))
            << timer.toStdString();
        EXPECT_TRUE(taskXml(run).contains(days.size() == 7 ? "<ScheduleByDay>" : "<Monday/>"))
            << taskXml(run).toStdString();
        // One key a line: nothing of the description or folder starts a line of its own.
        for (const QString& line : service.split('\n'))
            EXPECT_TRUE(line.isEmpty() || line.startsWith('#') || line.startsWith('[') ||
                        QRegularExpression("^(Description|Type|WorkingDirectory|ExecStart)=")
                            .match(line)
                            .hasMatch())
                << line.toStdString();
    }
    const platform::ScheduledRun run = sample();
    EXPECT_EQ(fromUnits(run.name, "[Service]\nExecStart=/bin/x\n", timerUnit(run)), std::nullopt)
        << "units this program did not write";
}
