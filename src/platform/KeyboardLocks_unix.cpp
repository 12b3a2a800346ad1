/*
 * Reads the lock state from the X server over a connection of its own, opened and closed within
 * each call. A lock is reported when its keyboard indicator is lit and its key is up at that
 * moment.
 */
#include "platform/KeyboardLocks.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace platform {

namespace {

bool keyHeld(Display* display, KeySym key)
{
    const KeyCode code = XKeysymToKeycode(display, key);
    if (code == 0)
        return false;
    // The server answers with one bit per keycode, eight to a byte: keycode 77 is bit 5 of byte 9.
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return (keys[code / 8] & (1 << (code % 8))) != 0;
}

bool indicatorOn(Display* display, const char* name)
{
    // True asks for an existing atom without creating one; None means no indicator can bear that
    // name.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return false;
    Bool on = False;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return false;
    return on != False;
}

} // namespace

LockKeys lockKeys(const QString& windowSystem)
{
    if (windowSystem != QLatin1String("xcb"))
        return {};
    int event = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int reason = 0;
    Display* display = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
    if (!display)
        return {};
    LockKeys locks;
    locks.numLock = indicatorOn(display, "Num Lock") && !keyHeld(display, XK_Num_Lock);
    locks.capsLock = indicatorOn(display, "Caps Lock") && !keyHeld(display, XK_Caps_Lock);
    XCloseDisplay(display);
    return locks;
}

} // namespace platform
