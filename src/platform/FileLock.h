#pragma once

#include <QString>
#include <cstdint>

namespace platform {

// An exclusive lock on a file through the system's own file locking (flock here, LockFileEx
// on Windows): it ends when the holder closes it or exits, killed included, so a crashed run
// never leaves it held. The file is opened, made when missing; its contents are not touched.
class FileLock
{
public:
    enum class State
    {
        Held,
        Busy,  // another process (or another lock of this one) holds it
        Failed // the file could not be opened or locked; why() says so
    };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // wait: block until the holder lets go; otherwise Busy at once.
    State lock(const QString& path, bool wait);
    void unlock();
    bool held() const { return m_handle != kNone; }
    const QString& why() const { return m_why; }

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t m_handle = kNone;
    QString m_why;
};

} // namespace platform
