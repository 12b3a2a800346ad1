#pragma once

#include <QByteArray>
#include <QString>

// Text files of the maker and of the user: a byte-order mark selects UTF-8 or UTF-16
// (little- or big-endian); without one the text is in the ANSI code page (Windows-1252
// outside Windows). The same rule serves reading and writing back.
namespace textcodec {

enum class Encoding
{
    Ansi,
    Utf8Bom,
    Utf16LE,
    Utf16BE
};

Encoding detect(const QByteArray& bytes);
QString decode(const QByteArray& bytes);
QString decodeAnsi(const QByteArray& bytes);
QByteArray encode(const QString& text, Encoding encoding); // with the mark, where there is one
QByteArray encodeAnsi(const QString& text);
// Whether the ANSI code page holds every character of text, so that it reads back the same.
bool fitsAnsi(const QString& text);
// The form to write text in, for a file found in `found` (Ansi for a new file): the file keeps
// its form, except that text the ANSI code page cannot hold gets a UTF-8 mark, so that no
// character is lost and the file still reads back by the same rule.
Encoding encodingToWrite(const QString& text, Encoding found);

} // namespace textcodec
