#pragma once

#include <QString>

namespace platform {

bool stderrIsTerminal();
bool stdinIsTerminal();

// Makes the C library's character type UTF-8 when the environment's is not, so that
// libarchive can convert entry names.
void ensureUtf8Locale();

// A line typed at the terminal without echo.
struct HiddenLine
{
    enum class Status
    {
        Read,
        EndOfInput,
        Interrupted // Ctrl+C or a termination request while typing
    };
    Status status = Status::EndOfInput;
    QString text;
};

// Writes prompt to stderr and reads one line from the terminal on stdin with echo off. The
// terminal's settings come back on every path, an interruption included.
HiddenLine readHiddenLine(const QString& prompt);

} // namespace platform
