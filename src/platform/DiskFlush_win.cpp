#include "platform/DiskFlush.h"

#include <io.h>
#include <windows.h>

namespace platform {

void flushFile(int handle)
{
    if (handle < 0)
        return;
    const intptr_t os = _get_osfhandle(handle);
    if (os != -1)
        FlushFileBuffers(reinterpret_cast<HANDLE>(os));
}

// NTFS journals its names; the files were flushed one by one.
void flushFileSystem(const QString&)
{
}

} // namespace platform
