#pragma once

#include <QString>

namespace platform {

// Whether a rename could put a new file in place of path now: a missing path can be, a folder
// cannot; on Windows neither can a read-only file nor one a program holds open without
// allowing its deletion.
bool replaceable(const QString& path);

// Renames from onto to in one step, replacing an existing file (or a link as a link, never
// what it points to). Returns 0 on success, otherwise the system's error number.
int replaceFile(const QString& from, const QString& to);

} // namespace platform
