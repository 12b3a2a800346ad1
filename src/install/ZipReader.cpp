// The archive reader's side of libarchive: the file read, sought and skipped through our own
// callbacks, the code page of names not flagged UTF-8, errors in Portuguese.

#include "install/ZipReader.h"

#include "common/OperationError.h"

#include <algorithm>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace install {

// The code reads a ZIP in two independent ways. directorySize() parses the end records and the
// central directory itself to add up unpacked sizes, and gives nothing when a structure does not
// add up, so the caller can fall back on reading entry by entry. A ZipReader object instead lets
// libarchive parse, feeding it through the read, seek and skip callbacks, which all share the
// position of m_file. next() must reach an entry before its blocks are read. Failures to open or
// to read a header are thrown, while block failures come back as codes with error() holding the
// text.
QString ZipReader::cannotRead(const QString& archive, const QString& detail)
{
    return QStringLiteral("Não foi possível ler o arquivo compactado \"%1\": %2")
        .arg(archive, detail);
}

namespace {

// Goes from the last byte to the first, so the bytes 50 4B 01 02 give 0x02014b50. The quint8 cast
// keeps bytes above 0x7F from being sign-extended into the bits above. The caller checks that the
// bytes are in range.
quint64 little(const char* at, int bytes)
{
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(at[i]);
    return value;
}

constexpr quint32 endSignature = 0x06054b50;
constexpr quint32 end64Signature = 0x06064b50;
constexpr quint32 locator64Signature = 0x07064b50;
constexpr quint32 entrySignature = 0x02014b50;
constexpr qint64 endSize = 22;
constexpr qint64 locator64Size = 20;
constexpr qint64 end64Size = 56;
constexpr qint64 entrySize = 46;
// A directory larger than this is read entry by entry instead, not held whole.
constexpr qint64 directoryLimit = 64 * 1024 * 1024;

} // namespace

std::optional<qint64> ZipReader::directorySize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 length = file.size();
    // The end record is the last one, followed by a comment of at most 65,535 bytes.
    const qint64 tailStart = std::max<qint64>(0, length - (endSize + 0xFFFF));
    if (!file.seek(tailStart))
        return std::nullopt;
    const QByteArray tail = file.read(length - tailStart);
    qint64 end = -1;
    // Searched backwards, and a signature counts only if its comment length reaches exactly to the
    // end of the file, since the same four bytes may occur inside a comment. Without a comment the
    // first try matches: i + 22 + 0 is the tail's size. A tail under 22 bytes skips the loop.
    for (qint64 i = tail.size() - endSize; i >= 0; --i)
        if (little(tail.constData() + i, 4) == endSignature &&
            i + endSize + qint64(little(tail.constData() + i + 20, 2)) == tail.size()) {
            end = i;
            break;
        }
    if (end < 0)
        return std::nullopt;
    const char* record = tail.constData() + end;
    quint64 entries = little(record + 10, 2);
    quint64 directoryLength = little(record + 12, 4);
    qint64 directoryEnd = tailStart + end; // the directory ends where the end records begin
    if (entries == 0xFFFF || directoryLength == 0xFFFFFFFF) {
        // ZIP64: its own end record, found through the locator just before this one.
        if (end < locator64Size ||
            little(tail.constData() + end - locator64Size, 4) != locator64Signature)
            return std::nullopt;
        // A stored offset too large for qint64 turns negative here and is refused below.
        const qint64 at = qint64(little(tail.constData() + end - locator64Size + 8, 8));
        if (at < 0 || at + end64Size > length || !file.seek(at))
            return std::nullopt;
        const QByteArray end64 = file.read(end64Size);
        if (end64.size() != end64Size || little(end64.constData(), 4) != end64Signature)
            return std::nullopt;
        entries = little(end64.constData() + 32, 8);
        directoryLength = little(end64.constData() + 40, 8);
        directoryEnd = at;
    }
    // The start is counted back from the end: a directory of 200 bytes ending at 1000 starts at
    // 800. Bounding the length by directoryEnd keeps that start from going negative, and the
    // comparison is unsigned so that a huge ZIP64 length is refused before the cast.
    if (directoryLength > quint64(std::min(directoryLimit, directoryEnd)) ||
        !file.seek(directoryEnd - qint64(directoryLength)))
        return std::nullopt;
    const QByteArray directory = file.read(qint64(directoryLength));
    if (directory.size() != qint64(directoryLength))
        return std::nullopt;
    qint64 total = 0;
    qint64 at = 0;
    // The count comes from the file, but each turn advances at least 46 bytes or returns, so the
    // directory's length bounds the loop.
    for (quint64 n = 0; n < entries; ++n) {
        if (at + entrySize > directory.size())
            return std::nullopt;
        const char* entry = directory.constData() + at;
        if (little(entry, 4) != entrySignature)
            return std::nullopt;
        quint64 size = little(entry + 24, 4);
        const qint64 nameLength = qint64(little(entry + 28, 2));
        const qint64 extraLength = qint64(little(entry + 30, 2));
        const qint64 next =
            at + entrySize + nameLength + extraLength + qint64(little(entry + 32, 2));
        if (next > directory.size())
            return std::nullopt;
        if (size == 0xFFFFFFFF) { // in the ZIP64 extra field, its first value
            bool found = false;
            for (qint64 x = at + entrySize + nameLength;
                 x + 4 <= at + entrySize + nameLength + extraLength;) {
                const quint64 id = little(directory.constData() + x, 2);
                const qint64 fieldLength = qint64(little(directory.constData() + x + 2, 2));
                if (id == 0x0001 && fieldLength >= 8 && x + 4 + 8 <= next) {
                    size = little(directory.constData() + x + 4, 8);
                    found = true;
                    break;
                }
                // Past the id and length, 4 bytes, and the data: a field with 5 bytes of data
                // moves x by 9.
                x += 4 + fieldLength;
            }
            if (!found)
                return std::nullopt;
        }
        // A sum past qint64 is reported as the largest value, not as unreadable, so the space
        // check still refuses the archive.
        if (size > quint64(std::numeric_limits<qint64>::max() - total))
            return std::numeric_limits<qint64>::max();
        total += qint64(size);
        at = next;
    }
    return total;
}

ZipReader::ZipReader(const QString& path, const QString& codePage) : m_path(path), m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw OperationError(cannotRead(path, m_file.errorString()));
    archive_read_support_format_zip_seekable(m_archive.get());
    // The option is accepted only once the zip format is registered, hence after the call above.
    if (archive_read_set_format_option(m_archive.get(), "zip", "hdrcharset",
                                       codePage.toUtf8().constData()) != ARCHIVE_OK)
        throw OperationError(QStringLiteral("Página de código OEM inválida: %1").arg(codePage));
    // libarchive keeps this pointer for every callback, so the object must stay at its address.
    archive_read_set_callback_data(m_archive.get(), this);
    archive_read_set_read_callback(m_archive.get(), &ZipReader::read);
    archive_read_set_seek_callback(m_archive.get(), &ZipReader::seek);
    archive_read_set_skip_callback(m_archive.get(), &ZipReader::skip);
    if (archive_read_open1(m_archive.get()) != ARCHIVE_OK)
        throw OperationError(cannotRead(path, error()));
}

archive_entry* ZipReader::next()
{
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(m_archive.get(), &entry);
    if (result == ARCHIVE_EOF)
        return nullptr;
    // Warnings pass with their entry; ARCHIVE_FAILED and ARCHIVE_FATAL are lower values and throw.
    if (result < ARCHIVE_WARN)
        throw OperationError(cannotRead(m_path, error()));
    return entry;
}

void ZipReader::skipTo(int index)
{
    // Counts from the current position, so index is absolute only on a new reader. With 3, entries
    // 0 to 2 are consumed and next() gives entry 3.
    for (int i = 0; i < index; ++i)
        if (!next())
            throw OperationError(cannotRead(m_path, QStringLiteral("entrada ausente")));
}

QString ZipReader::error() const
{
    const char* text = archive_error_string(m_archive.get());
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("erro desconhecido");
}

la_ssize_t ZipReader::read(archive* a, void* data, const void** buffer)
{
    auto* self = static_cast<ZipReader*>(data);
    // The block stays in m_buffer until the next read overwrites it. Zero bytes tell libarchive
    // the file has ended.
    const qint64 got = self->m_file.read(self->m_buffer.data(), qint64(self->m_buffer.size()));
    if (got < 0) {
        archive_set_error(a, EIO, "%s", self->m_file.errorString().toLocal8Bit().constData());
        return -1;
    }
    *buffer = self->m_buffer.data();
    return got;
}

la_int64_t ZipReader::seek(archive*, void* data, la_int64_t offset, int whence)
{
    auto* self = static_cast<ZipReader*>(data);
    qint64 target = offset;
    if (whence == SEEK_CUR)
        target += self->m_file.pos();
    else if (whence == SEEK_END)
        target += self->m_file.size();
    if (target < 0 || !self->m_file.seek(target))
        return ARCHIVE_FATAL;
    return target;
}

la_int64_t ZipReader::skip(archive*, void* data, la_int64_t request)
{
    auto* self = static_cast<ZipReader*>(data);
    // Clamped to the file's end, and the distance really moved is returned: at 900 of 1000 bytes,
    // a request for 300 gives 100. After a failed seek, 0 makes libarchive read through the bytes
    // instead.
    const qint64 target = std::min(self->m_file.pos() + request, self->m_file.size());
    const qint64 from = self->m_file.pos();
    return self->m_file.seek(target) ? target - from : 0;
}

} // namespace install
