#pragma once

// The content of one ZIP entry from its stored data: inflated (deflate) or as it is (stored),
// hashed and optionally kept.

#include <QByteArray>
#include <QString>
#include <optional>

class QIODevice;

namespace install {

struct EntryContent
{
    QByteArray hash;    // SHA-256, 32 bytes
    QByteArray content; // when asked for
};

// Reads `length` stored bytes at `offset` of device and decodes them with `method` (0 stored,
// 8 deflate). Nothing, with why, when they do not decode to exactly `size` bytes.
std::optional<EntryContent> decodeEntry(QIODevice& device, qint64 offset, qint64 length,
                                        quint16 method, qint64 size, bool keep, QString* why);

} // namespace install
