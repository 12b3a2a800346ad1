#pragma once

#include <QString>

namespace odbc {
class Connection;
}

namespace dbupdate {

// The batches of one script already in effect, kept in the database beside them
// (CentralVELORProgresso), so that a run that ended inside the script, killed or stopped,
// is continued after its last committed batch and no batch takes effect twice.
class ScriptProgress
{
public:
    ScriptProgress(odbc::Connection& link, QString entry);

    // Batches an earlier run committed; 0 for a script never begun. Makes the table the
    // first time. Call outside a transaction.
    int committed();
    // The first `batches` are in effect: inside the batch's own transaction where there is one.
    void record(int batches);
    // Records the script in the register and forgets its progress, as one unit.
    void finish(const QString& key);

private:
    odbc::Connection& m_link;
    QString m_entry;
    bool m_hasRow = false;
};

} // namespace dbupdate
