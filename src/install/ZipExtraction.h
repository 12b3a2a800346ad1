#pragma once

#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

class OperationView;
struct archive_entry;

namespace platform {
class OwnerLock;
}

namespace install {

class StagingWriter;
class ZipReader;

// The extraction of an application archive in two passes, so that an archive that cannot be
// read never touches the installation:
//   stage()  checks that the archive fits on the destination's disk, then reads every entry
//            (headers, data, CRCs) into a staging folder inside the destination, asking the
//            view about damaged entries;
//   commit() moves the staged entries into place, all of them or none.
// Only files and folders below the destination are extracted: names with "..", absolute,
// drive or UNC names, names through a link leading out, links and special files are refused,
// each with a log line naming it and why. Names not flagged UTF-8 are read in the given OEM
// code page, whatever the process locale. Files keep the stored modification time and
// permissions.
class ZipExtraction
{
public:
    enum class Staged
    {
        Complete, // every entry staged, refused and skipped ones aside
        Aborted,  // the user aborted at a damaged entry, or a stop was requested
    };

    ZipExtraction(QString archive, QString destination, QString oemCodePage);
    ~ZipExtraction();
    ZipExtraction(const ZipExtraction&) = delete;
    ZipExtraction& operator=(const ZipExtraction&) = delete;

    // Throws OperationError when the archive cannot be opened or read, when its files would
    // not fit in the free space of the destination's disk, or when a staged file cannot be
    // written. The current bar follows each file's progress (0-100).
    Staged stage(OperationView& view);
    // The file that must exist at every instant of the commit (the executable).
    void keepPresent(const QString& path) { m_keepPresent = path; }
    // False, with the reason in *why, when a file or folder cannot be put in place; whatever
    // was put in place before is undone, so the destination is as it was. Killed midway, the
    // next StagedCommit::recoverInterrupted of the destination finishes it.
    bool commit(QString* why);
    // After a failed commit, what could not be undone, each with the system's reason.
    const QStringList& notUndone() const { return m_notUndone; }
    // After a commit: the files a running program held, put in place all the same (see
    // StagedCommit::replacedWhileOpen).
    const QStringList& replacedWhileOpen() const { return m_replacedWhileOpen; }

    // Entries refused or skipped: not extracted.
    int leftOut() const { return m_leftOut; }
    // Whether the staged entries replace or create the file at path.
    bool writes(const QString& path) const;
    // After stage(): the files already in the destination that the commit replaces.
    QStringList replacedFiles() const
    {
        QStringList files;
        for (const Item& item : m_items)
            if (!item.staged.isEmpty() && QFileInfo(item.target).isFile())
                files << item.target;
        return files;
    }

private:
    struct Item
    {
        QString target; // full path in the destination
        QString staged; // full path in the staging folder; empty for a folder
    };
    enum class EntryResult
    {
        Staged,
        Damaged,
        ReaderLost // the reader cannot go on after this entry's failure
    };
    // mayBeInPlace: something is at target and no earlier entry of this extraction has the
    // name, so the file already there is the installation's own and may be left as it is when
    // it is the same.
    EntryResult stageFile(ZipReader& reader, StagingWriter& writer, archive_entry* entry, int index,
                          const QString& target, bool mayBeInPlace, OperationView& view,
                          QString& error);
    bool alreadyThere(const QString& target, qint64 size, qint64 mtimeMs, int mode) const;
    static QString writtenKey(const QString& target);
    // Entries up to this size are compared with the file in their place: their bytes are held
    // until it is known whether they must be written.
    static constexpr qint64 comparedLimit = 16 * 1024 * 1024;
    void ensureStagingFolder();
    QString stagingFolderFor(const QString& target);
    void checkSpace();
    void discardStaging();
    void leaveOut(const QString& name, const QString& why, OperationView& view);
    static void noteRepeat(QHash<QString, std::pair<QString, int>>& written, const QString& target,
                           const QString& name, int number, OperationView& view);

    QString m_archive;
    QString m_destination;
    QString m_codePage;
    QString m_keepPresent;
    std::unique_ptr<QTemporaryDir> m_staging;
    std::unique_ptr<platform::OwnerLock> m_owner; // after m_staging: let go before its removal
    QHash<QString, QString> m_stagingFolders;     // destination folder -> its staging folder
    std::vector<Item> m_items;
    QStringList m_notUndone;
    QStringList m_replacedWhileOpen;
    int m_leftOut = 0;
    int m_creationMask = 0; // this process's, read when staging starts
};

} // namespace install
