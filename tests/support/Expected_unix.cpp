/*
 * Gives the Unix values: LF, execute bits and no Wine.
 */
#include "support/Expected.h"

namespace expected {

const char* const lineEnd = "\n";
const bool executeBits = true;
const bool windows = false;
const bool wineSchannel = false;

const bool wine = false;

} // namespace expected
