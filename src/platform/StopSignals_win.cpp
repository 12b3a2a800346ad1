#include "platform/StopSignals.h"

#include <windows.h>

namespace platform {

namespace {

volatile LONG g_stopSignalled = 0;

// The handler runs on a thread of its own: WriteFile on the standard error handle is safe.
void tellHeard()
{
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(err, "\r\n", 2, &written, nullptr);
    WriteFile(err, stopHeardText, DWORD(sizeof(stopHeardText) - 1), &written, nullptr);
    WriteFile(err, "\r\n", 2, &written, nullptr);
}

BOOL WINAPI noteStop(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The second one goes on to the default handler, which ends the process.
        if (InterlockedExchange(&g_stopSignalled, 1) != 0)
            return FALSE;
        tellHeard();
        return TRUE;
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
