#pragma once

#include <QString>

namespace platform {

// Makes what was written so far survive a power cut. flushFile for each file written (a QFile
// handle; on Windows the file's own buffers), then flushFileSystem once for the folder's disk
// (elsewhere every file and name of that file system at once). syncFile for a single file that
// must be on disk before it is renamed. Each gives 0, or the system's error number (errno; on
// Windows a GetLastError code): a failing disk says so at the flush, and what it did not write
// may be lost.
int flushFile(int handle);
int syncFile(int handle);
int flushFileSystem(const QString& folder);

} // namespace platform
