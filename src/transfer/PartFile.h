#pragma once

#include <QFile>
#include <QString>

namespace transfer {

// The file a download is written to beside its target, so that the target is touched only by
// the rename of a complete file. Created new, it gets the mode any new file gets (the umask
// applies); it is removed unless it was put in place. While open it is owned by this process:
// another one removes a part file only when the process that wrote it is gone.
class PartFile
{
public:
    explicit PartFile(const QString& target);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the file under a new name; false when the target's folder takes no new file.
    bool open();
    bool isOpen() const { return m_file.isOpen(); }
    // Its name while open, for reading back what was written (the writes are unbuffered).
    QString path() const { return m_file.fileName(); }
    // Every byte of a transfer passes here, in order.
    bool write(const char* data, qint64 size);
    // The bytes written so far (an attempt that continues a download appends to them).
    qint64 size() const { return m_file.isOpen() ? m_file.pos() : 0; }
    // Empties the file for a transfer that starts again from the first byte.
    bool restart();
    // Closes the file and renames it onto the target, replacing what is there.
    bool putInPlace();
    // The system's reason for the last failure, in Portuguese.
    QString errorText() const { return m_errorText; }
    // Whether the last failure was a full disk.
    bool diskFull() const { return m_diskFull; }

    // Whether fileName is the name of a part file of targetName (the target's name, a dot and
    // six letters or digits).
    static bool isPartOf(const QString& fileName, const QString& targetName);
    // A new name of that form for target.
    static QString partNameOf(const QString& target);

private:
    QString m_target;
    QFile m_file;
    bool m_placed = false;
    QString m_errorText;
    bool m_diskFull = false;

    void failed(); // keeps the file's error
};

} // namespace transfer
