#pragma once

#include <QString>

namespace platform {

struct LockKeys
{
    bool numLock = false;
    bool capsLock = false;
};

// The lock keys as the status bar shows them: a lock counts as on only while it is toggled
// on and its key is not held down. windowSystem is the GUI's platform name; both locks read
// as off where the platform cannot tell (an offscreen window, no display).
LockKeys lockKeys(const QString& windowSystem);

} // namespace platform
