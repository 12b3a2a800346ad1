/*
 * Checks that the reported Num Lock and Caps Lock states match the real ones. An Xvfb server is
 * started for the test, its locks are switched over one connection, and read() then asks the
 * platform code, which gets the window system's name and no display. DISPLAY therefore has to name
 * the private server before the first "xcb" read.
 */
#include "platform/KeyboardLocks.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// A private X server, so the test toggles locks nobody else sees.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        // The process id spreads the starting number over 90 to 139, so parallel runs seldom
        // collide: id 1234 gives 90 + 34 = 124. The first number with neither socket nor lock file
        // is the one tried. If the server fails there, m_display stays null.
        for (int number = 90 + QCoreApplication::applicationPid() % 50; number < 190; ++number) {
            if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)) ||
                QFile::exists(QString("/tmp/.X%1-lock").arg(number)))
                continue;
            m_name = QString(":%1").arg(number);
            m_server.start("Xvfb", {m_name, "-nolisten", "tcp", "-screen", "0", "320x200x24"});
            if (!m_server.waitForStarted(5000))
                return;
            for (int i = 0; i < 100 && !m_display; ++i) {
                QThread::msleep(50);
                m_display = XOpenDisplay(m_name.toLatin1().constData());
            }
            return;
        }
    }
    ~VirtualDisplay()
    {
        // The connection closes before the server ends, because Xlib's default handler for a lost
        // connection exits the whole process.
        if (m_display)
            XCloseDisplay(m_display);
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    Display* display() const { return m_display; }
    const QString& name() const { return m_name; }

    void lock(unsigned int mask, bool on)
    {
        // Bits outside mask keep their state, so one lock changes without disturbing the other.
        // XSync waits until the server has handled the request, so a later query sees it.
        XkbLockModifiers(m_display, XkbUseCoreKbd, mask, on ? mask : 0);
        XSync(m_display, False);
    }

private:
    QProcess m_server;
    QString m_name;
    Display* m_display = nullptr;
};

struct Locks
{
    bool num;
    bool caps;
    bool operator==(const Locks&) const = default;
};

Locks read(const QString& windowSystem)
{
    const platform::LockKeys keys = platform::lockKeys(windowSystem);
    return {keys.numLock, keys.capsLock};
}

} // namespace

TEST(KeyboardLocks, OffWhereThePlatformCannotTell)
{
    EXPECT_TRUE((read("offscreen") == Locks{false, false}));
    EXPECT_TRUE((read("minimal") == Locks{false, false}));
}

TEST(KeyboardLocks, FollowsTheXServersIndicators)
{
    VirtualDisplay x;
    ASSERT_NE(x.display(), nullptr) << "Xvfb did not start";
    qputenv("DISPLAY", x.name().toLatin1());
    // The modifier bit for Num Lock depends on the server's key map, unlike the fixed LockMask of
    // Caps Lock.
    const unsigned int numMask = XkbKeysymToModifiers(x.display(), XK_Num_Lock);
    ASSERT_NE(numMask, 0u);

    struct Step
    {
        unsigned int mask;
        bool on;
        Locks expected;
    } steps[] = {
        {0, false, {false, false}},       {LockMask, true, {false, true}},
        {numMask, true, {true, true}},    {LockMask, false, {true, false}},
        {numMask, false, {false, false}},
    };
    for (const Step& step : steps) {
        // Mask 0 leaves the locks alone and checks the fresh server's state. The later steps build
        // on each other: Num Lock goes on while Caps Lock is still on, so both are expected.
        if (step.mask)
            x.lock(step.mask, step.on);
        const Locks locks = read("xcb");
        EXPECT_EQ(locks.num, step.expected.num) << step.mask << " " << step.on;
        EXPECT_EQ(locks.caps, step.expected.caps) << step.mask << " " << step.on;
    }
    qunsetenv("DISPLAY");
}
