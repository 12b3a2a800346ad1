#pragma once

#include <QString>
#include <system_error>

namespace platform {

// Whether path is a link of any kind (a symbolic link; on Windows also a junction or another
// reparse point), which is removed as itself and never followed.
bool isLink(const QString& path);

// Whether anything is at path, a link counting as itself whether or not it leads anywhere: one
// look at the entry on Linux, where asking "exists" and then "is it a link" takes two.
bool isPresent(const QString& path);

// Removes one entry of a folder as itself: a file, a link (see isLink) or an empty folder.
// On Windows the read-only attribute, which stops a deletion there, is cleared first.
bool removeEntry(const QString& path);

// Removes a file, or a link as a link, never a folder. On Windows the read-only attribute is
// cleared first, and put back when the file stays (another program holds it, say). Gives the
// system's error, none when the file is gone.
std::error_code removeFile(const QString& path);

} // namespace platform
