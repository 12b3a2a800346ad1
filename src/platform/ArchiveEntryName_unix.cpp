/*
 * Gives the entry's UTF-8 name as libarchive holds it, with null turned into an empty string.
 */
#include "platform/ArchiveEntryName.h"

#include <archive_entry.h>

namespace platform {

QString archiveEntryName(archive_entry* entry)
{
    const char* utf8 = archive_entry_pathname_utf8(entry);
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

} // namespace platform
