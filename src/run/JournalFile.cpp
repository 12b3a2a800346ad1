#include "run/JournalFile.h"

#include "common/Paths.h"
#include "common/SystemErrorText.h"
#include "platform/DefaultFolders.h"
#include "platform/FileLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

namespace journalfile {

namespace {

QString monthFile(const QString& folder, QDate month)
{
    return paths::in(
        folder,
        QStringLiteral("CentralVELOR-%1.log").arg(month.toString(QStringLiteral("yyyy-MM"))));
}

QString reasonOf(const QFile& file)
{
    const QString reason = systemerror::textOf(file);
    return reason == systemerror::text(ENOSPC) ? QStringLiteral("disco cheio") : reason;
}

// After a write that stopped short: the file is cut back to whole lines of the record, the
// last one kIncomplete; lines are given up from the end until that line fits.
Written endIncomplete(QFile& file, qint64 start, const QByteArray& bytes)
{
    const QByteArray marker = QDateTime::currentDateTime()
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz "))
                                  .toLatin1() +
                              kIncomplete + '\n';
    qint64 kept = qBound<qint64>(0, file.size() - start, bytes.size());
    for (;;) {
        const qsizetype cut = kept > 0 ? bytes.lastIndexOf('\n', kept - 1) + 1 : 0;
        if (!file.resize(start + cut) || !file.seek(start + cut))
            return Written::Nothing;
        if (cut == 0) // not even the marker fits: leave nothing of the record
            return Written::Nothing;
        if (file.write(marker) == marker.size() && file.flush())
            return Written::Incomplete;
        // Give up at least a few blocks at a time, so a long record is not cut line by line.
        kept = qMax<qint64>(0, cut - 1 - 16384);
    }
}

} // namespace

QString folder(const QString& mainFolder)
{
    return paths::in(mainFolder, QStringLiteral("Logs"));
}

QString path(const QString& mainFolder, QDate month)
{
    return monthFile(folder(mainFolder), month);
}

QString fallbackFolder()
{
    return paths::in(platform::userStateFolder(), QStringLiteral("Logs"));
}

QString fallbackPath(QDate month)
{
    return monthFile(fallbackFolder(), month);
}

QString pathFor(const QString& mainFolder, QDate month)
{
    if (!mainFolder.trimmed().isEmpty() && paths::folderExists(mainFolder))
        return path(mainFolder, month);
    return fallbackPath(month);
}

Written append(const QString& path, const QByteArray& bytes, QString* why)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    QString reason;
    if (!paths::makeFolder(dir, &reason)) {
        *why = QStringLiteral("não foi possível criar a pasta %1: %2")
                   .arg(QDir::toNativeSeparators(dir), reason);
        return Written::Nothing;
    }
    // A FIFO or a device in the file's place would block or swallow the record.
    if (info.exists() && !info.isFile()) {
        *why = QStringLiteral("%1 não é um arquivo comum").arg(QDir::toNativeSeparators(path));
        return Written::Nothing;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        *why = reasonOf(file);
        return Written::Nothing;
    }
    // Another run appending to the same file waits for this record to be whole.
    platform::FileLock lock;
    if (lock.lock(path, true) == platform::FileLock::State::Failed) {
        *why = lock.why();
        return Written::Nothing;
    }
    // Opened before the lock: the end may have moved since.
    const qint64 start = file.size();
    if (!file.seek(start)) {
        *why = reasonOf(file);
        return Written::Nothing;
    }
    // A short write is no error yet: the next one gives the system's reason.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done == bytes.size() && file.flush()) {
        // A share that lost the write-back says so only here.
        file.close();
        if (file.error() == QFileDevice::NoError)
            return Written::Whole;
        *why = reasonOf(file);
        return Written::Nothing;
    }
    *why = reasonOf(file);
    if (why->isEmpty())
        *why = QStringLiteral("gravação incompleta");
    return endIncomplete(file, start, bytes);
}

void prune(const QString& folder)
{
    static const QRegularExpression name(QStringLiteral(R"(^CentralVELOR-\d{4}-\d{2}\.log$)"));
    QDir dir(folder);
    QStringList months;
    for (const QString& entry :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (name.match(entry).hasMatch())
            months << entry;
    // The names sort by month: the oldest come first.
    for (qsizetype i = 0; i + kKept < months.size(); ++i)
        dir.remove(months[i]);
}

} // namespace journalfile
