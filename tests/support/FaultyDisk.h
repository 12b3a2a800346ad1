#pragma once

#include <QProcessEnvironment>
#include <QString>

// A disk that fails on demand for a program the test starts (support/faults): the system
// calls on files whose path holds pathPart fail as faults says ("write=ENOSPC",
// "close=EIO,fsync=EDQUOT", "open=EACCES", "syncfs=EIO", "rename=EIO"). Linux only:
// available() is false elsewhere, for the test to skip.
namespace faultydisk {

bool available();
// The environment with the faults preloaded.
QProcessEnvironment with(QProcessEnvironment environment, const QString& pathPart,
                         const QString& faults, int slowRenames = 0);

} // namespace faultydisk
