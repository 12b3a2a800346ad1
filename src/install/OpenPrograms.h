#pragma once

#include <QStringList>
#include <chrono>

class OperationView;

namespace install {

enum class ProgramsClosed
{
    Yes,     // nothing uses the files (any more)
    No,      // still in use when the wait ended: said in the log and the journal
    Stopped, // a stop came while waiting
};

// For an update nobody watches: the running programs that use files (an application's own,
// its libraries, a data file it keeps open) are named in the log, and the update waits up to
// wait for them to be closed. What still holds a file at the end is said in the log (the
// programs to close, with their users) and in the journal (each program, user and file).
ProgramsClosed waitForClosedPrograms(const QStringList& files, std::chrono::seconds wait,
                                     OperationView& view);

} // namespace install
