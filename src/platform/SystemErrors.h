#pragma once

#include <QStringList>

// The system's own words for a failed file operation, so that they can be recognised and
// given in Portuguese.
namespace platform {

// The texts a failure of this kind (an errno value) reaches a program in: from the C library
// here; on Windows, the system messages of every error code of that kind.
QStringList systemTextsFor(int errnoCode);

// The errno value of a system error code: the same number here; on Windows the kind of the
// GetLastError code, or 0 when it has none.
int errnoOfSystemCode(int code);

} // namespace platform
