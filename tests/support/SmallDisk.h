#pragma once

#include <QString>

// A small file system of its own (tmpfs) mounted on an empty folder of the test, so that a
// test can fill a disk for real. The build machine mounts it, so that a Windows program under
// Wine meets it too (as ERROR_DISK_FULL). Mounting needs root with mount rights: when it
// cannot, mounted() is false and reason() says why, for the test to skip with.
//
//   TempDir work;
//   SmallDisk disk(work.file("disk"), 64);      // 64 KiB
//   if (!disk.mounted()) GTEST_SKIP() << disk.reason().toStdString();
class SmallDisk
{
public:
    SmallDisk(const QString& folder, int kib);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Fills what is left with a file of its own ("cheio"), so that the next byte written to
    // any file fails with a full disk; false when the disk would not fill.
    bool fill();
    const QString& reason() const { return m_reason; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_reason;
};
