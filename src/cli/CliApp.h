#pragma once

#include <QStringList>
#include <QTextStream>

// The headless front end: parses the arguments, prepares the fields as the window would
// show them after start-up, runs one operation and returns the exit status.
namespace cli {

inline constexpr int exitUsage = 64;

struct Streams
{
    QTextStream& in;
    QTextStream& out;
    QTextStream& err;
    bool errIsTerminal = false;
};

int run(const QStringList& arguments, const QString& workingDirectory, Streams streams);

} // namespace cli
