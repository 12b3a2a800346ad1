#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// What the run journal keeps of the scheduler's runs (centralvelor-cli agendada), and the
// last one read back, for the window to say at start how the night went.
namespace scheduledrun {

// After the operation's name in its record's first line.
inline const QString kMark = QStringLiteral(" (agendada)");

// The header line that ties a record to its scheduled run: the run's start and the
// operation's place in it.
QString partField(const QString& runStarted, int index, int count);

struct Part
{
    int index = 0;
    QString operation; // the toolbar's name, without the mark
    int result = -1;   // the record's Resultado; -1 when it has none
};

struct Summary
{
    QDateTime started;
    int count = 0;           // the operations the run had
    std::vector<Part> parts; // those the journal holds, in their order
};

// The last scheduled run recorded for mainFolder (in its Logs, or the user's own journal
// folder where records go when the main folder is missing). Reads at most the last 16 MB of
// a month's file.
std::optional<Summary> last(const QString& mainFolder);

// One line for the window's status bar: when it ran and how it ended.
QString statusText(const Summary& summary);
// How one operation ended, as a record's Resultado says it.
QString resultText(int result);

} // namespace scheduledrun
