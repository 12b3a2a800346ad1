#pragma once

#include <QString>

namespace platform {

// Hidden or system files are left out of folder listings: on Windows by their attributes;
// elsewhere a name beginning with a dot is hidden, and what is not a regular file (or a link
// to one) is a system file.
bool isHiddenOrSystem(const QString& path);

// The marks a file keeps when it is written anew: on Windows its hidden and system attributes,
// which a new file put in its place would lose; nothing elsewhere (a name keeps its dot).
unsigned keptAttributes(const QString& path);
// Puts the marks of keptAttributes back on the file written in path's place.
void restoreAttributes(const QString& path, unsigned kept);

// Whether the regular file at path (not a link) has the permissions, and on Windows the
// attributes, that a file extracted in its place with this stored Unix mode (0: none stored)
// would get under this creation mask: an identical copy put there would then change nothing.
bool extractedAlike(const QString& path, int mode, int creationMask);

} // namespace platform
