#pragma once

#include "common/OperationView.h"
#include "common/Outcome.h"
#include "dbupdate/Batch.h"
#include "dbupdate/Database.h"
#include "dbupdate/FailureList.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct Fields;

namespace dbupdate {

// How long one applied script took, for the journal and the headless front end's summary.
struct ScriptTime
{
    QString entry;
    qint64 milliseconds = 0;
    int failedBatches = 0;
};
using ScriptTimes = std::vector<ScriptTime>;

// "1,234 s": a duration as the journal and the summary give it.
QString secondsText(qint64 milliseconds);

// Why a list entry is never fetched, copied or run, as the log and the dry run give it:
// the name would leave the Downloads folder, or Windows cannot hold it. Nothing for a good name.
std::optional<QString> nameRefusal(const QString& downloadsFolder, const QString& entry);

class DatabaseLock;
class ScriptProgress;

// UpdatePreamble's first steps, which write nothing: reads Principal.xml, connects with the
// settings' command time-out, and logs the server and database names.
void connectDatabase(const Fields& fields, OperationView& view, const Database& database);

// The steps both database updates share, in the order they call them, and what one
// update run keeps: the list's entries and the failures.
class DatabaseUpdate
{
public:
    enum class Fetch
    {
        Fetched,
        NotFetched,  // logged by the fetch itself; the run goes on
        EndOperation // the fetch has shown why; nothing of this run is applied
    };
    // Brings one script to localFile (its name in the Downloads folder).
    using FetchStep = std::function<Fetch(const QString& entry, const QString& localFile)>;

    DatabaseUpdate(const Fields& fields, OperationView& view, const Database& database);
    // Gives the database lock back on every path.
    ~DatabaseUpdate();
    DatabaseUpdate(const DatabaseUpdate&) = delete;
    DatabaseUpdate& operator=(const DatabaseUpdate&) = delete;

    // The offline source is the Downloads folder itself: its files are the source's own, so
    // nothing there is deleted, and only the scripts the first pass found missing from the
    // register are applied (the others lie there too). Call before updatePreamble.
    void runInsideDownloadsFolder() { m_insideDownloads = true; }

    QString downloadsFolder() const;
    QString listFile() const; // the list's copy in the Downloads folder

    // Reads Principal.xml, connects, logs the server and database, prepares the Downloads
    // folder, deletes an old list and logs "Efetuando Download da Lista de Paths...".
    void updatePreamble();
    void readScriptList();
    // One update at a time per database: takes its lock before the register is read, waiting
    // for another PC's update. False when it could not (the warning was shown): end the run.
    bool lockDatabase();
    // The first pass: for each entry not in the register, "Baixando... " and fetch.
    // Nothing when the fetch ended the operation or a stop was asked for.
    std::optional<int> fetchMissingScripts(OperationView::Bar bar, const FetchStep& fetch);
    // The second pass: every script present in the Downloads folder, in list order, each
    // checked against the register once more. False when a stop was asked for (between two
    // batches: the next run continues after the last one in effect).
    bool applyUpdateScripts(int fetched, LabelForm form);
    void reportUpdateResult();

    // Success, or SomethingFailed when a batch failed, a script was not fetched or an
    // entry was refused.
    Outcome outcome() const;
    // The scripts applied so far, in the order they ran.
    const ScriptTimes& times() const { return m_times; }

private:
    bool applyScriptFile(const QString& entry, const QString& localFile, LabelForm form);
    bool runBatch(const QString& entry, const Batch& batch, int number, ScriptProgress& progress);
    [[noreturn]] void ruleFailed(const QString& entry, const std::exception& error);
    void refuseScript(const QString& entry, const QString& localFile, qsizetype nulLine);
    std::optional<QString> localFile(const QString& entry) const;

    const Fields& m_fields;
    OperationView& m_view;
    Database m_database;
    QStringList m_entries;
    FailureList m_failures;
    bool m_insideDownloads = false;
    QStringList m_pending; // fetched and not yet applied, when inside the Downloads folder
    int m_notFetched = 0;
    int m_refused = 0;
    ScriptTimes m_times;
    std::unique_ptr<DatabaseLock> m_lock;
    QSet<QString> m_recordedHere; // keys this run recorded (two entries may share one)
};

} // namespace dbupdate
