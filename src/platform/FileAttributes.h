#pragma once

#include <QString>

namespace platform {

// Hidden or system files are left out of folder listings: on Windows by their attributes;
// elsewhere a name beginning with a dot is hidden, and what is not a regular file (or a link
// to one) is a system file.
bool isHiddenOrSystem(const QString& path);

} // namespace platform
