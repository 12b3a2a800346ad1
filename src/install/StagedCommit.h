#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class OperationView;

namespace install {

// Puts the files of a staging folder in place so that a kill or a power cut at any instant
// leaves every file with its old or its new bytes. Before the first rename the plan is written
// down in the staging folder and flushed to disk; each file already there keeps a hard link
// (or, without links, the file itself) in the staging folder until the run ends, and is
// replaced by one rename. A failed run undoes what it did; a killed run is finished (or, if it
// was undoing, undone) by recoverInterrupted.
class StagedCommit
{
public:
    struct Item
    {
        QString target; // full path in the destination
        QString staged; // full path in the staging folder; empty for a folder
    };

    StagedCommit(QString destination, QString stagingRoot);

    // The file that must exist at every instant (the executable): without hard links it is
    // copied aside, never moved.
    void keepPresent(const QString& path) { m_keepPresent = path; }
    // False, with the reason in *why, when a file or folder cannot be put in place; what was
    // put in place is undone. What could not be undone is in notUndone().
    bool run(const std::vector<Item>& items, QString* why);
    const QStringList& notUndone() const { return m_notUndone; }
    // Whether the staging folder must stay (it holds files that could not be put back).
    bool keepStaging() const { return !m_notUndone.isEmpty(); }
    // After a run that put them in place: the files that a running program held, whose old
    // file was renamed aside into the staging folder (Windows), to go once nobody holds it.
    const QStringList& replacedWhileOpen() const { return m_replacedWhileOpen; }

    // The staging folders below destination that no running process owns: a commit they
    // record is finished (or undone, if it was being undone), then they are removed. Says so
    // in the log and the journal. False when a record could not be finished or undone (its
    // staging folder is kept).
    static bool recoverInterrupted(const QString& destination, OperationView& view);
    // Whether destination holds a staging folder with a record that no running process owns:
    // a commit recoverInterrupted would take up. Reads one folder; at most it makes the empty
    // owner file of a staging folder that has none (its lock is how ownership is asked).
    static bool interruptedIn(const QString& destination);

    // A rename that replaces what is at `to`, a read-only file included.
    static bool replaceOnto(const QString& from, const QString& to, QString& reason);

    static const QString stagingPrefix; // ".descompactando-"
    static const QString ownerFile;     // the lock its process holds inside a staging folder

private:
    struct Step
    {
        QString target;
        QString staged;
        QString aside; // where the file it replaces waits
        // Whether a file was at target when the plan was made; unknown in a record of an
        // older version, where an undo then never deletes the file at target.
        std::optional<bool> replaces;
    };
    enum class Direction
    {
        Forward,
        Back
    };

    bool writeRecord(Direction direction, QString& reason);
    bool loadRecord(Direction& direction);
    bool place(const Step& step, QString& reason);
    bool refuseHeld(QString* why) const;
    bool finish(const Step& step, QString& reason);
    void undo(const Step& step);
    void undoAll(int placed);
    // The folders whose names the run changed, each flushed: the first that failed and why.
    std::pair<QString, int> flushPlacedFolders() const;
    void removeMadeFolders();

    QString m_destination;
    QString m_root;
    QString m_keepPresent;
    std::vector<Step> m_steps;
    QStringList m_missingFolders; // parents first: the folders the run may make
    QStringList m_notUndone;
    QStringList m_replacedWhileOpen;
};

} // namespace install
