#pragma once

#include <QString>

class OperationView;

// The file steps of an operation: each does what its paths:: namesake does and, when that
// fails, gives the view a failure naming the path and the system's reason, for the run
// journal. The StatusLog is left as it is. Each returns whether it succeeded.
namespace fileops {

bool makeFolder(const QString& folder, OperationView& view);
bool move(const QString& from, const QString& to, OperationView& view);
bool remove(const QString& path, OperationView& view);

} // namespace fileops
