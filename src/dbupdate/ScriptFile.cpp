/*
 * Cuts the key and the date out of a script entry by fixed character positions, and splits a
 * file's decoded text into lines that can be searched for a NUL.
 */
#include "dbupdate/ScriptFile.h"

#include "common/InputFile.h"
#include "common/OperationError.h"
#include "common/TextCodec.h"

namespace dbupdate {

QString scriptKey(const QString& entry)
{
    return entry.mid(23, 10);
}

QString scriptDate(const QString& entry)
{
    // With "2020/03/15" from position 23 on, the pieces "15", "03" and "2020" give "15/03/2020".
    return entry.mid(31, 2) + QLatin1Char('/') + entry.mid(28, 2) + QLatin1Char('/') +
           entry.mid(23, 4);
}

QStringList readTextLines(const QString& path)
{
    QString why;
    const std::optional<QByteArray> bytes = inputfile::read(path, inputfile::kListLimit, &why);
    if (!bytes)
        throw OperationError(
            QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(path, why));
    const QString text = textcodec::decode(*bytes);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // CR LF counts as one break; without this skip its LF would add an empty line.
        // "a\r\n\r\nb" gives "a", "" and "b".
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

std::optional<qsizetype> lineWithNul(const QStringList& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QChar(0)))
            return i;
    return std::nullopt;
}

} // namespace dbupdate
