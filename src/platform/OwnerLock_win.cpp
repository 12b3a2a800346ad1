#include "platform/OwnerLock.h"

#include <windows.h>

namespace platform {

namespace {

LPCWSTR wide(const QString& path)
{
    return reinterpret_cast<LPCWSTR>(path.utf16());
}

} // namespace

// No sharing at all: another process can neither open nor delete the file while it is held.
OwnerLock::OwnerLock(const QString& path)
{
    const HANDLE handle = CreateFileW(wide(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        m_handle = reinterpret_cast<long long>(handle);
}

OwnerLock::~OwnerLock()
{
    release();
}

void OwnerLock::release()
{
    if (m_handle != invalid)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = invalid;
}

// Qt opens files without FILE_SHARE_DELETE: the open handle alone keeps others from deleting.
void holdOpenFile(int)
{
}

bool removeIfUnowned(const QString& path)
{
    if (DeleteFileW(wide(path)))
        return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace platform
