// The steps of a partial update: the signed map, the archive's central directory by range,
// the entries compared with the installation, the differing ones fetched by range and checked,
// and the small archive they make.

#include "install/DeltaInstall.h"

#include "common/IniFile.h"
#include "common/InputFile.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "common/SilentView.h"
#include "install/EntryContent.h"
#include "install/EntryPatch.h"
#include "install/ZipDirectory.h"
#include "signing/Sha256Stream.h"
#include "transfer/Downloads.h"
#include "transfer/PartFile.h"
#include "transfer/RangeFetch.h"
#include "transfer/Remote.h"
#include "transfer/SignedFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <algorithm>

namespace install {

namespace {

// The limit handed to inputfile::read for the map, whose bytes are then held in memory whole.
constexpr qint64 mapLimit = 64 * 1024 * 1024;

// A size as Windows shows it, in Brazilian Portuguese: "96,8 MB".
QString megabytes(qint64 bytes)
{
    // Divides by 1024 twice and keeps one decimal: 1572864 bytes give "1,5 MB".
    return QLocale(QLocale::Portuguese, QLocale::Brazil)
               .toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) +
           QStringLiteral(" MB");
}

// The entry's name as the extraction will read it, when that is certain: flagged UTF-8, or
// plain ASCII (the same in every code page). Nothing otherwise.
std::optional<QString> plainName(const ZipRecord& record)
{
    // Bit 0x800 marks the name as UTF-8. Without it a byte such as 0xE7 means a different letter
    // in each code page, so the name counts as uncertain and its entry is fetched instead of being
    // compared with a file.
    const bool utf8 = record.flags & 0x800;
    for (const char c : record.name)
        if ((static_cast<unsigned char>(c) >= 0x80 && !utf8) || c == '\\' || c == '\0')
            return std::nullopt;
    const QString name = QString::fromUtf8(record.name);
    // Invalid UTF-8 turns into replacement characters, which do not convert back to the same
    // bytes; such a name is refused even when flagged.
    if (name.toUtf8() != record.name)
        return std::nullopt;
    return name;
}

// A Unix link or special file, by the mode a Unix maker stores.
bool plainFileOrFolder(const ZipRecord& record)
{
    // This byte of the central record tells which system made it, and 3 is Unix. For other makers
    // the mode below has no agreed meaning, so it is not looked at.
    if (quint8(record.record[5]) != 3)
        return true;
    // The Unix mode is in the upper 16 bits of the external attributes. Mode 0100644 gives type
    // 0100000, a plain file, and 0120777 gives 0120000, a link, which is refused. Type 0, where
    // the maker stored none, passes.
    const quint32 type = (zipField32(record.record.constData() + 38) >> 16) & 0170000;
    return type == 0 || type == 0100000 || type == 0040000;
}

// The local header of an entry stored whole, from its central record: same name, time, CRC
// and extra fields, no data descriptor.
QByteArray storedHeader(const QByteArray& record, qint64 size)
{
    // Copies from the 46-byte central layout to the 30-byte local one, where the same fields have
    // other offsets. Bytes 8 and 9, the method, stay zero, which means stored.
    const char* r = record.constData();
    QByteArray header(30, '\0');
    putZipField32(header.data(), 0x04034b50);
    putZipField16(header.data() + 4, zipField16(r + 6));
    // Bit 3 announces sizes and CRC after the data. Here they are in the header, so a reader must
    // not look for a descriptor.
    putZipField16(header.data() + 6, zipField16(r + 8) & ~0x0008);
    putZipField16(header.data() + 10, zipField16(r + 12));
    putZipField16(header.data() + 12, zipField16(r + 14));
    putZipField32(header.data() + 14, zipField32(r + 16));
    putZipField32(header.data() + 18, quint32(size));
    putZipField32(header.data() + 22, quint32(size));
    putZipField16(header.data() + 26, zipField16(r + 28));
    putZipField16(header.data() + 28, zipField16(r + 30));
    // In a central record the name and extra field follow byte 46, and the comment after them is
    // left out. A 9-byte name with 4 extra bytes makes a header of 43 bytes.
    return header + record.mid(46, zipField16(r + 28) + zipField16(r + 30));
}

QByteArray contentHashOf(const QByteArray& bytes)
{
    signing::Sha256Stream stream;
    stream.add(bytes.constData(), bytes.size());
    return stream.result();
}

std::optional<QByteArray> fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    signing::Sha256Stream stream;
    QByteArray buffer(1 << 18, '\0');
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        // A negative count is an error and zero is the end of the file. Only the second may give a
        // hash, or a half-read file would be compared as if it were whole.
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        stream.add(buffer.constData(), n);
    }
    return stream.result();
}

} // namespace

DeltaInstall::DeltaInstall(Place place) : m_place(std::move(place))
{
    // Reads from m_place because place has already been moved from. No separator is added, so the
    // remote folder has to bring its own.
    m_remotePath = m_place.remoteFolder + m_place.archiveName;
}

DeltaInstall::~DeltaInstall() = default;

// The small archive gets a name of its own beside the download target, so it does not take the
// place of a whole archive there: "app.zip" gives "app.zip.parcial".
QString DeltaInstall::workTarget(const QString& downloadTarget)
{
    return downloadTarget + QStringLiteral(".parcial");
}

// Empty while there is no small archive. That includes a Ready result where nothing had to change,
// so an empty path alone does not mean failure.
QString DeltaInstall::archive() const
{
    return m_small ? m_small->path() : QString();
}

// The first figure counts the map, the central directory, the patches and the ranges, including
// bytes that were later refused.
QString DeltaInstall::fetchedLine() const
{
    return QStringLiteral("Baixados %1 de %2")
        .arg(megabytes(m_fetched), megabytes(m_map.archiveSize));
}

// The shared way out when a step fails. It drops the small archive and asks about a stop first,
// since a transfer cut short by the user also looks like a failure and must not lead to a whole
// download. A caller that has the small archive open for reading closes it first.
DeltaInstall::Result DeltaInstall::wholeInstead(OperationView& view, const QString& why)
{
    m_small.reset();
    if (view.stopRequested())
        return Result::Stopped;
    view.detail(
        QStringLiteral("atualização parcial não usada (%1): o arquivo inteiro é baixado").arg(why));
    return Result::WholeInstead;
}

// Runs the whole update and ends in one of three ways: Ready with the small archive or with
// nothing to change, Stopped, or WholeInstead when the caller should download the full archive.
// Each piece is checked by the one before it: the manifest vouches for the map, the map for the
// directory, the entries and the patches. Keep that order, since later steps use offsets and sizes
// without checking them again.
DeltaInstall::Result DeltaInstall::prepare(const Fields& fields, OperationView& view,
                                           const transfer::Remote& remote)
{
    // A technician who wants the whole archive (to copy it to other PCs) turns this off.
    const QString setting =
        IniFile(remote.iniPath)
            .readString(QStringLiteral("Atualizacao"), QStringLiteral("Parcial"))
            .trimmed();
    // Both spellings, with and without the tilde, turn it off in upper or lower case. Other values
    // leave the partial update on.
    if (setting.compare(QStringLiteral("Nao"), Qt::CaseInsensitive) == 0 ||
        setting.compare(QStringLiteral("Não"), Qt::CaseInsensitive) == 0)
        return Result::WholeInstead;
    // Only what the signed manifest lists is trusted: the map and, through it, every range.
    const transfer::FolderVerdict& verdict =
        remote.signedFolders.open(m_place.remoteFolder, fields, view, remote, false);
    const QString mapName = m_place.archiveName + ContentMap::suffix;
    if (verdict.state != transfer::FolderVerdict::State::Verified || !verdict.manifest ||
        !verdict.manifest->hashOf(mapName))
        return Result::WholeInstead; // no signed map: today's download, nothing to say
    // The archive's own hash must be listed as well, because it is what ties the map to this
    // archive further down.
    const auto archiveHash = verdict.manifest->hashOf(m_place.archiveName);
    if (!archiveHash)
        return Result::WholeInstead;
    if (!QFileInfo(m_place.installedExecutable).isFile())
        return wholeInstead(view, QStringLiteral("aplicativo não instalado"));

    QuietView quiet(view);
    const QString mapFile = m_place.downloadTarget + ContentMap::suffix;
    const bool mapCame =
        transfer::downloadSigned(m_place.remoteFolder, mapName, mapFile, fields, quiet, remote);
    QString why;
    const auto text = mapCame ? inputfile::read(mapFile, mapLimit, &why) : std::nullopt;
    // Removed whether or not it came or could be read; from here on only the bytes in memory are
    // used.
    paths::removeFile(mapFile);
    if (!text)
        return wholeInstead(view, QStringLiteral("mapa não baixado ") + why);
    // Assigned, not added, so the count starts here; the later steps add to it.
    m_fetched = text->size();
    const auto map = ContentMap::parse(*text, &why);
    if (!map)
        return wholeInstead(view, QStringLiteral("mapa ilegível: ") + why);
    m_map = *map;
    // A map can be listed and still describe a different build of the archive, and then its
    // offsets would point at the wrong bytes.
    if (m_map.archiveHash != *archiveHash)
        return wholeInstead(view, QStringLiteral("o mapa é de outro arquivo"));

    // The central directory: what the extraction reads of each entry, checked against the map.
    QByteArray directory;
    qint64 received = 0;
    // The sink ignores the offset because only one range is asked for. Pieces missing or out of
    // order would show up in the hash comparison below.
    const transfer::RangesFetched got = transfer::fetchRanges(
        m_remotePath, {{m_map.directoryOffset, m_map.directoryLength}},
        [&](qint64, const char* data, qint64 size) {
            directory.append(data, qsizetype(size));
            return true;
        },
        fields, quiet, remote, &received);
    m_fetched += received;
    if (got == transfer::RangesFetched::Stopped)
        return Result::Stopped;
    if (got != transfer::RangesFetched::All)
        return wholeInstead(view, QStringLiteral("diretório central não obtido por faixa"));
    signing::Sha256Stream hash;
    hash.add(directory.constData(), directory.size());
    if (hash.result() != m_map.directoryHash)
        return wholeInstead(view, QStringLiteral("diretório central não confere com o mapa"));
    // The number of entries comes from the map, so that records and map entries can be paired by
    // index.
    const auto records = ZipDirectory::parse(directory, qint64(m_map.entries.size()), &why);
    if (!records)
        return wholeInstead(view, QStringLiteral("diretório central ilegível: ") + why);
    // From here one index means the same entry in records, m_map.entries, targets, installed,
    // needed and m_patched. A difference in any of these fields would make later steps read the
    // wrong bytes.
    for (size_t i = 0; i < records->size(); ++i) {
        const ZipRecord& r = (*records)[i];
        const MapEntry& e = m_map.entries[i];
        if (r.name != e.name || r.headerOffset != e.headerOffset ||
            r.compressedSize != e.dataLength || r.size != e.size || r.method != e.method)
            return wholeInstead(view, QStringLiteral("o mapa não confere com o diretório central"));
    }

    // Every entry whose file is not already there, byte for byte; an entry whose name is
    // repeated, uncertain, refused or not a plain file goes too, for the extraction to treat
    // as a whole archive's.
    paths::Containment containment(m_place.systemFolder);
    QHash<QString, int> names;
    std::vector<std::optional<QString>> targets;
    // An entry left without a target cannot be compared or patched, so it ends up in needed.
    for (const ZipRecord& r : *records) {
        const auto name = plainName(r);
        const auto target = name && !paths::unholdableReason(*name) && plainFileOrFolder(r)
                                ? containment.contained(*name)
                                : std::nullopt;
        targets.push_back(target);
        // Where file names ignore case, "App.exe" and "app.exe" are one file, so they are counted
        // under the same lowercase key. The count has to be complete before the next loop asks
        // whether a name is unique.
        if (target)
            ++names[paths::nameCase == Qt::CaseInsensitive ? target->toLower() : *target];
    }
    std::vector<int> needed;
    // Filled by sameAsInstalled with the hash of the file on disk, and read by applyPatches to
    // find a patch that starts from that content.
    std::vector<std::optional<QByteArray>> installed(records->size());
    for (size_t i = 0; i < records->size(); ++i) {
        auto& target = targets[i];
        const ZipRecord& r = (*records)[i];
        if (target &&
            names.value(paths::nameCase == Qt::CaseInsensitive ? target->toLower() : *target) != 1)
            target.reset(); // a repeated name: the archive's order decides, as a whole install
        // A folder only has to exist, while a file has to match in size and hash.
        if (target && (r.isFolder() ? paths::folderExists(*target)
                                    : sameAsInstalled(int(i), *target, &installed[i])))
            continue;
        if (view.stopRequested())
            return Result::Stopped;
        needed.push_back(int(i));
    }
    // Takes out of needed the entries it could make from patches; what remains is fetched by range
    // in assemble. Only a stop ends the update here.
    if (const Result patched = applyPatches(needed, targets, installed, fields, view, remote);
        patched != Result::Ready)
        return patched;
    return assemble(needed, *records, fields, view, remote);
}

// Also leaves the file's hash in installed when it had to compute one, so that applyPatches need
// not read the file again to choose a patch.
bool DeltaInstall::sameAsInstalled(int index, const QString& target,
                                   std::optional<QByteArray>* installed)
{
    const MapEntry& entry = m_map.entries[size_t(index)];
    const QFileInfo info(target);
    // isFile follows links, so a link to a matching file would otherwise count as the installed
    // file itself.
    if (!info.isFile() || info.isSymLink())
        return false;
    const bool patchable = std::any_of(m_map.patches.begin(), m_map.patches.end(),
                                       [index](const MapPatch& p) { return p.entry == index; });
    // A different size already proves a difference, so the file is hashed only if a patch might
    // start from it. For an entry of 5000 bytes and a file of 4800, the result is false either
    // way, but with a patch listed the hash is still recorded.
    if (info.size() != entry.size && !patchable)
        return false;
    *installed = fileHash(target);
    // A file that could not be read has no hash, which never equals the entry's; the entry is then
    // fetched, not patched.
    return info.size() == entry.size && *installed == entry.hash;
}

// A patch whose file or result is not what the signed map says leaves its entry to its range.
DeltaInstall::Result DeltaInstall::applyPatches(
    std::vector<int>& needed, const std::vector<std::optional<QString>>& targets,
    const std::vector<std::optional<QByteArray>>& installed, const Fields& fields,
    OperationView& view, const transfer::Remote& remote)
{
    QuietView quiet(view);
    std::vector<int> left;
    for (const int i : needed) {
        const MapEntry& e = m_map.entries[size_t(i)];
        const auto& from = installed[size_t(i)];
        // One entry may have patches from several earlier contents, so the starting hash must
        // match as well as the index.
        const auto patch =
            from ? std::find_if(m_map.patches.begin(), m_map.patches.end(),
                                [&](const MapPatch& p) { return p.entry == i && p.from == *from; })
                 : m_map.patches.end();
        // The old file, the patch and the result are all held in memory, so larger entries go by
        // range. A missing target, also the case for repeated names, rules out patching too.
        if (patch == m_map.patches.end() || !targets[size_t(i)] || e.size > patchedEntryLimit) {
            left.push_back(i);
            continue;
        }
        const QString name = ContentMap::patchName(patch->from, e.hash);
        // The same local name serves each patch in turn, which is why it is removed on both paths
        // below before the next one.
        const QString local = m_place.downloadTarget + QStringLiteral(".remendo");
        const bool came = transfer::downloadSigned(
            m_place.remoteFolder, m_place.archiveName + ContentMap::patchFolderSuffix + '/' + name,
            local, fields, quiet, remote);
        if (view.stopRequested()) {
            paths::removeFile(local);
            return Result::Stopped;
        }
        QString why;
        const auto bytes = came ? inputfile::read(local, patch->size, &why) : std::nullopt;
        paths::removeFile(local);
        // Counted before the checks, because the bytes were downloaded even if the patch is then
        // refused.
        if (bytes)
            m_fetched += bytes->size();
        QFile old(*targets[size_t(i)]);
        std::optional<QByteArray> content;
        // The patch is compared with the map before the old file is opened, so applyPatch receives
        // only the bytes the map lists.
        if (!bytes)
            why = QStringLiteral("remendo não baixado ") + why;
        else if (bytes->size() != patch->size || contentHashOf(*bytes) != patch->hash)
            why = QStringLiteral("remendo diferente do mapa");
        else if (!old.open(QIODevice::ReadOnly))
            why = old.errorString();
        else
            content = applyPatch(old.readAll(), *bytes, e.size, &why);
        // This also catches an installed file that changed after it was hashed.
        if (content && contentHashOf(*content) != e.hash) {
            content.reset();
            why = QStringLiteral("o resultado não confere com o mapa");
        }
        if (!content) {
            view.detail(QStringLiteral("remendo da entrada %1 não aplicado (%2): baixada por faixa")
                            .arg(QString::fromUtf8(e.name), why));
            left.push_back(i);
            continue;
        }
        view.detail(QStringLiteral("entrada %1 feita por remendo (%2 bytes)")
                        .arg(QString::fromUtf8(e.name))
                        .arg(bytes->size()));
        // Kept under the entry's index until assemble writes it. Its content has been checked here
        // and is not checked again.
        m_patched[i] = std::move(*content);
    }
    // Replaced only now because the loop above was walking through it.
    needed = left;
    return Result::Ready;
}

// The entries' bytes, fetched in the archive's order, make the small archive in the same
// order; then each is checked against the map, and its central records and end follow.
DeltaInstall::Result DeltaInstall::assemble(const std::vector<int>& neededIndexes,
                                            const std::vector<ZipRecord>& records,
                                            const Fields& fields, OperationView& view,
                                            const transfer::Remote& remote)
{
    // With nothing to fetch and nothing patched, the result is Ready without a small archive, and
    // archive() stays empty.
    if (neededIndexes.empty() && m_patched.empty()) {
        view.detail(QStringLiteral("atualização parcial: 0 de %1 entradas baixadas por faixa, "
                                   "todas iguais às instaladas; %2 bytes de %3")
                        .arg(m_map.entries.size())
                        .arg(m_fetched)
                        .arg(m_map.archiveSize));
        m_ready = true;
        return Result::Ready;
    }
    std::vector<int> needed = neededIndexes;
    // The sink below walks the ranges with a single index that only moves forward, so they must be
    // in ascending order. The checking loop later relies on the same order to find each entry in
    // the small archive.
    std::sort(needed.begin(), needed.end(), [this](int a, int b) {
        return m_map.entries[size_t(a)].headerOffset < m_map.entries[size_t(b)].headerOffset;
    });
    m_small = std::make_unique<transfer::PartFile>(workTarget(m_place.downloadTarget));
    if (!m_small->open())
        return wholeInstead(view, m_small->errorText());
    std::vector<transfer::ByteRange> ranges;
    for (const int i : needed) {
        const MapEntry& e = m_map.entries[size_t(i)];
        // Runs from the local header to the end of the descriptor: a 39-byte header, 500 bytes of
        // data and a 16-byte descriptor make 555 bytes, copied unchanged.
        ranges.push_back({e.headerOffset, e.rangeEnd() - e.headerOffset});
    }
    size_t current = 0;
    bool written = true;
    // Example with ranges 100 to 199 and 250 to 299 and a piece covering 80 to 279: it skips 20
    // bytes, writes 100 and moves to the second range, then skips 50 and writes 30. The second
    // range stays current until a later piece brings its last 20 bytes.
    const auto sink = [&](qint64 offset, const char* data, qint64 size) {
        // Bytes of the ranges in order; those between the entries are not kept.
        while (size > 0 && current < ranges.size()) {
            const transfer::ByteRange& r = ranges[current];
            if (offset + size <= r.first)
                return true;
            const qint64 skip = std::max<qint64>(0, r.first - offset);
            const qint64 n = std::min(size - skip, r.end() - (offset + skip));
            // The flag tells a failed write to disk from a failed transfer, since both end the
            // fetch early and the message should give the right cause.
            if (n > 0 && !m_small->write(data + skip, n))
                return written = false;
            offset += skip + n;
            data += skip + n;
            size -= skip + n;
            if (offset >= r.end())
                ++current;
        }
        return true;
    };
    QuietView quiet(view);
    qint64 received = 0;
    const transfer::RangesFetched got =
        ranges.empty()
            ? transfer::RangesFetched::All
            : transfer::fetchRanges(m_remotePath, ranges, sink, fields, quiet, remote, &received);
    m_fetched += received;
    if (got == transfer::RangesFetched::Stopped)
        return Result::Stopped;
    if (!written)
        return wholeInstead(view, m_small->errorText());
    // Each range must also have been filled to its end, which is when current reaches the number
    // of ranges.
    if (got != transfer::RangesFetched::All || current != ranges.size())
        return wholeInstead(view, QStringLiteral("entradas não obtidas por faixa"));

    // Each entry's header and content as the map says, before anything is staged.
    QFile small(m_small->path());
    if (!small.open(QIODevice::ReadOnly))
        return wholeInstead(view, small.errorString());
    QByteArray central;
    // The position in the small archive. Ranges were written back to back, so each entry starts
    // where the previous one ended: after one of 555 bytes, the next is at 555.
    qint64 at = 0;
    for (const int i : needed) {
        const MapEntry& e = m_map.entries[size_t(i)];
        small.seek(at);
        const QByteArray header = small.read(e.headerLength);
        QString why;
        // The header's length and name are compared first, because the data is decoded from the
        // position the map gives and a different header would shift it.
        const auto content = ZipDirectory::localHeaderLength(header) == e.headerLength &&
                                     header.mid(30, e.name.size()) == e.name
                                 ? decodeEntry(small, at + e.headerLength, e.dataLength, e.method,
                                               e.size, false, &why)
                                 : std::nullopt;
        if (!content || content->hash != e.hash) {
            small.close(); // Windows removes no file still open
            return wholeInstead(view, QStringLiteral("a entrada %1 não confere com o mapa %2")
                                          .arg(QString::fromUtf8(e.name), why));
        }
        QByteArray record = records[size_t(i)].record;
        // Only the offset of the local header changes. The entry's bytes are the archive's own, so
        // method, sizes and CRC in the record still hold.
        putZipField32(record.data() + 42, quint32(at));
        central += record;
        view.detail(QStringLiteral("entrada %1 baixada por faixa (%2 bytes)")
                        .arg(QString::fromUtf8(e.name))
                        .arg(e.rangeEnd() - e.headerOffset));
        at += e.rangeEnd() - e.headerOffset;
    }
    small.close();
    // The entries made by patches, stored as they are, their records otherwise the archive's.
    for (const auto& [i, content] : m_patched) {
        QByteArray record = records[size_t(i)].record;
        // Built before the record is edited below. The two must describe the same entry: stored,
        // without a descriptor, and with the content's size.
        QByteArray header = storedHeader(record, content.size());
        if (!m_small->write(header.constData(), header.size()) ||
            !m_small->write(content.constData(), content.size()))
            return wholeInstead(view, m_small->errorText());
        putZipField16(record.data() + 8, zipField16(record.constData() + 8) & ~0x0008);
        putZipField16(record.data() + 10, 0);
        // The compressed size becomes that of the plain content. The uncompressed size and CRC
        // stay, since the content has the hash the map gives for this entry.
        putZipField32(record.data() + 20, quint32(content.size()));
        putZipField32(record.data() + 42, quint32(at));
        central += record;
        at += header.size() + content.size();
    }
    // An entry is either fetched or patched, so the sum cannot exceed the map's entries, which
    // parse() limits to 65535.
    const quint16 count = quint16(needed.size() + m_patched.size());
    QByteArray end(22, '\0');
    putZipField32(end.data(), 0x06054b50);
    putZipField16(end.data() + 8, count);
    putZipField16(end.data() + 10, count);
    // The directory's size and its start. By now at has passed the last entry, which is where the
    // central records are written next. The fields left at zero say there is a single disk and no
    // comment.
    putZipField32(end.data() + 12, quint32(central.size()));
    putZipField32(end.data() + 16, quint32(at));
    if (!m_small->write(central.constData(), central.size()) ||
        !m_small->write(end.constData(), end.size()))
        return wholeInstead(view, m_small->errorText());
    view.detail(QStringLiteral("atualização parcial: %1 de %2 entradas baixadas por faixa, %3 "
                               "feitas por remendo, as demais iguais às instaladas; %4 bytes de %5")
                    .arg(needed.size())
                    .arg(m_map.entries.size())
                    .arg(m_patched.size())
                    .arg(m_fetched)
                    .arg(m_map.archiveSize));
    // Set only after the end record is written, so a failure or a stop on the way does not leave
    // it true.
    m_ready = true;
    return Result::Ready;
}

} // namespace install
