/*
 * Reads the central directory of a ZIP archive into records, and reads and writes the
 * little-endian fields the format uses. ZipDirectory::read finds the end record in the archive's
 * tail, checks that the directory lies directly before it, loads it whole and passes the bytes to
 * parse, which splits them into records. ZIP64 and multi-volume archives are refused, and a
 * failure at any step gives nullopt with a reason. localHeaderLength works apart from this, on the
 * bytes of an entry's local header.
 */
#include "install/ZipDirectory.h"

#include <QIODevice>

namespace install {

namespace {

constexpr quint32 zipEndSignature = 0x06054b50;
constexpr quint32 zipEnd64LocatorSignature = 0x07064b50;
constexpr quint32 zipCentralSignature = 0x02014b50;
constexpr quint32 zipLocalSignature = 0x04034b50;
constexpr qint64 zipEndLength = 22;
constexpr qint64 zipCentralLength = 46;
constexpr qint64 zipLocalLength = 30;
// In a 32-bit size or offset field, this value says that the real one is in a ZIP64 structure.
constexpr quint32 zipMarks64 = 0xffffffff;

bool zipFailed(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

// Goes through unsigned char because a plain char may be signed, and a byte from 0x80 up would
// then spread its sign over the result. The bytes 34 12 give 0x1234. The caller makes sure that
// two bytes are there.
quint16 zipField16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | (u[1] << 8));
}

quint32 zipField32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // Each byte is widened before its shift; as an int, a top byte of 0x80 or more would not fit
    // when shifted by 24.
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

void putZipField16(char* p, quint16 value)
{
    p[0] = char(value & 0xff);
    p[1] = char(value >> 8);
}

void putZipField32(char* p, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((value >> (8 * i)) & 0xff);
}

std::optional<ZipDirectory> ZipDirectory::read(QIODevice& archive, QString* why)
{
    const qint64 size = archive.size();
    // The end record is the last thing in the file but for its comment (at most 65535 bytes).
    const qint64 tailLength = std::min<qint64>(size, zipEndLength + 0xffff);
    if (tailLength < zipEndLength || !archive.seek(size - tailLength)) {
        zipFailed(why, QStringLiteral("não é um arquivo ZIP"));
        return std::nullopt;
    }
    const QByteArray tail = archive.read(tailLength);
    if (tail.size() != tailLength) {
        zipFailed(why, archive.errorString());
        return std::nullopt;
    }
    qint64 at = -1;
    // Searches backwards and accepts a signature only if its comment length reaches exactly the
    // end of the file, so that the same four bytes inside a comment are passed over. In a
    // 1000-byte file with a 10-byte comment the search starts at 978 and stops at 968, as 968 + 22
    // + 10 = 1000.
    for (qint64 i = tailLength - zipEndLength; i >= 0; --i)
        if (zipField32(tail.constData() + i) == zipEndSignature &&
            i + zipEndLength + zipField16(tail.constData() + i + 20) == tailLength) {
            at = i;
            break;
        }
    if (at < 0) {
        zipFailed(why, QStringLiteral("não é um arquivo ZIP"));
        return std::nullopt;
    }
    const char* end = tail.constData() + at;
    // From a position in the tail to one in the file: with 100000 bytes the tail starts at 34443,
    // so at = 65535 means 99978.
    const qint64 endOffset = size - tailLength + at;
    const quint16 disk = zipField16(end + 4);
    const quint16 directoryDisk = zipField16(end + 6);
    const quint16 onDisk = zipField16(end + 8);
    const quint16 count = zipField16(end + 10);
    ZipDirectory directory;
    directory.length = zipField32(end + 12);
    directory.offset = zipField32(end + 16);
    // A ZIP64 locator takes the 20 bytes before the end record; at >= 20 keeps that look inside
    // the buffer. A count of 0xffff is also a ZIP64 mark.
    if ((at >= 20 && zipField32(end - 20) == zipEnd64LocatorSignature) || count == 0xffff ||
        quint32(directory.length) == zipMarks64 || quint32(directory.offset) == zipMarks64) {
        zipFailed(why, QStringLiteral("arquivo ZIP64"));
        return std::nullopt;
    }
    // The directory must end exactly where the end record starts. With 500 bytes put in front of
    // an archive and its offsets left alone, the sum falls 500 short and the archive is refused.
    // This also bounds the read below by the file's size.
    if (disk != 0 || directoryDisk != 0 || onDisk != count ||
        directory.offset + directory.length != endOffset) {
        zipFailed(why, QStringLiteral("diretório central fora do lugar ou em vários volumes"));
        return std::nullopt;
    }
    if (!archive.seek(directory.offset)) {
        zipFailed(why, archive.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = archive.read(directory.length);
    if (bytes.size() != directory.length) {
        zipFailed(why, QStringLiteral("diretório central incompleto"));
        return std::nullopt;
    }
    auto records = parse(bytes, count, why);
    if (!records)
        return std::nullopt;
    directory.records = std::move(*records);
    return directory;
}

// Succeeds only if exactly count records fill bytes exactly, with neither a gap nor a remainder.
std::optional<std::vector<ZipRecord>> ZipDirectory::parse(const QByteArray& bytes, qint64 count,
                                                          QString* why)
{
    std::vector<ZipRecord> records;
    qint64 at = 0;
    for (qint64 n = 0; n < count; ++n) {
        // The fixed 46 bytes must be there before any field of the record is read.
        if (bytes.size() - at < zipCentralLength ||
            zipField32(bytes.constData() + at) != zipCentralSignature) {
            zipFailed(why, QStringLiteral("registro %1 do diretório central ilegível").arg(n + 1));
            return std::nullopt;
        }
        const char* r = bytes.constData() + at;
        // The name, extra field and comment follow the fixed part: a 9-byte name and 24 bytes of
        // extra field give 46 + 9 + 24 + 0 = 79, and the next record starts 79 bytes on.
        const qint64 length =
            zipCentralLength + zipField16(r + 28) + zipField16(r + 30) + zipField16(r + 32);
        if (bytes.size() - at < length) {
            zipFailed(why,
                      QStringLiteral("registro %1 do diretório central incompleto").arg(n + 1));
            return std::nullopt;
        }
        ZipRecord record;
        record.flags = zipField16(r + 8);
        record.method = zipField16(r + 10);
        record.crc = zipField32(r + 16);
        const quint32 compressed = zipField32(r + 20);
        const quint32 size = zipField32(r + 24);
        const quint32 offset = zipField32(r + 42);
        if (compressed == zipMarks64 || size == zipMarks64 || offset == zipMarks64 ||
            zipField16(r + 34) != 0) {
            zipFailed(why, QStringLiteral("arquivo ZIP64"));
            return std::nullopt;
        }
        record.compressedSize = compressed;
        record.size = size;
        record.headerOffset = offset;
        record.name = QByteArray(r + zipCentralLength, zipField16(r + 28));
        // The record is kept as stored, with the extra field and comment that are not decoded
        // here.
        record.record = bytes.mid(at, length);
        records.push_back(std::move(record));
        at += length;
    }
    if (at != bytes.size()) {
        zipFailed(why, QStringLiteral("diretório central com bytes a mais"));
        return std::nullopt;
    }
    return records;
}

// The local header has its own name and extra field lengths, and the extra field may differ from
// the central record's, so the length must come from these bytes. The first 30 are enough: lengths
// 9 and 28 give 67. Returns -1 if they are too few or the signature is another.
qint64 ZipDirectory::localHeaderLength(const QByteArray& bytes)
{
    if (bytes.size() < zipLocalLength || zipField32(bytes.constData()) != zipLocalSignature)
        return -1;
    return zipLocalLength + zipField16(bytes.constData() + 26) + zipField16(bytes.constData() + 28);
}

} // namespace install
