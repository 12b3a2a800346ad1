// The end of the Windows session closes the window as its close button does: asked whether
// the session may end (WM_QUERYENDSESSION), the program starts closing and holds the session
// only while an operation stops; told that it ends (WM_ENDSESSION), it answers only once
// closed. The messages go through the program's event dispatcher as Windows would send them.
#include "platform/StopSignals.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <windows.h>

namespace {

struct Program
{
    int argc = 1;
    char name[8] = "teste";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    Program()
    {
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
    }
};

qintptr send(UINT message, WPARAM wParam, bool* handled)
{
    MSG msg = {};
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = ENDSESSION_LOGOFF;
    qintptr result = -1;
    *handled = QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg,
                                                                       &result);
    return result;
}

} // namespace

TEST(SessionEnd, TheSessionsEndClosesTheWindowAndWaitsForIt)
{
    Program program;
    QObject window;
    int closes = 0;
    bool closed = false;
    bool busy = true; // an operation runs: closing takes a moment
    platform::closeOnStopRequests(
        &window,
        [&] {
            ++closes;
            if (!busy)
                closed = true;
        },
        [&] { return closed; });

    bool handled = false;
    EXPECT_EQ(send(WM_QUERYENDSESSION, 0, &handled), FALSE);
    EXPECT_TRUE(handled);
    EXPECT_EQ(closes, 1);

    // The operation stops a little later; the window then closes on its own.
    QTimer::singleShot(200, [&] {
        busy = false;
        closed = true;
    });
    EXPECT_EQ(send(WM_ENDSESSION, TRUE, &handled), 0);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(closed);

    // Nothing running: the session may end at once.
    closed = false;
    EXPECT_EQ(send(WM_QUERYENDSESSION, 0, &handled), TRUE);
    EXPECT_TRUE(closed);

    // Other messages are not the filter's.
    send(WM_PAINT, 0, &handled);
    EXPECT_FALSE(handled);
}
