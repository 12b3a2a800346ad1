#pragma once

#include "cli/CliApp.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace cli {

// agendar: registers in the system's scheduler (or lists, or removes) a run of operations
// for the main folder at a time of day; agendada: that run, the operations one after the
// other, as the scheduler starts it. Nothing for any other command.
std::optional<int> runScheduleCommand(const QStringList& arguments, const QString& workingDirectory,
                                      Streams& streams);

} // namespace cli
