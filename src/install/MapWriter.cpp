/*
 * Writes a content map beside each ZIP archive of a tree, and patches from earlier archives of the
 * same name. writeContentMaps takes the archives in order: it reads the map, has writePatches add
 * the patches to it, and saves it last. prunePatches then keeps in the patch folder only the
 * patches written in this run. An archive that cannot be mapped is reported and passed over, while
 * a failed write or removal ends the whole run.
 */
#include "install/MapWriter.h"

#include "common/WholeFile.h"
#include "install/ContentMap.h"
#include "install/EntryContent.h"
#include "install/EntryPatch.h"
#include "signing/Sha256Stream.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace install {

namespace {

// Unlike the report's callbacks, why is not optional: it is written without a check.
bool writerFailed(QString* why, const QString& text)
{
    *why = text;
    return false;
}

QByteArray patchHash(const QByteArray& bytes)
{
    signing::Sha256Stream stream;
    stream.add(bytes.constData(), bytes.size());
    return stream.result();
}

// Earlier archives of the same name below `earlier`, by name as the file system compares it.
QStringList earlierArchives(const QString& earlier, const QString& name)
{
    QStringList found;
    if (earlier.isEmpty())
        return found;
    QDirIterator it(earlier, {name}, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    // The iterator gives no fixed order; sorted, the same tree gives its patches in the same order
    // on every run.
    std::sort(found.begin(), found.end());
    return found;
}

// The old patches of an archive go, so that only this map's are published; the folder too
// when none is left.
bool prunePatches(const QString& folder, const QSet<QString>& kept, QString* why)
{
    if (!QFileInfo(folder).isDir())
        return true;
    // Matches patch names only, two SHA-256 hashes in hex joined by a hyphen, so other files in
    // the folder are not taken for stale patches.
    static const QRegularExpression patchFile(QStringLiteral("^[0-9a-f]{64}-[0-9a-f]{64}\\.zst$"));
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const bool stale = patchFile.match(name).hasMatch() && !kept.contains(name);
        // SHA256SUMS files go only when no patch is kept, since they would otherwise hold back the
        // removal of the folder.
        const bool signing = name.startsWith(QLatin1String("SHA256SUMS")) && kept.isEmpty();
        if ((stale || signing) && !QFile::remove(dir.filePath(name)))
            return writerFailed(
                why, QStringLiteral("não foi possível excluir %1").arg(dir.filePath(name)));
    }
    // rmdir removes only an empty folder, and its result is ignored: a folder with some other file
    // in it stays.
    if (kept.isEmpty())
        dir.rmdir(folder);
    return true;
}

// The patches of each changed entry from each earlier content of its name.
bool writePatches(const QString& archive, ContentMap& map, const QString& earlier, QString* why)
{
    const QString folder = archive + ContentMap::patchFolderSuffix;
    QSet<QString> written;
    // Without an earlier folder the archive is not opened and the loop finds nothing, but the
    // pruning at the end still runs.
    QFile current(archive);
    if (!earlier.isEmpty() && !current.open(QIODevice::ReadOnly))
        return writerFailed(why, QStringLiteral("%1: %2").arg(archive, current.errorString()));
    for (const QString& old : earlierArchives(earlier, QFileInfo(archive).fileName())) {
        // The earlier folder may hold the release tree itself; canonical paths recognise the same
        // archive through links too.
        if (QFileInfo(old).canonicalFilePath() == QFileInfo(archive).canonicalFilePath())
            continue;
        QString problem;
        const auto oldMap = ContentMap::ofArchive(old, &problem);
        QFile oldFile(old);
        if (!oldMap || !oldFile.open(QIODevice::ReadOnly))
            continue; // an earlier archive that cannot be read gives no patches
        for (size_t i = 0; i < map.entries.size(); ++i) {
            const MapEntry& to = map.entries[i];
            if (to.size == 0 || to.size > patchedEntryLimit || to.name.endsWith('/'))
                continue;
            for (const MapEntry& from : oldMap->entries) {
                const QString name = ContentMap::patchName(from.hash, to.hash);
                // The name comes from the two hashes, so an old content found in several earlier
                // releases gives one patch, not one for each.
                if (from.name != to.name || from.hash == to.hash || from.size > patchedEntryLimit ||
                    written.contains(name))
                    continue;
                const auto oldContent = decodeEntry(oldFile, from.dataOffset, from.dataLength,
                                                    from.method, from.size, true, &problem);
                const auto newContent = decodeEntry(current, to.dataOffset, to.dataLength,
                                                    to.method, to.size, true, &problem);
                if (!oldContent || !newContent)
                    continue;
                const auto patch = makePatch(oldContent->content, newContent->content, &problem);
                // Measured against the entry as stored, which is what a range would fetch: for
                // 1000 stored bytes a patch of 500 is written, one of 501 is not.
                if (!patch || double(patch->size()) > patchShare * double(to.dataLength))
                    continue; // the range is as cheap
                // mkpath leaves no text of its own, so the message is made here only while why is
                // empty; a caller must pass it in empty.
                if (!QDir().mkpath(folder) ||
                    !WholeFile::save(QDir(folder).filePath(name), *patch, why))
                    return why->isEmpty()
                               ? writerFailed(
                                     why, QStringLiteral("não foi possível criar %1").arg(folder))
                               : false;
                written.insert(name);
                // The patch refers to its entry by index, so the order of map.entries must not
                // change after this.
                map.patches.push_back({int(i), from.hash, patch->size(), patchHash(*patch)});
            }
        }
    }
    // Pruned last, when the names to keep are known; a patch rewritten under its old name stays.
    return prunePatches(folder, written, why);
}

} // namespace

bool writeContentMaps(const QString& root, const QString& earlier, const MapWriting& report,
                      QString* why)
{
    const QDir tree(QFileInfo(root).absoluteFilePath());
    QStringList archives;
    QDirIterator it(tree.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
            archives << file;
    }
    // The list is complete before the first map or patch is written, so the walk never meets files
    // made by this run.
    std::sort(archives.begin(), archives.end());
    for (const QString& archive : archives) {
        const QString shown = tree.relativeFilePath(archive);
        const QString mapFile = archive + ContentMap::suffix;
        QString problem;
        auto map = ContentMap::ofArchive(archive, &problem);
        if (!map) {
            if (QFileInfo::exists(mapFile) && !QFile::remove(mapFile))
                return writerFailed(why,
                                    QStringLiteral("não foi possível excluir %1").arg(mapFile));
            // With nothing kept, every patch in the folder counts as stale.
            if (!prunePatches(archive + ContentMap::patchFolderSuffix, {}, why))
                return false;
            if (report.skipped)
                report.skipped(shown, problem);
            continue;
        }
        // Must come before text() is taken: writePatches adds to the map the patches to be saved
        // with it.
        if (!writePatches(archive, *map, earlier, why))
            return false;
        if (!WholeFile::save(mapFile, map->text(), why))
            return false;
        if (report.mapped)
            report.mapped(shown, int(map->entries.size()), int(map->patches.size()));
    }
    return true;
}

} // namespace install
