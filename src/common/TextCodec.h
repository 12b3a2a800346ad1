#pragma once

#include <QByteArray>
#include <QString>

// Text files of the maker and of the user: a byte-order mark selects UTF-8 or UTF-16
// (little- or big-endian); without one the text is in the ANSI code page.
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
// Text this program writes without a mark: UTF-8 on Linux, the ANSI code page on Windows.
QByteArray encodeUnmarked(const QString& text);

} // namespace textcodec
