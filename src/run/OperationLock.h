#pragma once

#include "platform/FileLock.h"

#include <QString>

// One operation at a time per main folder, for the window and the CLI alike, across processes
// and users: a lock on a file in the main folder, and, since an operation may run before the
// main folder exists (and must not make it), one on a file of the machine's lock folder named
// after the main folder's real path (its nearest existing folder with links followed, and on
// Windows a mapped drive as its network path), so that every spelling of one folder, from
// any process, meets the same lock. Both are held until the operation ends; a killed process
// lets them go.
class OperationLock
{
public:
    // False when another operation holds the main folder. A lock file that cannot be made
    // (a read-only folder) does not hold the operation up: it will meet the same folder.
    bool take(const QString& mainFolder);
    // The operation made the main folder: the lock in it is taken before anything else is
    // written there, so that a run of another computer on a shared folder meets it. False
    // when such a run took it first.
    bool holdMadeFolder();

    static QString busyText();
    // The lock file kept in an existing main folder.
    static QString fileIn(const QString& mainFolder);
    // The machine's lock file for a main folder, existing or not.
    static QString machineFileFor(const QString& mainFolder);
    // What names a main folder whatever its spelling (hex digits of its real path's hash),
    // for what else the machine keeps per main folder.
    static QString keyOf(const QString& mainFolder);

private:
    QString m_mainFolder;
    platform::FileLock m_machine;
    platform::FileLock m_folder;
};
