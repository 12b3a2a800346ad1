#include "platform/AnsiCodePage.h"

namespace platform {

// The maker's files are written in Windows-1252.
const char* ansiCodePageName()
{
    return "windows-1252";
}

const char* lineEnd()
{
    return "\n";
}

} // namespace platform
