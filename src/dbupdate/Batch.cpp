/*
 * Cuts a script's lines into batches at its separator lines and builds the short texts that name a
 * batch. Splitting comes first; each batch can then be asked for its joined command text, or for
 * the line that best describes it. That label line is the first one that reads as a definition or
 * an UPDATE, and both the label and the failure texts are cut to a bounded length by the same
 * helper. Nothing is kept between calls.
 */
#include "dbupdate/Batch.h"

#include <algorithm>

namespace dbupdate {

namespace {

// The first n characters of the upper-cased line occur in text (an empty piece never does).
bool firstCharactersArePieceOf(const QString& line, qsizetype n, QLatin1String text)
{
    // The line is not trimmed, so an indented keyword does not match: " DROP" gives " DR".
    const QString piece = line.toUpper().left(n);
    return !piece.isEmpty() && QString(text).contains(piece);
}

// The next line of the batch, trimmed, after a space; nothing when the label ends it.
QString withNextLine(const Batch& batch, qsizetype label)
{
    const QString& line = batch.lines[label];
    if (label + 1 >= batch.lines.size())
        return line;
    return line + QLatin1Char(' ') + batch.lines[label + 1].trimmed();
}

// 58993120 as "58.993.120", whatever the locale.
QString groupedNumber(qsizetype number)
{
    // Dots go in from the right, so the positions still to come do not shift: 58993120, then
    // 58993.120, then 58.993.120.
    QString digits = QString::number(number);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return digits;
}

QString labelLineWhole(const Batch& batch, qsizetype label, LabelForm form)
{
    const QString& line = batch.lines[label];
    if (isDefinitionLine(line))
        return line;
    // Six characters are the bare keyword, so the table name is looked for on the next line.
    if (form == LabelForm::Offline || line.trimmed().size() == 6)
        return withNextLine(batch, label);
    // The keyword and the table name: up to the first space found from character 8 on.
    const qsizetype p = line.mid(7, 50).indexOf(QLatin1Char(' ')) + 1;
    // "UPDATE Clientes SET" gives p = 9 and keeps 15 characters, "UPDATE Clientes".
    return line.left(p + 6);
}

} // namespace

QString shortLabel(const QString& text)
{
    constexpr qsizetype kept = 400;
    // 440 characters pass whole; 441 become 400 and a note of 41 more.
    if (text.size() <= kept + 40) // a cut must save more than its own note
        return text;
    return text.left(kept) +
           QStringLiteral("… (+%1 caracteres)").arg(groupedNumber(text.size() - kept));
}

bool Batch::isRule() const
{
    return !lines.isEmpty() && lines.first().startsWith(QLatin1String("-- Regra"));
}

bool Batch::isBlank() const
{
    // A batch without lines counts as blank too.
    return std::all_of(lines.begin(), lines.end(),
                       [](const QString& line) { return line.trimmed().isEmpty(); });
}

QString Batch::command() const
{
    return lines.join(QLatin1String("\r\n"));
}

bool isSeparator(const QString& line)
{
    // The whole line must match, in either case; "GO" with spaces around it stays in the batch as
    // text.
    return line.toUpper() == QLatin1String("GO");
}

std::vector<Batch> splitBatches(const QStringList& lines)
{
    std::vector<Batch> batches;
    qsizetype at = 0;
    while (at < lines.size()) {
        Batch batch;
        while (at < lines.size() && !isSeparator(lines[at]))
            batch.lines << lines[at++];
        // A separator at the very end adds no empty batch, but two in a row leave one between
        // them.
        ++at; // the separator, or past the end
        batches.push_back(std::move(batch));
    }
    return batches;
}

int goLineCount(const QStringList& lines)
{
    int count = 0;
    for (const QString& line : lines)
        if (firstCharactersArePieceOf(line, 2, QLatin1String("GO")))
            ++count;
    return count;
}

bool isDefinitionLine(const QString& line)
{
    return firstCharactersArePieceOf(line, 3, QLatin1String("DRO/ALT/CRE/INS"));
}

bool isUpdateLine(const QString& line)
{
    return firstCharactersArePieceOf(line, 6, QLatin1String("UPDATE"));
}

std::optional<qsizetype> statementLabel(const Batch& batch)
{
    for (qsizetype i = 0; i < batch.lines.size(); ++i)
        if (isDefinitionLine(batch.lines[i]) || isUpdateLine(batch.lines[i]))
            return i;
    return std::nullopt;
}

QString labelLine(const Batch& batch, qsizetype label, LabelForm form)
{
    return shortLabel(labelLineWhole(batch, label, form));
}

QString failureLine(int number, const Batch& batch)
{
    QString what;
    if (const std::optional<qsizetype> label = statementLabel(batch)) {
        what = isDefinitionLine(batch.lines[*label]) ? batch.lines[*label]
                                                     : withNextLine(batch, *label);
    } else {
        for (const QString& line : batch.lines) {
            if (!line.trimmed().isEmpty()) {
                what = line.trimmed();
                break;
            }
        }
    }
    return failureLine(number, what);
}

QString failureLine(int number, const QString& what)
{
    // Number 7 gives "Falha #007: ". The text is joined on after arg(), so a "%1" inside it stays
    // as it is.
    return QStringLiteral("Falha #%1: ").arg(number, 3, 10, QLatin1Char('0')) + shortLabel(what);
}

} // namespace dbupdate
