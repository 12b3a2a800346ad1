#pragma once

namespace platform {

bool stderrIsTerminal();

// Makes the C library's character type UTF-8 when the environment's is not, so that
// libarchive can convert entry names.
void ensureUtf8Locale();

} // namespace platform
