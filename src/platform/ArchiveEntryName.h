#pragma once

#include <QString>

struct archive_entry;

namespace platform {

// The entry's name as libarchive decoded it from the archive (UTF-8 when the entry is flagged
// so, else the OEM code page it was opened with), or empty when it could not be decoded. On
// Windows it is taken in its wide form, which the C runtime's locale never touches (msvcrt
// has no UTF-8 locale); elsewhere in its UTF-8 form, under ScopedUtf8Locale.
QString archiveEntryName(archive_entry* entry);

} // namespace platform
