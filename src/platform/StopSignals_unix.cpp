#include "platform/StopSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

volatile sig_atomic_t g_stopSignalled = 0;

void noteStop(int)
{
    const int saved = errno;
    g_stopSignalled = 1;
    // write() is safe in a signal handler; the line starts afresh after a progress line.
    static constexpr char line[] = "\n";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line, 1);
    written = write(STDERR_FILENO, stopHeardText, sizeof(stopHeardText) - 1);
    written = write(STDERR_FILENO, line, 1);
    errno = saved;
}

// The window's requests go through a pipe: a signal handler may only write to it, and the
// event loop reads it on the window's thread.
int g_closePipe[2] = {-1, -1};

void noteClose(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_closePipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void catchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    // Slow calls carry on; the operation looks at the flag at its safe points. The handler
    // goes back to the default after the first signal.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopSignalled()
{
    return g_stopSignalled != 0;
}

} // namespace platform

namespace platform {

void closeOnStopRequests(QObject* context, std::function<void()> close,
                         std::function<bool()> closed)
{
    (void)closed; // the process ends after the window closes, on its own time
    if (g_closePipe[0] < 0 && ::pipe2(g_closePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_closePipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [close] {
        char bytes[16];
        while (::read(g_closePipe[0], bytes, sizeof bytes) > 0) {
        }
        close();
    });
    struct sigaction action = {};
    action.sa_handler = noteClose;
    sigemptyset(&action.sa_mask);
    // The first request closes the window; the handler then goes back to the default, so a
    // second one ends a program that does not close.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace platform
