/*
 * Replaces case-sensitively on a copy; an empty `from` returns the text unchanged.
 */
#include "common/TrocarTexto.h"

QString TrocarTexto(const QString& text, const QString& from, const QString& to)
{
    if (from.isEmpty())
        return text;
    QString result = text;
    return result.replace(from, to, Qt::CaseSensitive);
}
