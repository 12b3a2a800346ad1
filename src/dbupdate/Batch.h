#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// How an update script is cut into batches and how its lines are named in the StatusLog.
namespace dbupdate {

struct Batch
{
    QStringList lines;

    // Its first line begins with "-- Regra" (exact case, nothing before it).
    bool isRule() const;
    // Nothing but blanks and line breaks: there is no statement to hand to the driver.
    bool isBlank() const;
    // The lines joined as one command.
    QString command() const;
    bool operator==(const Batch&) const = default;
};

// A line that, upper-cased, is exactly "GO".
bool isSeparator(const QString& line);

// Batches from the first line on: each runs up to the next separator, which belongs to none.
// Two separators in a row give a batch without lines.
std::vector<Batch> splitBatches(const QStringList& lines);

// Lines whose first two characters, upper-cased, form a piece of "GO": the current bar
// counts them (its Max is this count minus 1).
int goLineCount(const QStringList& lines);

// The first three characters, upper-cased, form a piece of "DRO/ALT/CRE/INS".
bool isDefinitionLine(const QString& line);
// The first six characters, upper-cased, form a piece of "UPDATE".
bool isUpdateLine(const QString& line);

// Index of the statement label: the first definition or update line of the batch.
std::optional<qsizetype> statementLabel(const Batch& batch);

enum class LabelForm
{
    Online, // an update line is cut after its table name
    Offline // an update line is followed by the next line of the batch
};

// A label or failure text as the log and the journal show it: a few hundred characters, then
// how many more there were ("… (+58.993.120 caracteres)"), so that one huge generated
// statement does not flood the window, the terminal or the journal.
QString shortLabel(const QString& text);

// The StatusLog line for a batch's statement label.
QString labelLine(const Batch& batch, qsizetype label, LabelForm form);

// "Falha #" + at least three digits + ": " + what identifies the batch: its statement
// label (an update line with the next line of the batch), or its first non-blank line.
QString failureLine(int number, const Batch& batch);
// The same line for a failure that is no batch's: what failed, as given.
QString failureLine(int number, const QString& what);

} // namespace dbupdate
