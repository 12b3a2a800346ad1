#include "platform/StopSignals.h"

#include <csignal>
#include <unistd.h>

namespace platform {

namespace {

volatile sig_atomic_t g_stopSignalled = 0;

void noteStop(int)
{
    g_stopSignalled = 1;
    // write() is safe in a signal handler; the line starts afresh after a progress line.
    static constexpr char line[] = "\n";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line, 1);
    written = write(STDERR_FILENO, stopHeardText, sizeof(stopHeardText) - 1);
    written = write(STDERR_FILENO, line, 1);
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
