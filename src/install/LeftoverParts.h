#pragma once

#include <QStringList>

class OperationView;

namespace install {

// Removes the part files that downloads to these targets left when their run was killed,
// unless a running process still writes them; each removal goes to the run journal. Each
// folder is read once, however many targets it holds.
void removeLeftoverParts(const QStringList& targets, OperationView& view);

} // namespace install
