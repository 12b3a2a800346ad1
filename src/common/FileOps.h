#pragma once

#include <QString>

class OperationView;

// The file steps of an operation: each does what its paths:: namesake does and, when that
// fails, gives the view a failure naming the path and the system's reason, for the run
// journal. The StatusLog is left as it is, but for a file that could not be deleted (another
// program holds it, say): that gets a line of its own, so no step after it reads as if the
// file were gone. Each returns whether it succeeded.
namespace fileops {

bool makeFolder(const QString& folder, OperationView& view);
bool move(const QString& from, const QString& to, OperationView& view);
// A read-only file is deleted too.
bool remove(const QString& path, OperationView& view);

} // namespace fileops
