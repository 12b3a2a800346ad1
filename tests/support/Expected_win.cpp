#include "support/Expected.h"

#include <windows.h>

namespace expected {

const char* const lineEnd = "\r\n";
const bool executeBits = false;
const bool windows = true;
const bool wineSchannel =
    GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;

} // namespace expected
