#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Whether a rename could put a new file in place of path now: a missing path can be, a folder
// cannot; on Windows neither can a read-only file nor one held open (heldOpen).
bool replaceable(const QString& path);

// Whether another program holds path open so that it can be neither replaced nor renamed: on
// Windows, open without sharing its deletion (an antivirus, a viewer); never elsewhere.
bool heldOpen(const QString& path);

// Whether a and b are two names of one file (hard links), as the file system identifies it.
bool sameFile(const QString& a, const QString& b);

// Renames from onto to in one step, replacing an existing file (or a link as a link, never
// what it points to). Returns 0 on success, otherwise the system's error number.
int replaceFile(const QString& from, const QString& to);

// Renames from onto to only where nothing is at to, told in the same step (no look before that
// another program could overtake). Returns 0 on success, otherwise the system's error number;
// a taken name, a missing folder or a file system without the call each just fail.
int renameToNew(const QString& from, const QString& to);

} // namespace platform
