/*
 * Turns a ZIP archive into a content map, writes the map as text and reads that text back.
 * ofArchive hashes the archive, its central directory and the decoded content of each entry, then
 * runs its own text() through parse() and gives up if parse() objects. parse() goes strictly line
 * by line: three head lines, as many entry lines as the third announces, patch lines, then the
 * closing line. text() and parse() must therefore change together, down to spaces and field order.
 * Failures return nothing, with the reason in why when the caller passed one.
 */
#include "install/ContentMap.h"

#include "install/EntryContent.h"
#include "install/ZipDirectory.h"
#include "signing/Sha256Stream.h"

#include <QFile>
#include <algorithm>

namespace install {

namespace {

const QByteArray mapFirstLine = "mapa-de-conteudo 1";
constexpr qint64 mapDescriptorSignature = 0x08074b50;

// The reason is optional, so a null why is accepted. Callers here ignore the returned false and
// return nothing themselves.
bool mapFailed(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

QByteArray mapHex(const QByteArray& raw)
{
    return raw.toHex();
}

// A decimal number as the map writes it: digits only, no leading zero, within 18 digits.
std::optional<qint64> mapNumber(const QByteArray& text)
{
    // The 18-digit cap keeps a value below 10^18, so it fits in qint64 and so do the sums of two
    // or three values that parse() and rangeEnd() make. "0" passes; "007", "-1" and an empty field
    // do not.
    if (text.isEmpty() || text.size() > 18 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return text.toLongLong();
}

std::optional<QByteArray> mapHash(const QByteArray& text)
{
    // Both checks are needed because fromHex skips characters that are not hex digits instead of
    // failing. Uppercase is refused too, so a hash has one spelling and the result is exactly 32
    // bytes.
    if (text.size() != 64)
        return std::nullopt;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    return QByteArray::fromHex(text);
}

// Hashes length bytes starting at from, in pieces of at most 64 KB. It seeks by itself, so calls
// may come in any order, and it leaves the file positioned after the range.
std::optional<QByteArray> mapHashFile(QIODevice& file, qint64 from, qint64 length)
{
    if (!file.seek(from))
        return std::nullopt;
    signing::Sha256Stream stream;
    QByteArray buffer(1 << 16, '\0');
    while (length > 0) {
        const qint64 n = file.read(buffer.data(), std::min<qint64>(length, buffer.size()));
        // The file ending before length bytes counts as a failure, like a read error; otherwise a
        // hash of fewer bytes would pass for the range's.
        if (n <= 0)
            return std::nullopt;
        stream.add(buffer.constData(), n);
        length -= n;
    }
    return stream.result();
}

} // namespace

QByteArray escapedEntryName(const QByteArray& name)
{
    QByteArray out;
    for (const char c : name) {
        // Through a signed char, a byte such as 0xE7 would be a negative number and would not
        // print as two hex digits.
        const auto u = static_cast<unsigned char>(c);
        // Space is escaped because it separates the fields of a line, and "%" because it opens an
        // escape: the name "a b%" becomes "a%20b%25".
        if (u > 0x20 && u < 0x7f && c != '%')
            out += c;
        else
            out += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
    }
    return out;
}

std::optional<QByteArray> unescapedEntryName(const QByteArray& text)
{
    QByteArray name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name += text[i];
            continue;
        }
        // An escape needs two characters after the "%": "%41" fits exactly, while "%4" at the end
        // of the text does not.
        if (i + 2 >= text.size())
            return std::nullopt;
        bool ok = false;
        const int value = text.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        name += char(value);
        i += 2;
    }
    // One name, one spelling: anything else is not what the maker wrote.
    if (name.isEmpty() || escapedEntryName(name) != text)
        return std::nullopt;
    return name;
}

// Joins the two hashes in hex, 64 characters each, so the name follows from the contents alone.
// The updater builds the same name from the map to find the patch, so the order of from and to
// matters.
QString ContentMap::patchName(const QByteArray& from, const QByteArray& to)
{
    return QString::fromLatin1(mapHex(from) + '-' + mapHex(to) + ".zst");
}

QByteArray ContentMap::text() const
{
    QByteArray out = mapFirstLine + '\n';
    out += "arquivo " + QByteArray::number(archiveSize) + ' ' + mapHex(archiveHash) + '\n';
    // The entry count goes in this line because parse() uses it to tell where the entry lines
    // stop.
    out += "diretorio " + QByteArray::number(directoryOffset) + ' ' +
           QByteArray::number(directoryLength) + ' ' + mapHex(directoryHash) + ' ' +
           QByteArray::number(qint64(entries.size())) + '\n';
    for (const MapEntry& e : entries)
        out += "entrada " + QByteArray::number(e.size) + ' ' + mapHex(e.hash) + ' ' +
               QByteArray::number(e.method) + ' ' + QByteArray::number(e.headerOffset) + ' ' +
               QByteArray::number(e.headerLength) + ' ' + QByteArray::number(e.dataOffset) + ' ' +
               QByteArray::number(e.dataLength) + ' ' + QByteArray::number(e.tailLength) + ' ' +
               escapedEntryName(e.name) + '\n';
    for (const MapPatch& p : patches)
        out += "remendo " + QByteArray::number(p.entry) + ' ' + mapHex(p.from) + ' ' +
               QByteArray::number(p.size) + ' ' + mapHex(p.hash) + '\n';
    out += "fim\n";
    return out;
}

std::optional<ContentMap> ContentMap::parse(const QByteArray& text, QString* why)
{
    if (!text.endsWith('\n')) {
        mapFailed(why, QStringLiteral("o mapa não termina numa linha inteira"));
        return std::nullopt;
    }
    // The last newline is cut before splitting; otherwise the list would end in an empty line and
    // the check for "fim" at its end would fail.
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    // Takes the 0-based index of the line and reports it counted from 1.
    const auto bad = [&](qsizetype index) {
        mapFailed(why, QStringLiteral("linha %1 do mapa inválida").arg(index + 1));
        return std::nullopt;
    };
    if (lines.size() < 4 || lines[0] != mapFirstLine)
        return bad(0);
    ContentMap map;
    // Two spaces in a row give an empty field, so the exact field counts here and below also
    // refuse stray spacing.
    const QList<QByteArray> archive = lines[1].split(' ');
    if (archive.size() != 3 || archive[0] != "arquivo")
        return bad(1);
    const auto archiveSize = mapNumber(archive[1]);
    const auto archiveHash = mapHash(archive[2]);
    if (!archiveSize || !archiveHash)
        return bad(1);
    map.archiveSize = *archiveSize;
    map.archiveHash = *archiveHash;
    const QList<QByteArray> directory = lines[2].split(' ');
    if (directory.size() != 5 || directory[0] != "diretorio")
        return bad(2);
    const auto offset = mapNumber(directory[1]);
    const auto length = mapNumber(directory[2]);
    const auto directoryHash = mapHash(directory[3]);
    const auto count = mapNumber(directory[4]);
    // The end record (22 bytes) follows the directory.
    if (!offset || !length || !directoryHash || !count || *count > 0xffff ||
        *offset + *length + 22 > map.archiveSize || lines.size() < 4 + *count)
        return bad(2);
    map.directoryOffset = *offset;
    map.directoryLength = *length;
    map.directoryHash = *directoryHash;
    qsizetype at = 3;
    for (qint64 n = 0; n < *count; ++n, ++at) {
        const QList<QByteArray> f = lines[at].split(' ');
        if (f.size() != 10 || f[0] != "entrada")
            return bad(at);
        MapEntry e;
        const auto size = mapNumber(f[1]);
        const auto content = mapHash(f[2]);
        const auto method = mapNumber(f[3]);
        const auto headerOffset = mapNumber(f[4]);
        const auto headerLength = mapNumber(f[5]);
        const auto dataOffset = mapNumber(f[6]);
        const auto dataLength = mapNumber(f[7]);
        const auto tail = mapNumber(f[8]);
        const auto name = unescapedEntryName(f[9]);
        // The data must start right where the local header ends, and that header has at least 30
        // fixed bytes before the name. Each optional is tested before it is read, so the order of
        // the conditions matters.
        if (!size || !content || !method || (*method != 0 && *method != 8) || !headerOffset ||
            !headerLength || *headerLength < 30 || !dataOffset ||
            *dataOffset != *headerOffset + *headerLength || !dataLength || !tail ||
            (*tail != 0 && *tail != 12 && *tail != 16) || !name)
            return bad(at);
        e.size = *size;
        e.hash = *content;
        e.method = quint16(*method);
        e.headerOffset = *headerOffset;
        e.headerLength = *headerLength;
        e.dataOffset = *dataOffset;
        e.dataLength = *dataLength;
        e.tailLength = *tail;
        e.name = *name;
        // The entry, with its descriptor, must end before the central directory starts. Stored
        // data is the content itself, so its two sizes must agree.
        if (e.rangeEnd() > map.directoryOffset || (e.method == 0 && e.dataLength != e.size))
            return bad(at);
        map.entries.push_back(std::move(e));
    }
    // Stops before the last line, which is left for the "fim" check. An entry line beyond the
    // announced count lands here and is refused, and so is an early "fim" with lines after it.
    for (; at < lines.size() - 1; ++at) {
        const QList<QByteArray> f = lines[at].split(' ');
        if (f.size() != 5 || f[0] != "remendo")
            return bad(at);
        const auto entry = mapNumber(f[1]);
        const auto from = mapHash(f[2]);
        const auto size = mapNumber(f[3]);
        const auto patchHash = mapHash(f[4]);
        // The index is checked against the count before it is used to look up the entry's hash. A
        // patch that starts from the entry's present content would change nothing and is refused.
        if (!entry || *entry >= *count || !from || !size || *size == 0 || !patchHash ||
            *from == map.entries[size_t(*entry)].hash)
            return bad(at);
        map.patches.push_back({int(*entry), *from, *size, *patchHash});
    }
    if (lines[at] != "fim")
        return bad(at);
    // Entries share no byte: each one's range is its own.
    std::vector<const MapEntry*> sorted;
    // Pointers are sorted instead of the entries, which must keep the central directory's order
    // because patches and the updater refer to them by index. The vector must not grow while these
    // pointers are in use.
    for (const MapEntry& e : map.entries)
        sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(), [](const MapEntry* a, const MapEntry* b) {
        return a->headerOffset < b->headerOffset;
    });
    // Once sorted by start, comparing neighbours is enough. After an entry covering bytes 0 to 99,
    // the next may start at 100 but not at 90.
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i]->headerOffset < sorted[i - 1]->rangeEnd()) {
            mapFailed(why, QStringLiteral("entradas do mapa sobrepostas"));
            return std::nullopt;
        }
    return map;
}

// Leaves patches empty; a caller that has patches adds them to the returned map.
std::optional<ContentMap> ContentMap::ofArchive(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        mapFailed(why, file.errorString());
        return std::nullopt;
    }
    const auto directory = ZipDirectory::read(file, why);
    if (!directory)
        return std::nullopt;
    ContentMap map;
    map.archiveSize = file.size();
    const auto archiveHash = mapHashFile(file, 0, map.archiveSize);
    const auto directoryHash = mapHashFile(file, directory->offset, directory->length);
    if (!archiveHash || !directoryHash) {
        mapFailed(why, file.errorString());
        return std::nullopt;
    }
    map.archiveHash = *archiveHash;
    map.directoryOffset = directory->offset;
    map.directoryLength = directory->length;
    map.directoryHash = *directoryHash;
    for (const ZipRecord& r : directory->records) {
        const QString shown = QString::fromUtf8(r.name);
        MapEntry e;
        e.name = r.name;
        e.size = r.size;
        e.method = r.method;
        e.headerOffset = r.headerOffset;
        if (!file.seek(r.headerOffset)) {
            mapFailed(why, file.errorString());
            return std::nullopt;
        }
        // The first 30 bytes hold the lengths of the name and extra field, so the rest can only be
        // read after them. With a 9-byte name and no extra field the header is 39 bytes.
        QByteArray header = file.read(30);
        if (header.size() == 30)
            header += file.read(ZipDirectory::localHeaderLength(header) - 30);
        e.headerLength = ZipDirectory::localHeaderLength(header);
        if (e.headerLength < 30 || header.size() != e.headerLength) {
            mapFailed(why, QStringLiteral("%1: cabeçalho local ilegível").arg(shown));
            return std::nullopt;
        }
        e.dataOffset = e.headerOffset + e.headerLength;
        e.dataLength = r.compressedSize;
        if (r.hasDescriptor()) {
            // A data descriptor may or may not begin with a signature. Its CRC and two sizes take
            // 12 bytes, and the signature makes it 16.
            file.seek(e.dataOffset + e.dataLength);
            const QByteArray sig = file.read(4);
            e.tailLength =
                sig.size() == 4 && zipField32(sig.constData()) == mapDescriptorSignature ? 16 : 12;
        }
        const auto content =
            decodeEntry(file, e.dataOffset, e.dataLength, r.method, r.size, false, why);
        if (!content) {
            // Puts the entry's name before the reason decodeEntry gave.
            if (why)
                *why = QStringLiteral("%1: %2").arg(shown, *why);
            return std::nullopt;
        }
        e.hash = content->hash;
        map.entries.push_back(std::move(e));
    }
    // What the parser refuses is not written either.
    QString problem;
    if (!parse(map.text(), &problem)) {
        mapFailed(why, problem);
        return std::nullopt;
    }
    return map;
}

} // namespace install
