#include "platform/KeyboardLocks.h"

#include <windows.h>

namespace platform {

LockKeys lockKeys(const QString&)
{
    BYTE state[256] = {};
    if (!GetKeyboardState(state))
        return {};
    // Exactly 1: toggled on (low bit) and the key not down (high bit clear).
    LockKeys locks;
    locks.numLock = state[VK_NUMLOCK] == 1;
    locks.capsLock = state[VK_CAPITAL] == 1;
    return locks;
}

} // namespace platform
