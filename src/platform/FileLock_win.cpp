/*
 * Holds a lock by keeping a file handle open with one byte of it locked. Taking a lock first drops
 * the one this object had, and m_handle is set only once LockFileEx has succeeded, so held() is
 * true just while a lock is owned. Failures close the handle and leave their text in m_why; Busy
 * leaves no text.
 */
#include "platform/FileLock.h"

#include <windows.h>

namespace platform {

namespace {

// One byte far past any data: Windows' locks are mandatory for the bytes they cover, so the
// lock stays away from what others read and write.
constexpr DWORD kOffsetHigh = 0x40000000;

QString systemText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text = size ? QString::fromWCharArray(buffer, int(size)).trimmed()
                        : QStringLiteral("erro %1").arg(code);
    // When no message was found the buffer is still null, which LocalFree accepts.
    LocalFree(buffer);
    return text;
}

} // namespace

FileLock::~FileLock()
{
    unlock();
}

FileLock::State FileLock::lock(const QString& path, bool wait)
{
    unlock();
    const auto name = reinterpret_cast<LPCWSTR>(path.utf16());
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // A user who may only read the file can still lock it, as LockFileEx needs just read or write
    // access. This second try creates nothing.
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle = CreateFileW(name, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_why = systemText(GetLastError());
        return State::Failed;
    }
    OVERLAPPED where = {};
    where.OffsetHigh = kOffsetHigh;
    // The handle is not opened for overlapped use, so without the fail-immediately flag the call
    // blocks until the lock is free.
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!LockFileEx(handle, flags, 0, 1, 0, &where)) {
        // Taken before CloseHandle, which may change the last error.
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return State::Busy;
        m_why = systemText(error);
        return State::Failed;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    return State::Held;
}

void FileLock::unlock()
{
    if (m_handle == kNone)
        return;
    CloseHandle(reinterpret_cast<HANDLE>(m_handle)); // closing the handle lets the lock go
    m_handle = kNone;
}

} // namespace platform
