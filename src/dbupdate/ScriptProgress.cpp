/*
 * Keeps a script's count of committed batches in a database row keyed by the script's entry.
 * committed() comes first, since it creates a missing table and learns whether the row exists;
 * record() then inserts or updates by that flag, and finish() swaps the row for the register's
 * record.
 */
#include "dbupdate/ScriptProgress.h"

#include "config/Odbc.h"
#include "dbupdate/Register.h"

namespace dbupdate {

namespace {
const QString table = QStringLiteral("CentralVELORProgresso");
} // namespace

ScriptProgress::ScriptProgress(odbc::Connection& link, QString entry)
    : m_link(link), m_entry(std::move(entry))
{
}

int ScriptProgress::committed()
{
    std::optional<QString> value;
    try {
        value = m_link.firstValue(
            QStringLiteral("SELECT Lotes FROM %1 WHERE Script = ?").arg(table), {m_entry});
    } catch (const odbc::Error&) {
        // No table yet: this database never had a script interrupted by this program.
        m_link.execute(
            QStringLiteral("CREATE TABLE %1 (Script VARCHAR(255) NOT NULL, Lotes INT NOT NULL)")
                .arg(table));
        // m_hasRow is still false here, so the first record() inserts.
        return 0;
    }
    m_hasRow = value.has_value();
    return value ? value->trimmed().toInt() : 0;
}

void ScriptProgress::record(int batches)
{
    const QString count = QString::number(batches);
    if (m_hasRow)
        m_link.execute(
            QStringLiteral("UPDATE %1 SET Lotes = %2 WHERE Script = ?").arg(table, count),
            {m_entry});
    else
        m_link.execute(
            QStringLiteral("INSERT INTO %1 (Script, Lotes) VALUES (?, %2)").arg(table, count),
            {m_entry});
    m_hasRow = true;
}

void ScriptProgress::finish(const QString& key)
{
    // One transaction, so a failure cannot leave the script registered with its progress row still
    // there, or the reverse.
    m_link.begin();
    try {
        rede::recordScriptApplied(m_link, key);
        if (m_hasRow)
            m_link.execute(QStringLiteral("DELETE FROM %1 WHERE Script = ?").arg(table), {m_entry});
        m_link.commit();
    } catch (...) {
        m_link.rollback();
        throw;
    }
    // Cleared only after the commit: after a rollback the row still exists.
    m_hasRow = false;
}

} // namespace dbupdate
