#pragma once

#include <QString>

namespace platform {

// The name of the user running the program, for the run journal; empty when unknown.
QString userName();

} // namespace platform
