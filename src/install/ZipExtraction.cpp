// The extraction's staging: each entry checked and read into a staging folder inside the
// destination (or found already there, byte for byte), then the commit that puts them in place.
// The archive is read in ZipReader, the staged files written by StagingWriter.

#include "install/ZipExtraction.h"

#include "common/OperationError.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "common/SystemErrorText.h"
#include "install/StagedCommit.h"
#include "install/StagingWriter.h"
#include "install/ZipReader.h"
#include "platform/ArchiveEntryName.h"
#include "platform/CreationMask.h"
#include "platform/FileAttributes.h"
#include "platform/OwnerLock.h"
#include "platform/ScopedUtf8Locale.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <archive_entry.h>
#include <cstring>
#include <limits>

namespace install {

namespace {

// The name as a log line can show it: no line breaks of its own.
QString shown(QString name)
{
    for (QChar& c : name)
        if (c == QChar(0) || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char('?');
    return name;
}

// The nearest folder of path that exists, for the disk it is on.
QString existingFolder(QString path)
{
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

} // namespace

ZipExtraction::ZipExtraction(QString archive, QString destination, QString oemCodePage)
    : m_archive(std::move(archive)), m_destination(std::move(destination)),
      m_codePage(std::move(oemCodePage))
{
}

ZipExtraction::~ZipExtraction() = default;

ZipExtraction::Staged ZipExtraction::stage(OperationView& view)
{
    // libarchive converts names through the thread's character type: make it UTF-8 here, so
    // names read the same whatever locale the process was started in.
    const platform::ScopedUtf8Locale utf8Names;
    m_items.clear();
    m_leftOut = 0;
    checkSpace();
    const auto openAt = [this](int index) {
        auto reader = std::make_unique<ZipReader>(m_archive, m_codePage);
        reader->skipTo(index);
        return reader;
    };
    auto reader = openAt(0);
    m_creationMask = platform::creationMask(); // once: on Linux a read of /proc
    StagingWriter writer(m_creationMask);
    QHash<QString, std::pair<QString, int>> written; // target -> the entry and its number
    // Nothing below the destination changes while the entries are read: each folder's real
    // path is looked up once.
    paths::Containment containment(m_destination);
    for (int index = 0;; ++index) {
        if (view.stopRequested())
            return Staged::Aborted;
        archive_entry* entry = reader->next();
        if (!entry)
            break;
        const QString name = platform::archiveEntryName(entry);
        const auto type = archive_entry_filetype(entry);
        if (name.isEmpty()) {
            const char* raw = archive_entry_pathname(entry);
            leaveOut(raw ? QString::fromLatin1(raw) : QStringLiteral("(entrada %1)").arg(index + 1),
                     QStringLiteral("nome ilegível"), view);
            continue;
        }
        if (archive_entry_hardlink(entry) || type == AE_IFLNK) {
            leaveOut(name, QStringLiteral("link"), view);
            continue;
        }
        if (type != AE_IFREG && type != AE_IFDIR) {
            leaveOut(name, QStringLiteral("não é arquivo nem pasta"), view);
            continue;
        }
        bool present = false;
        const std::optional<QString> target = containment.contained(name, &present);
        if (!target) {
            leaveOut(name, QStringLiteral("fora da pasta"), view);
            continue;
        }
        // Left out here as on Windows, where it could not be written at all.
        if (const std::optional<QString> why = paths::unholdableReason(name)) {
            leaveOut(name, *why, view);
            continue;
        }
        if (type == AE_IFDIR) {
            m_items.push_back({*target, {}});
            continue;
        }
        for (;;) {
            QString error;
            const EntryResult result =
                stageFile(*reader, writer, entry, index, *target,
                          present && !written.contains(writtenKey(*target)), view, error);
            if (result == EntryResult::Staged) {
                noteRepeat(written, *target, name, index + 1, view);
                break;
            }
            // The question's record in the run journal holds each failing read's error.
            const auto answer = view.askDamagedEntry(name, error);
            if (answer == OperationView::DamagedEntryAnswer::Abort) {
                view.failure(QStringLiteral("entrada \"%1\" danificada: %2; descompressão anulada")
                                 .arg(shown(name), error));
                return Staged::Aborted;
            }
            if (answer == OperationView::DamagedEntryAnswer::Skip) {
                leaveOut(name, QStringLiteral("danificado: ") + error, view);
                if (result == EntryResult::ReaderLost)
                    reader = openAt(index + 1);
                break;
            }
            reader = openAt(index); // retry: read the entry again from its header
            entry = reader->next();
        }
    }
    writer.drain();
    return Staged::Complete;
}

ZipExtraction::EntryResult ZipExtraction::stageFile(ZipReader& reader, StagingWriter& writer,
                                                    archive_entry* entry, int index,
                                                    const QString& target, bool mayBeInPlace,
                                                    OperationView& view, QString& error)
{
    const qint64 size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    const qint64 mtimeMs =
        archive_entry_mtime_is_set(entry)
            ? qint64(archive_entry_mtime(entry)) * 1000 + archive_entry_mtime_nsec(entry) / 1000000
            : -1;
    const int mode = archive_entry_perm(entry) & 0777;
    // An update mostly brings files the installation already has. One that is already there
    // with this size, time and permissions is read alongside the entry, and nothing is
    // written for it when every byte is the same; at the first difference the bytes read so
    // far go to the staging file and the rest follows as for any entry.
    QFile present(target);
    QByteArray same;
    bool comparing = mayBeInPlace && size > 0 && size <= comparedLimit && mtimeMs >= 0 &&
                     alreadyThere(target, size, mtimeMs, mode) && present.open(QIODevice::ReadOnly);
    QString staged;
    const auto startStaging = [&] {
        comparing = false;
        present.close();
        staged = stagingFolderFor(target) + QLatin1Char('/') + QString::number(index);
        writer.open(staged);
        writer.write(same.constData(), size_t(same.size()));
        same.clear();
    };
    if (!comparing)
        startStaging();

    view.setBarPosition(OperationView::Bar::Current, 0);
    int shown = 0;
    qint64 done = 0;
    for (;;) {
        const void* buffer = nullptr;
        size_t length = 0;
        la_int64_t offset = 0;
        const int result = reader.readBlock(&buffer, &length, &offset);
        if (result == ARCHIVE_EOF)
            break;
        if (result != ARCHIVE_OK) {
            error = reader.error();
            if (!comparing)
                writer.discard();
            return result == ARCHIVE_FATAL ? EntryResult::ReaderLost : EntryResult::Damaged;
        }
        if (offset != done) // ZIP data has no holes
            throw OperationError(
                ZipReader::cannotRead(m_archive, QStringLiteral("dados fora de ordem")));
        if (comparing) {
            const QByteArray theirs = present.read(qint64(length));
            if (theirs.size() == qsizetype(length) &&
                std::memcmp(theirs.constData(), buffer, length) == 0)
                same.append(static_cast<const char*>(buffer), qsizetype(length));
            else
                startStaging();
        }
        if (!comparing)
            writer.write(buffer, length);
        done = offset + qint64(length);
        if (size > 0) {
            const int percent = int(std::min<qint64>(done * 100 / size, 100));
            if (percent != shown) {
                shown = percent;
                view.setBarPosition(OperationView::Bar::Current, percent);
            }
        }
    }
    if (comparing && !(done == size && present.atEnd()))
        startStaging(); // the entry ended early, or the file there goes on
    if (shown != 100)
        view.setBarPosition(OperationView::Bar::Current, 100);
    if (comparing)
        return EntryResult::Staged; // the same file is there: nothing to put in place
    writer.finish(mtimeMs, mode);
    m_items.push_back({target, staged});
    return EntryResult::Staged;
}

// Whether the file at target looks like what the entry would make of it: a regular file of
// the same size, modification time and permissions. Its bytes decide.
bool ZipExtraction::alreadyThere(const QString& target, qint64 size, qint64 mtimeMs, int mode) const
{
    const QFileInfo info(target);
    return info.size() == size && info.lastModified().toMSecsSinceEpoch() == mtimeMs &&
           platform::extractedAlike(target, mode, m_creationMask);
}

QString ZipExtraction::writtenKey(const QString& target)
{
    return paths::nameCase == Qt::CaseInsensitive ? target.toLower() : target;
}

// One staging subfolder per destination folder: folders of the size of the final ones are
// quicker to fill than one folder holding every file.
QString ZipExtraction::stagingFolderFor(const QString& target)
{
    ensureStagingFolder();
    const QString folder = QFileInfo(target).path();
    auto it = m_stagingFolders.constFind(folder);
    if (it == m_stagingFolders.cend()) {
        const QString staging =
            m_staging->path() + QLatin1Char('/') + QString::number(m_stagingFolders.size());
        QString why;
        if (!paths::makeFolder(staging, &why))
            throw OperationError(cannotCreate(staging) + QStringLiteral(": ") + why);
        it = m_stagingFolders.insert(folder, staging);
    }
    return *it;
}

void ZipExtraction::ensureStagingFolder()
{
    if (m_staging)
        return;
    QString why;
    if (!paths::makeFolder(m_destination, &why))
        throw OperationError(cannotCreate(m_destination) + QStringLiteral(": ") + why);
    m_staging = std::make_unique<QTemporaryDir>(
        paths::in(m_destination, StagedCommit::stagingPrefix + QStringLiteral("XXXXXX")));
    if (!m_staging->isValid()) // it has no name then: the folder it goes in is named
        throw OperationError(
            QStringLiteral("Não foi possível criar a pasta temporária da atualização em \"%1\": %2")
                .arg(m_destination, systemerror::textOfReport(m_staging->errorString())));
    // Held while this process works in it: another one leaves it alone.
    m_owner = std::make_unique<platform::OwnerLock>(m_staging->path() + QLatin1Char('/') +
                                                    StagedCommit::ownerFile);
}

// The last entry of a name wins, as the archive orders them; the one it replaces is named.
void ZipExtraction::noteRepeat(QHash<QString, std::pair<QString, int>>& written,
                               const QString& target, const QString& name, int number,
                               OperationView& view)
{
    const QString key = writtenKey(target);
    const auto earlier = written.constFind(key);
    if (earlier != written.cend()) {
        view.appendLine(QStringLiteral("   -> ") + shown(name) +
                        QStringLiteral(" .. Substitui a Entrada Anterior de Mesmo Nome (") +
                        shown(earlier->first) + QLatin1Char(')'));
        view.detail(QStringLiteral("entrada %1 \"%2\" substitui a entrada %3 \"%4\", de mesmo nome")
                        .arg(number)
                        .arg(shown(name))
                        .arg(earlier->second)
                        .arg(shown(earlier->first)));
    }
    written.insert(key, {name, number});
}

void ZipExtraction::leaveOut(const QString& name, const QString& why, OperationView& view)
{
    ++m_leftOut;
    view.appendLine(QStringLiteral("   -> ") + shown(name) + QStringLiteral(" .. Não Extraído (") +
                    why + QLatin1Char(')'));
    view.failure(QStringLiteral("entrada \"%1\" não extraída: %2").arg(shown(name), why));
}

// Sizes as the headers give them: a small archive can expand to more than the disk holds. The
// central directory has them all in one place; where it cannot be read plainly, each entry's
// header tells.
void ZipExtraction::checkSpace()
{
    std::optional<qint64> sized = ZipReader::directorySize(m_archive);
    if (!sized) {
        ZipReader reader(m_archive, m_codePage);
        qint64 total = 0;
        while (archive_entry* entry = reader.next()) {
            if (archive_entry_filetype(entry) != AE_IFREG || !archive_entry_size_is_set(entry))
                continue;
            const qint64 size = std::max<qint64>(archive_entry_size(entry), 0);
            total = size > std::numeric_limits<qint64>::max() - total
                        ? std::numeric_limits<qint64>::max()
                        : total + size;
        }
        sized = total;
    }
    const qint64 total = *sized;
    const QStorageInfo disk(existingFolder(m_destination));
    if (!disk.isValid())
        return;
    const qint64 available = disk.bytesAvailable();
    if (total > available)
        throw OperationError(
            QStringLiteral("O arquivo compactado \"%1\" precisa de %2 bytes "
                           "descompactado, mas o disco de \"%3\" tem só %4 "
                           "bytes livres.")
                .arg(m_archive, QString::number(total), m_destination, QString::number(available)));
}

bool ZipExtraction::writes(const QString& path) const
{
    for (const Item& item : m_items)
        if (!item.staged.isEmpty() && paths::samePath(item.target, path))
            return true;
    return false;
}

// Once the plan is on disk the files take their places; a failure undoes them.
bool ZipExtraction::commit(QString* why)
{
    m_notUndone.clear();
    if (m_items.empty()) {
        discardStaging();
        return true;
    }
    ensureStagingFolder();
    StagedCommit placing(m_destination, m_staging->path());
    placing.keepPresent(m_keepPresent);
    std::vector<StagedCommit::Item> items;
    items.reserve(m_items.size());
    for (const Item& item : m_items)
        items.push_back({item.target, item.staged});
    m_items.clear();
    const bool placed = placing.run(items, why);
    m_notUndone = placing.notUndone();
    m_replacedWhileOpen = placing.replacedWhileOpen();
    // An old file that could not be put back stays in the staging folder, not deleted.
    if (placing.keepStaging())
        m_staging->setAutoRemove(false);
    else
        discardStaging();
    return placed;
}

void ZipExtraction::discardStaging()
{
    m_stagingFolders.clear();
    m_owner.reset(); // Windows deletes no file held open
    m_staging.reset();
}

} // namespace install
