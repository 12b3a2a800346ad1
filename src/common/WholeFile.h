#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

// A file written whole or not at all. The bytes go to a new file beside the target; every
// write, the flush to the disk and the close are checked, and only then does the new file
// take the target's name, in one rename. Whatever fails (a full disk, a write or close error
// of a network share, a folder that takes no new file), the target keeps its old content
// whole and why() says what happened, in Portuguese, naming the file. A link in the
// target's place is replaced by the file, never written through, unless followLink() asks
// for that.
//
//   WholeFile file(path);
//   if (!file.write(bytes) || !file.putInPlace()) report(file.why());
//
// write() and putInPlace() are apart so that files that belong together (a manifest and its
// signature) are all written before any of them replaces its old one.
class WholeFile
{
public:
    explicit WholeFile(QString target);
    ~WholeFile(); // a new file not put in place is removed
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // The mode of a new target (the umask applies); an existing one keeps its own.
    void setNewFileMode(QFileDevice::Permissions mode) { m_newMode = mode; }
    // Refuse to replace an existing target (a key is never overwritten).
    void setKeepExisting(bool keep) { m_keepExisting = keep; }
    // Write through a link in the target's place: the file it leads to gets the new content
    // (a settings file someone linked elsewhere stays linked).
    void followLink();

    // Writes the new file beside the target, on the disk and closed.
    bool write(const QByteArray& bytes);
    // The new file takes the target's name.
    bool putInPlace();

    const QString& target() const { return m_target; }
    // Why the last step failed, naming the file: "Não foi possível gravar o arquivo "...":
    // disco cheio".
    const QString& why() const { return m_why; }
    // The reason alone ("disco cheio", "permissão negada", ...).
    const QString& reason() const { return m_reason; }
    bool diskFull() const { return m_diskFull; }

    // write() and putInPlace() in one; false with *why set when either fails.
    static bool save(const QString& target, const QByteArray& bytes, QString* why = nullptr);

private:
    bool fail(const QString& reason);
    bool failWith(int systemCode);
    bool failWith(const QFile& file);

    QString m_shown;  // the target as given, for messages
    QString m_target; // where the bytes go
    QFile m_new;
    bool m_written = false;
    bool m_placed = false;
    bool m_keepExisting = false;
    std::optional<QFileDevice::Permissions> m_newMode;
    QString m_why;
    QString m_reason;
    bool m_diskFull = false;
};
