/*
 * Turns file bytes into text and back. decode() lets detect() choose the form from the first
 * bytes, and encode() puts the matching mark in front again; without a mark both end in the ANSI
 * pair, which falls back to Latin-1 when Qt has no codec for the platform's code page name. To
 * rewrite a file, pass what detect() found through encodingToWrite() and give the result to
 * encode().
 */
#include "common/TextCodec.h"

#include "platform/AnsiCodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace textcodec {

Encoding detect(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Encoding::Utf8Bom;
    if (bytes.startsWith("\xFF\xFE"))
        return Encoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return Encoding::Utf16BE;
    // Empty input and UTF-8 without a mark land here too.
    return Encoding::Ansi;
}

QString decodeAnsi(const QByteArray& bytes)
{
    QStringDecoder decoder(platform::ansiCodePageName());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QString decode(const QByteArray& bytes)
{
    switch (detect(bytes)) {
    case Encoding::Utf8Bom:
        return QString::fromUtf8(bytes.mid(3));
    case Encoding::Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    case Encoding::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    case Encoding::Ansi:
        break;
    }
    return decodeAnsi(bytes);
}

QByteArray encodeAnsi(const QString& text)
{
    QStringEncoder encoder(platform::ansiCodePageName());
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

bool fitsAnsi(const QString& text)
{
    // Encoding and decoding again is the one check every codec backend answers the same.
    return decodeAnsi(encodeAnsi(text)) == text;
}

Encoding encodingToWrite(const QString& text, Encoding found)
{
    // Only Ansi can fall short. Under Windows-1252 "ação" stays Ansi, while "Ω" does not survive
    // the round trip and moves the file to Utf8Bom.
    if (found == Encoding::Ansi && !fitsAnsi(text))
        return Encoding::Utf8Bom;
    return found;
}

QByteArray encode(const QString& text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf16LE:
        // The encoder writes the mark itself; without it detect() would read the file back as
        // ANSI.
        return QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
            .encode(text);
    case Encoding::Utf16BE:
        return QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom)
            .encode(text);
    case Encoding::Ansi:
        break;
    }
    return encodeAnsi(text);
}

} // namespace textcodec
