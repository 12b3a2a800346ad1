#pragma once

#include <QString>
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
