#pragma once

// The central directory of a ZIP archive read field by field: where each entry's local header
// and data lie, for the content map and for the small archive a partial update assembles.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

class QIODevice;

namespace install {

struct ZipRecord
{
    QByteArray name; // as stored, in whatever encoding the flags say
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    qint64 compressedSize = 0;
    qint64 size = 0;
    qint64 headerOffset = 0; // of the local header
    QByteArray record;       // the whole central record, as stored
    bool isFolder() const { return name.endsWith('/'); }
    bool hasDescriptor() const { return flags & 0x08; }
};

struct ZipDirectory
{
    qint64 offset = 0; // of the central directory
    qint64 length = 0;
    std::vector<ZipRecord> records;

    // The archive's central directory, found through its end record. Nothing for an archive
    // that is not a plain ZIP (ZIP64, split, a directory that does not add up); why says so.
    static std::optional<ZipDirectory> read(QIODevice& archive, QString* why);
    // The records of a central directory of `count` entries, as read() checks them.
    static std::optional<std::vector<ZipRecord>> parse(const QByteArray& bytes, qint64 count,
                                                       QString* why);
    // The length of the local header at the start of bytes (30 bytes at least), or -1.
    static qint64 localHeaderLength(const QByteArray& bytes);
};

// Little-endian fields of ZIP records.
quint16 zipField16(const char* p);
quint32 zipField32(const char* p);
void putZipField16(char* p, quint16 value);
void putZipField32(char* p, quint32 value);

} // namespace install
