#include "platform/StopSignals.h"

#include <windows.h>

namespace platform {

namespace {

volatile LONG g_stopSignalled = 0;

BOOL WINAPI noteStop(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The second one goes on to the default handler, which ends the process.
        return InterlockedExchange(&g_stopSignalled, 1) == 0 ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

} // namespace

void catchStopSignals()
{
    SetConsoleCtrlHandler(noteStop, TRUE);
}

bool stopSignalled()
{
    return InterlockedCompareExchange(&g_stopSignalled, 0, 0) != 0;
}

} // namespace platform
