#pragma once

#include <QString>

// Deletes everything inside folder, recursively, hidden and system entries included; the
// folder itself stays. What cannot be deleted stays silently; a missing folder is no error.
void PurgeFolder(const QString& folder);
