#pragma once

#include <QStringView>

namespace textlines {

// Calls line(piece, last) for each piece of text between CR LF, LF or CR breaks, in order, as
// a split on "\r\n|\n|\r" gives them without building a pattern; last marks the piece after
// the final break, empty when the text ends with one.
template <class Line> void forEach(QStringView text, Line&& line)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        line(text.sliced(start, i - start), false);
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    line(text.sliced(start), true);
}

} // namespace textlines
