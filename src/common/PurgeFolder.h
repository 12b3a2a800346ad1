#pragma once

#include <QString>

// Deletes everything inside folder, recursively, hidden and system entries included; the
// folder itself stays. Links are removed as links and never followed; a folder that is itself
// a link is replaced by an empty folder. What cannot be deleted stays silently; a missing
// folder is no error.
void PurgeFolder(const QString& folder);
