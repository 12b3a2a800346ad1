/*
 * Names the monthly journal files, appends records to them and deletes the oldest. The names built
 * by path() and the pattern in prune() must agree, or old months would no longer be recognised and
 * would pile up. No file stays open between calls: append() opens the file, writes and closes it
 * each time.
 */
#include "common/JournalFile.h"

#include "common/Paths.h"
#include "common/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace journalfile {

QString folder(const QString& mainFolder)
{
    return paths::in(mainFolder, QStringLiteral("Logs"));
}

QString path(const QString& mainFolder, QDate month)
{
    return paths::in(
        folder(mainFolder),
        QStringLiteral("CentralVELOR-%1.log").arg(month.toString(QStringLiteral("yyyy-MM"))));
}

// Unlike in inputfile::read, why must not be null: each failure writes through it unchecked.
bool append(const QString& path, const QByteArray& bytes, QString* why)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    QString reason;
    if (!paths::makeFolder(dir, &reason)) {
        *why = QStringLiteral("não foi possível criar a pasta %1: %2")
                   .arg(QDir::toNativeSeparators(dir), reason);
        return false;
    }
    // A FIFO or a device in the file's place would block or swallow the record.
    if (info.exists() && !info.isFile()) {
        *why = QStringLiteral("%1 não é um arquivo comum").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *why = systemerror::textOf(file);
        return false;
    }
    // write() may only fill a buffer, so flush() is needed for a full disk to show here. After a
    // failure, part of the bytes may already be in the file.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *why = systemerror::textOf(file);
        return false;
    }
    // close() returns nothing, so a failure while closing is found through error().
    file.close();
    if (file.error() != QFileDevice::NoError) {
        *why = systemerror::textOf(file);
        return false;
    }
    return true;
}

void prune(const QString& folder)
{
    static const QRegularExpression name(QStringLiteral(R"(^CentralVELOR-\d{4}-\d{2}\.log$)"));
    QDir dir(folder);
    // With 14 matching names the loop at the end removes indexes 0 and 1; with 12 or fewer it
    // removes none.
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
