#pragma once

#include <QProcessEnvironment>
#include <QString>

// A disk that fails on demand for a program the test starts (support/failing_disk, preloaded):
// one call on files whose path holds pathPart fails as fault says ("write=ENOSPC",
// "close=EIO", "fdatasync=EDQUOT", "syncfs=EIO"); slowRenames gives each rename of such a
// path that many milliseconds more. Linux only: available() is false elsewhere, for the test
// to skip.
namespace faultydisk {

bool available();
// The environment with the faults preloaded.
QProcessEnvironment with(QProcessEnvironment environment, const QString& pathPart,
                         const QString& fault, int slowRenames = 0);

} // namespace faultydisk
