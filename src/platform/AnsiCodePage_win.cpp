#include "platform/AnsiCodePage.h"

#include <windows.h>

#include <string>

namespace platform {

const char* ansiCodePageName()
{
    static const std::string name = "windows-" + std::to_string(GetACP());
    return name.c_str();
}

const char* lineEnd()
{
    return "\r\n";
}

} // namespace platform
