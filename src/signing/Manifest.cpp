/*
 * Reads a checksum list into a table from path to binary hash, answers lookups in it and formats
 * single lines. parse is all or nothing: one bad line discards the whole list. parse and hashOf
 * put paths through the same normalPath, so both sides agree on spelling.
 */
#include "signing/Manifest.h"

#include <QList>
#include <cctype>

namespace signing {

namespace {

constexpr qsizetype kHexDigits = 64;

// Backslashes are turned first, so that ".\a\b" also loses its prefix and becomes "a/b".
QString normalPath(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.startsWith(QLatin1String("./")))
        path.remove(0, 2);
    return path;
}

// Needed because QByteArray::fromHex skips characters that are not hex digits instead of failing.
bool isHex(const QByteArray& text)
{
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

std::optional<Manifest> Manifest::parse(const QByteArray& text, QString* why)
{
    Manifest manifest;
    // Blank lines count too, so the number in an error is the line's place in the file.
    int number = 0;
    for (QByteArray line : text.split('\n')) {
        ++number;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // sha256sum's text ("  ") and binary (" *") forms.
        const QByteArray hex = line.left(kHexDigits);
        // The hash fills positions 0 to 63, the separator 64 and 65, the path starts at 66; a line
        // too short yields short pieces that fail the test below.
        const QByteArray separator = line.mid(kHexDigits, 2);
        const QString path = normalPath(QString::fromUtf8(line.mid(kHexDigits + 2)));
        if (hex.size() != kHexDigits || !isHex(hex) || (separator != "  " && separator != " *") ||
            path.isEmpty() || path.contains(QChar::ReplacementCharacter)) {
            *why = QStringLiteral("linha %1 do manifesto fora do formato").arg(number);
            return std::nullopt;
        }
        // Bytes are compared, not digits, so a repeat of the same hash in other letter case is no
        // conflict.
        const QByteArray hash = QByteArray::fromHex(hex);
        const auto known = manifest.m_hashes.constFind(path);
        if (known != manifest.m_hashes.cend() && *known != hash) {
            *why = QStringLiteral("linha %1 do manifesto repete %2 com outro hash")
                       .arg(number)
                       .arg(path);
            return std::nullopt;
        }
        manifest.m_hashes.insert(path, hash);
    }
    return manifest;
}

std::optional<QByteArray> Manifest::hashOf(const QString& path) const
{
    const auto found = m_hashes.constFind(normalPath(path));
    if (found == m_hashes.cend())
        return std::nullopt;
    return *found;
}

QByteArray Manifest::line(const QString& path, const QByteArray& hash)
{
    return hash.toHex() + "  " + path.toUtf8() + "\n";
}

} // namespace signing
