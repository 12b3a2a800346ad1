#pragma once

#include <QString>

namespace platform {

// The main folder shown at first start.
QString defaultMainFolder();

} // namespace platform
