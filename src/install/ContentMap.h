#pragma once

// The content map the maker writes beside an application archive (NAME.zip.mapa): for each
// entry its name as stored, size, SHA-256 of its content and where its local header and data
// lie in the archive; and the patches made from earlier contents. A text of lines:
//
//   mapa-de-conteudo 1
//   arquivo SIZE SHA256                       the archive itself
//   diretorio OFFSET LENGTH SHA256 ENTRIES    its central directory
//   entrada SIZE SHA256 METHOD HEADER_OFFSET HEADER_LENGTH DATA_OFFSET DATA_LENGTH TAIL NAME
//   remendo ENTRY FROM_SHA256 SIZE SHA256     a patch to entry ENTRY (0-based) from that content
//   fim
//
// Numbers in decimal, hashes in lowercase hex. TAIL is the data descriptor's length after the
// data (0 without one). NAME is the stored bytes with every byte outside "!".."~", and "%"
// itself, written %XX (uppercase hex), so any name fits on its line. The parser takes only
// this exact form: any other line makes the whole map unusable.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace install {

struct MapEntry
{
    QByteArray name; // as stored
    qint64 size = 0;
    QByteArray hash; // SHA-256 of the content, 32 bytes
    quint16 method = 0;
    qint64 headerOffset = 0;
    qint64 headerLength = 0;
    qint64 dataOffset = 0;
    qint64 dataLength = 0;
    qint64 tailLength = 0;
    qint64 rangeEnd() const { return dataOffset + dataLength + tailLength; }
};

struct MapPatch
{
    int entry = 0;
    QByteArray from; // SHA-256 of the content it starts from, 32 bytes
    qint64 size = 0;
    QByteArray hash; // SHA-256 of the patch file, 32 bytes
};

struct ContentMap
{
    qint64 archiveSize = 0;
    QByteArray archiveHash;
    qint64 directoryOffset = 0;
    qint64 directoryLength = 0;
    QByteArray directoryHash;
    std::vector<MapEntry> entries; // in the central directory's order
    std::vector<MapPatch> patches;

    static inline const QString suffix = QStringLiteral(".mapa");
    // The folder beside the archive that holds its patches (NAME.zip.remendos).
    static inline const QString patchFolderSuffix = QStringLiteral(".remendos");
    // A patch's file name: the contents it goes from and to.
    static QString patchName(const QByteArray& from, const QByteArray& to);

    QByteArray text() const;
    static std::optional<ContentMap> parse(const QByteArray& text, QString* why);
    // The map of an archive on disk. Nothing for an archive whose entries cannot be mapped
    // (not a plain ZIP, a compression other than stored or deflate); why says so.
    static std::optional<ContentMap> ofArchive(const QString& path, QString* why);
};

// The name as the map writes it, and back (nothing for a text not in that exact form).
QByteArray escapedEntryName(const QByteArray& name);
std::optional<QByteArray> unescapedEntryName(const QByteArray& text);

} // namespace install
