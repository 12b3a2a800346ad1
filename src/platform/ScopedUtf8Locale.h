#pragma once

namespace platform {

// Makes the C library's character type UTF-8 on the calling thread while it lives, whatever
// the process locale (LANG unset, C, a Latin-1 locale): libarchive converts entry names
// through it. Other threads keep theirs.
class ScopedUtf8Locale
{
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    void* m_previous = nullptr;
    void* m_own = nullptr;
};

} // namespace platform
