#pragma once

#include <QString>

namespace platform {

// Makes what was written so far survive a power cut. flushFile for each file written (a QFile
// handle; on Windows the file's own buffers), then flushFileSystem once for the folder's disk
// (elsewhere every file and name of that file system at once). flushFolder for the names of
// one folder. syncFile for a single file that
// must be on disk before it is renamed. Each gives 0, or the system's error number (errno; on
// Windows a GetLastError code): a failing disk says so at the flush, and what it did not write
// may be lost.
int flushFile(int handle);
int syncFile(int handle);
int flushFileSystem(const QString& folder);
// The names in one folder (files made, renamed or removed there): that folder alone, where
// flushFileSystem would take the whole disk's. Nothing on Windows, where NTFS journals names.
int flushFolder(const QString& folder);

} // namespace platform
