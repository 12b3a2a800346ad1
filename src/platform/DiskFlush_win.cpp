#include "platform/DiskFlush.h"

#include <io.h>
#include <windows.h>

namespace platform {

int flushFile(int handle)
{
    if (handle < 0 || _get_osfhandle(handle) == -1)
        return 0; // nothing of ours to flush, as elsewhere
    return syncFile(handle);
}

int syncFile(int handle)
{
    if (handle < 0)
        return ERROR_INVALID_HANDLE;
    const intptr_t os = _get_osfhandle(handle);
    if (os == -1)
        return ERROR_INVALID_HANDLE;
    return FlushFileBuffers(reinterpret_cast<HANDLE>(os)) ? 0 : int(GetLastError());
}

// NTFS journals its names; the files were flushed one by one.
int flushFileSystem(const QString&)
{
    return 0;
}

int flushFolder(const QString&)
{
    return 0;
}

} // namespace platform
