#pragma once

#include "platform/Terminal.h"

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

struct Fields;

// The headless front end: parses the arguments, prepares the fields as the window would
// show them after start-up, runs one operation and returns the exit status.
namespace cli {

inline constexpr int exitBusy = 3; // another operation holds the main folder
inline constexpr int exitUsage = 64;

// One operation of a scheduled run (agendada): the run's start names it in the journal.
struct ScheduledPart
{
    QString runStarted; // the run's start, local time, ISO form
    int index = 1;      // this operation's place among the run's
    int count = 1;
};

struct Streams
{
    QTextStream& in;
    QTextStream& out;
    QTextStream& err;
    bool errIsTerminal = false;
    // Given when stdin is a terminal: how a password is typed (prompt, no echo).
    std::function<platform::HiddenLine(const QString& prompt)> readHidden = {};
    // Whether a stop signal has arrived; the operation stops at its next safe point.
    std::function<bool()> stopRequested = {};
    // Set for an operation of a scheduled run: it says so in the journal, and waits for the
    // programs that hold an application's files.
    std::optional<ScheduledPart> scheduled = {};
};

int run(const QStringList& arguments, const QString& workingDirectory, Streams streams);

// Where the command is among arguments: the first one that is neither a field option nor
// the value of one; -1 when there is none.
int commandIndex(const QStringList& arguments);
// Why run() would refuse an operation's command line as a usage error; empty when it would
// run it, and then *fields holds the fields it would run with. Field options alone are
// checked as such.
QString usageProblem(const QStringList& arguments, const QString& workingDirectory, Fields* fields);
// Says message and the usage on stderr; the exit status of a usage error.
int usageError(Streams& streams, const QString& message);

} // namespace cli
