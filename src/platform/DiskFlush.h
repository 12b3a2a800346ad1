#pragma once

#include <QString>

namespace platform {

// Makes what was written so far survive a power cut. flushFile for each file written (a QFile
// handle; on Windows the file's own buffers), then flushFileSystem once for the folder's disk
// (elsewhere every file and name of that file system at once).
void flushFile(int handle);
void flushFileSystem(const QString& folder);

} // namespace platform
