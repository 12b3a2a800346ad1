#include "platform/KeyboardLocks.h"

#include <gtest/gtest.h>

#include <windows.h>

// The thread's own key state stands in for the keyboard: the X11 lock keys of the Linux test
// have no counterpart under Wine, but GetKeyboardState reads what SetKeyboardState wrote.
TEST(KeyboardLocks, ALockIsOnWhileToggledAndNotHeld)
{
    struct Case
    {
        BYTE numLock;
        BYTE capsLock;
        bool numOn;
        bool capsOn;
    } cases[] = {
        {0x00, 0x00, false, false}, {0x01, 0x00, true, false}, // toggled on
        {0x00, 0x01, false, true},  {0x81, 0x01, false, true}, // toggled but held down
        {0x80, 0x81, false, false},                            // held down, not toggled
    };
    BYTE saved[256] = {};
    ASSERT_TRUE(GetKeyboardState(saved));
    for (const Case& c : cases) {
        BYTE state[256] = {};
        state[VK_NUMLOCK] = c.numLock;
        state[VK_CAPITAL] = c.capsLock;
        ASSERT_TRUE(SetKeyboardState(state));
        const platform::LockKeys locks = platform::lockKeys(QStringLiteral("windows"));
        EXPECT_EQ(locks.numLock, c.numOn) << int(c.numLock);
        EXPECT_EQ(locks.capsLock, c.capsOn) << int(c.capsLock);
    }
    SetKeyboardState(saved);
}
