#include "platform/Terminal.h"

#include <clocale>
#include <cstdio>
#include <io.h>

namespace platform {

bool stderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

void ensureUtf8Locale()
{
    std::setlocale(LC_CTYPE, ".UTF-8");
}

} // namespace platform
