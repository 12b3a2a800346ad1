#include "support/Expected.h"

namespace expected {

const char* const lineEnd = "\r\n";
const bool executeBits = false;
const bool windows = true;

} // namespace expected
