#pragma once

#include <QString>

namespace platform {

// The system's file copy that never replaces an existing target. Returns 0 on success,
// otherwise the system's error number; a failed copy leaves no partial target behind.
int copyNoReplace(const QString& from, const QString& to);

} // namespace platform
