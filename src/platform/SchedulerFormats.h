#pragma once

#include "platform/Scheduler.h"

#include <optional>

// The texts a ScheduledRun is written in for each system's scheduler, and read back from:
// the systemd units and the Task Scheduler's task definition. Every argument is quoted for the
// program that splits it again, so that a folder or operation name stays one argument and can
// never become a command, a specifier or a variable.
namespace schedulerformats {

// Why no scheduler can hold the text as one argument (a control character), or nothing.
QString controlCharacterIn(const QString& text);

// One word of an ExecStart= line: double-quoted, with '\\' and '"' escaped, control
// characters as \xNN, and '%' and '$' doubled (systemd's specifiers and variables).
QString systemdWord(const QString& text);
// The words of an ExecStart= line as systemd splits them (for lines systemdWord made).
std::optional<QStringList> systemdWords(const QString& line);

QString serviceUnit(const platform::ScheduledRun& run);
QString timerUnit(const platform::ScheduledRun& run);
// The run the two units describe; nothing for units this program did not write.
std::optional<platform::ScheduledRun> fromUnits(const QString& name, const QString& service,
                                                const QString& timer);

// One argument of a Windows command line as the C runtime (CommandLineToArgvW) splits it.
QString windowsArgument(const QString& text);
QStringList windowsArguments(const QString& commandLine);

// The task's definition in the Task Scheduler's XML form.
QString taskXml(const platform::ScheduledRun& run);
std::optional<platform::ScheduledRun> fromTaskXml(const QString& name, const QString& xml);

} // namespace schedulerformats
