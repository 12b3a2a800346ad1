#pragma once

#include "dbupdate/Batch.h"

#include <QString>
#include <QStringList>

namespace dbupdate {

// The failures of one update operation, numbered across all its scripts. The list keeps
// its header and the first 999 failure lines; later failures are still counted.
class FailureList
{
public:
    static constexpr int capacity = 999;
    static const QString header;

    // The failure line for the next number, stored while there is room.
    QString add(const Batch& batch);
    // The same for a failure that is no batch's (a refused script).
    QString add(const QString& what);
    int count() const { return m_count; }
    // The closing lines of the report: the header, the stored lines, a line saying how
    // many more there were (if any) and an empty line.
    QStringList reportLines() const;

private:
    QString store(const QString& line);

    int m_count = 0;
    QStringList m_lines;
};

} // namespace dbupdate
