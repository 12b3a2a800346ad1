/*
 * Gives the entry's wide-character name as libarchive holds it, with null turned into an empty
 * string.
 */
#include "platform/ArchiveEntryName.h"

#include <archive_entry.h>

namespace platform {

QString archiveEntryName(archive_entry* entry)
{
    const wchar_t* wide = archive_entry_pathname_w(entry);
    return wide ? QString::fromWCharArray(wide) : QString();
}

} // namespace platform
