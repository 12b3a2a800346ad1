#include "platform/ShellStart.h"

#include <QDir>

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

namespace platform {

namespace {

class ShellProcess : public StartedProcess
{
public:
    explicit ShellProcess(HANDLE process) : m_process(process) {}
    ~ShellProcess() override
    {
        if (m_process)
            CloseHandle(m_process);
    }
    ShellProcess(const ShellProcess&) = delete;
    ShellProcess& operator=(const ShellProcess&) = delete;

    bool hasEnded() override
    {
        // The shell may hand the file to a running program and give no process at all.
        return m_process && WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0;
    }

private:
    HANDLE m_process;
};

} // namespace

bool SystemShellStarter::canStart() const
{
    return true;
}

std::unique_ptr<StartedProcess> SystemShellStarter::start(const QString& file)
{
    // The shell may hand the verb to an extension, which needs COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring path = QDir::toNativeSeparators(file).toStdWString();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = nullptr;
    info.lpVerb = L"Open";
    info.lpFile = path.c_str();
    info.lpParameters = L"";
    info.lpDirectory = nullptr; // the process's current folder
    info.nShow = SW_HIDE;
    const BOOL started = ShellExecuteExW(&info);
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!started)
        return nullptr;
    return std::make_unique<ShellProcess>(info.hProcess);
}

} // namespace platform
