/*
 * Gives the calling thread its own C locale with a UTF-8 character type, and puts back the former
 * type and mode on destruction.
 */
#include "platform/ScopedUtf8Locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace platform {

namespace {

struct Previous
{
    int perThread;
    char* ctype; // owned copy of the thread's LC_CTYPE name
};

} // namespace

ScopedUtf8Locale::ScopedUtf8Locale()
{
    auto* previous = new Previous{_configthreadlocale(_ENABLE_PER_THREAD_LOCALE), nullptr};
    // Copied because a later setlocale call may overwrite the returned string.
    if (const char* name = std::setlocale(LC_CTYPE, nullptr))
        previous->ctype = _strdup(name);
    std::setlocale(LC_CTYPE, ".UTF-8");
    m_previous = previous;
}

ScopedUtf8Locale::~ScopedUtf8Locale()
{
    auto* previous = static_cast<Previous*>(m_previous);
    // Restored while the locale is still per-thread, so that other threads are not affected.
    if (previous->ctype)
        std::setlocale(LC_CTYPE, previous->ctype);
    std::free(previous->ctype);
    _configthreadlocale(previous->perThread);
    delete previous;
}

} // namespace platform
