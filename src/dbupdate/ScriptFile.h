#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The script list and the update scripts as files: their names and their lines.
namespace dbupdate {

inline const QString scriptListName = QStringLiteral("ListaPaths2020.txt");

// Characters 24 to 33 of an entry: what the register stores (shorter for a short entry).
QString scriptKey(const QString& entry);

// dd/mm/yyyy from the key's characters: 32-33, 29-30 and 24-27 of the entry.
QString scriptDate(const QString& entry);

// A text file's lines: byte-order mark or ANSI, lines end at CR LF, CR or LF, a final line
// break adds no line, nothing trimmed. Throws OperationError when it cannot be read, is no
// regular file or is larger than any real list or script.
QStringList readTextLines(const QString& path);

// The first line holding a NUL character. A driver ends the statement's text there, so the
// rest of the batch (its WHERE clause) would be silently dropped.
std::optional<qsizetype> lineWithNul(const QStringList& lines);

} // namespace dbupdate
