#pragma once

#include "platform/FileLock.h"

#include <QString>

// One operation at a time per main folder, for the window and the CLI alike, across processes
// and users: a lock on a file in the main folder, and, since an operation may run before the
// main folder exists (and must not make it), one on a file named after the folder's path in
// the machine's lock folder. Both are held until the operation ends; a killed process lets
// them go.
class OperationLock
{
public:
    // False when another operation holds the main folder. A lock file that cannot be made
    // (a read-only folder) does not hold the operation up: it will meet the same folder.
    bool take(const QString& mainFolder);

    static QString busyText();
    // The lock file kept in an existing main folder.
    static QString fileIn(const QString& mainFolder);

private:
    platform::FileLock m_machine;
    platform::FileLock m_folder;
};
