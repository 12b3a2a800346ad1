#pragma once

#include <QString>

namespace platform {

// What a running process is working on in a folder (a part file, a staging folder) carries a
// lock the system drops when the process ends, however it ends; another process removes it
// only when nobody holds it.
class OwnerLock
{
public:
    // Opens or creates the lock file at path and takes it without waiting.
    explicit OwnerLock(const QString& path);
    ~OwnerLock();
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;

    // False when another process holds it (or the file could not be made).
    bool held() const { return m_handle != invalid; }
    // Lets it go; on Windows a held lock file cannot be deleted.
    void release();

private:
    static constexpr long long invalid = -1;
    long long m_handle = invalid;
};

// Marks a file this process has open for writing (a QFile handle) as owned until it is closed.
void holdOpenFile(int handle);

// Removes the file unless a running process holds it (holdOpenFile, or on Windows any open
// handle that does not share deletion). True when it is gone.
bool removeIfUnowned(const QString& path);

} // namespace platform
