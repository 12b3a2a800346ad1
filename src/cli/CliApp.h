#pragma once

#include "platform/Terminal.h"

#include <QStringList>
#include <QTextStream>
#include <functional>

// The headless front end: parses the arguments, prepares the fields as the window would
// show them after start-up, runs one operation and returns the exit status.
namespace cli {

inline constexpr int exitBusy = 3; // another operation holds the main folder
inline constexpr int exitUsage = 64;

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
};

int run(const QStringList& arguments, const QString& workingDirectory, Streams streams);

} // namespace cli
