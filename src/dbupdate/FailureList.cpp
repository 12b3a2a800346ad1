/*
 * Numbers the failures of an update and keeps their lines for the closing report; both forms of
 * add build the line with the next number, and store counts it.
 */
#include "dbupdate/FailureList.h"

#include "dbupdate/Batch.h"

namespace dbupdate {

const QString FailureList::header =
    QStringLiteral("Falhas apresentadas na Atualização do Banco de Dados:");

QString FailureList::add(const Batch& batch)
{
    return store(failureLine(m_count + 1, batch));
}

QString FailureList::add(const QString& what)
{
    return store(failureLine(m_count + 1, what));
}

QString FailureList::store(const QString& line)
{
    ++m_count;
    // With 1002 failures the last three lines are returned but not kept, and the report says 3
    // more.
    if (m_count <= capacity)
        m_lines << line;
    return line;
}

QStringList FailureList::reportLines() const
{
    QStringList lines{header};
    lines << m_lines;
    if (m_count > capacity)
        lines << QStringLiteral("... e mais %1 falha(s) não listada(s) acima.")
                     .arg(m_count - capacity);
    lines << QString();
    return lines;
}

} // namespace dbupdate
