#include "platform/StopSignals.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>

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

namespace platform {

namespace {

// WM_QUERYENDSESSION and WM_ENDSESSION reach every top-level window of the program; the first
// of them starts the close, the others find it under way.
class SessionEnd : public QAbstractNativeEventFilter
{
public:
    SessionEnd(QObject* context, std::function<void()> close, std::function<bool()> closed)
        : m_context(context), m_close(std::move(close)), m_closed(std::move(closed))
    {
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override
    {
        if (type != "windows_generic_MSG" || !m_context)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            m_close();
            if (m_closed()) {
                *result = TRUE;
                return true;
            }
            // An operation is finishing: Windows shows why the session waits, and the
            // user may end it all the same.
            ShutdownBlockReasonCreate(msg->hwnd, L"A Central de Atualizações está terminando "
                                                 L"a operação em andamento.");
            *result = FALSE;
            return true;
        }
        if (msg->message == WM_ENDSESSION) {
            if (msg->wParam) { // the session ends now: the process goes after this answer
                m_close();
                const QDeadlineTimer deadline(kWaitMs);
                while (!m_closed() && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            ShutdownBlockReasonDestroy(msg->hwnd);
            *result = 0;
            return true;
        }
        return false;
    }

private:
    // A stop ends any wait within a second; what cannot stop (a commit's last renames) gets
    // this long before Windows goes on.
    static constexpr int kWaitMs = 20000;

    QPointer<QObject> m_context;
    std::function<void()> m_close;
    std::function<bool()> m_closed;
};

} // namespace

void closeOnStopRequests(QObject* context, std::function<void()> close,
                         std::function<bool()> closed)
{
    auto* filter = new SessionEnd(context, std::move(close), std::move(closed));
    QCoreApplication::instance()->installNativeEventFilter(filter);
    QObject::connect(context, &QObject::destroyed, [filter] {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(filter);
        delete filter;
    });
}

} // namespace platform
