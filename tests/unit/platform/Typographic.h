#pragma once

#include <QByteArray>
#include <QString>

// Characters of Windows-1252 outside Latin-1, the code page of the maker's files (and the
// system code page of a Brazilian Windows, and of Wine), and their bytes there.
inline const QString typographic = QString::fromUtf8("€ “aspas” – ação");
inline const QByteArray typographicAnsi = "\x80 \x93"
                                          "aspas\x94 \x96 a\xE7\xE3o";
