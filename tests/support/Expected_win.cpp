/*
 * Gives the Windows values.
 */
#include "support/Expected.h"

#include <windows.h>

namespace expected {

const char* const lineEnd = "\r\n";
const bool executeBits = false;
const bool windows = true;
const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
// Has to stay below wine, as these are initialised in order.
const bool wineSchannel = wine;

} // namespace expected
