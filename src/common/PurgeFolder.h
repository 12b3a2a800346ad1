#pragma once

#include <QString>
#include <functional>
#include <vector>

// An entry PurgeFolder could not delete, and the system's reason.
struct NotDeleted
{
    QString path;
    QString why;
};

// Deletes everything inside folder, recursively, hidden and system entries included; the
// folder itself stays. Links are removed as links and never followed; a folder that is itself
// a link is replaced by an empty folder. What cannot be deleted stays and is returned (a
// folder only when its own deletion failed, not because something inside it stayed); a
// missing folder is no error.
std::vector<NotDeleted> PurgeFolder(const QString& folder);

// What PurgeFolder does with one entry of the folder (its full path).
enum class PurgeChoice
{
    Delete,     // it goes, with everything inside it
    Keep,       // it stays as it is, with everything inside it
    KeepFolder, // a folder that stays, emptied of what the choice does not keep inside it
};
// The same, asking for each entry: what a new package brought stays, the rest goes.
std::vector<NotDeleted> PurgeFolder(const QString& folder,
                                    const std::function<PurgeChoice(const QString&)>& choose);
