#include "common/PurgeFolder.h"

#include "common/Paths.h"
#include "common/SystemErrorText.h"
#include "platform/RemoveEntry.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace {

// Removes one entry; on failure notes why. The platform's removal gives no reason: the
// standard library's, tried once more, does (and may succeed where the first try did not).
void removeOne(const QString& path, std::vector<NotDeleted>& notDeleted)
{
    if (platform::removeEntry(path))
        return;
    std::error_code error;
    if (std::filesystem::remove(std::filesystem::path(path.toStdU16String()), error) || !error)
        return;
    notDeleted.push_back({path, systemerror::text(error)});
}

using Choose = std::function<PurgeChoice(const QString&)>;

void purgeInto(const QString& folder, std::vector<NotDeleted>& notDeleted, const Choose& choose)
{
    // A folder that is itself a link goes as a link (what it leads to is not ours to empty)
    // and an empty folder of its own takes its place.
    if (platform::isLink(folder)) {
        removeOne(folder, notDeleted);
        QString why;
        if (!paths::makeFolder(folder, &why))
            notDeleted.push_back({folder, why});
        return;
    }
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const PurgeChoice choice = choose ? choose(entry.filePath()) : PurgeChoice::Delete;
        if (choice == PurgeChoice::Keep)
            continue;
        const bool realFolder = entry.isDir() && !platform::isLink(entry.filePath());
        if (choice == PurgeChoice::KeepFolder && realFolder) {
            purgeInto(entry.filePath(), notDeleted, choose);
            continue;
        }
        // A link to a folder (on Windows also a junction) is removed as a link, never followed.
        if (realFolder) {
            const size_t before = notDeleted.size();
            purgeInto(entry.filePath(), notDeleted, {});
            if (notDeleted.size() > before)
                continue; // what stayed inside keeps the folder; it was named already
        }
        removeOne(entry.filePath(), notDeleted);
    }
}

} // namespace

std::vector<NotDeleted> PurgeFolder(const QString& folder)
{
    std::vector<NotDeleted> notDeleted;
    purgeInto(folder, notDeleted, {});
    return notDeleted;
}

std::vector<NotDeleted> PurgeFolder(const QString& folder, const Choose& choose)
{
    std::vector<NotDeleted> notDeleted;
    purgeInto(folder, notDeleted, choose);
    return notDeleted;
}
