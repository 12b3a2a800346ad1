#pragma once

#include <QString>

namespace platform {

// The one name of an existing folder, however it was reached: links followed, "." and ".."
// gone; on Windows also the letter case as stored, and a mapped network drive or a SUBST
// drive given as the folder it stands for (a mapped drive as its UNC path, \\server\share\...).
// Empty when the folder cannot be reached.
QString realFolderPath(const QString& existingFolder);

} // namespace platform
