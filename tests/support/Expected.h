#pragma once

// What the tests expect of the platform they run on, stated once for all of them.
namespace expected {

// The line end of a text file the program creates: CR LF on Windows, LF elsewhere.
extern const char* const lineEnd;

// Whether files carry an execute permission of their own (Windows knows a program by its
// name's extension instead).
extern const bool executeBits;

// Whether this is the Windows build (run under Wine here): the PostgreSQL cluster and the
// FreeTDS driver of the database tests live on the Linux side, out of a Windows test's reach.
extern const bool windows;

// Whether TLS goes through Wine's Schannel (the Windows build under Wine), which checks no
// certificate against the system's store (Windows' own refuses an unknown one) and does not
// see a server's TLS close of an FTP data connection, so a download over PROT P waits there
// for the time-out. Tests leave those two parts out under Wine, and only those.
extern const bool wineSchannel;

// Whether this is Wine, whose Restart Manager names no program that uses a file, and whose
// Task Scheduler stores a task without its triggers and its action (and its schtasks /query
// lists nothing), so a task cannot be read back. Tests leave out what those would show.
extern const bool wine;

} // namespace expected
