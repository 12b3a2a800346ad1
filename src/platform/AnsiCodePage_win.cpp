#include "platform/AnsiCodePage.h"

namespace platform {

// Qt's name for the system code page (GetACP): a name like "windows-1252" needs a Qt built
// with ICU, and without one the codec would silently fall back to Latin-1.
const char* ansiCodePageName()
{
    return "Locale";
}

const char* lineEnd()
{
    return "\r\n";
}

} // namespace platform
