#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// The run journal's files: Logs/CentralVELOR-AAAA-MM.log under the main folder, one a month,
// the twelve newest kept. A main folder that does not exist is never made for them: the
// journal then goes to the user's own folder (platform::userStateFolder()).
namespace journalfile {

inline constexpr int kKept = 12;

// The last line of a record that could not be written whole.
inline constexpr char kIncomplete[] = "Registro incompleto: disco cheio";

QString folder(const QString& mainFolder);
QString path(const QString& mainFolder, QDate month);
// The user's own journal folder and the month's file in it.
QString fallbackFolder();
QString fallbackPath(QDate month);
// The month's file under an existing main folder, else in the user's own folder.
QString pathFor(const QString& mainFolder, QDate month);

enum class Written
{
    Whole,
    Incomplete, // the record's beginning, ending in a kIncomplete line
    Nothing
};

// Appends one record to the file at once, under the file's own lock so that other runs'
// records never mix with it, making the file's folder (never a main folder) when missing.
// When the disk fills up midway, what was written is cut back to whole lines ending in a
// kIncomplete line (or to nothing when even that does not fit). A close that fails (a share
// that lost the write-back) counts as nothing written. The reason in Portuguese goes to *why
// ("disco cheio" for a full disk).
Written append(const QString& path, const QByteArray& bytes, QString* why);

// Deletes the journal files beyond the kKept newest months; other files stay.
void prune(const QString& folder);

} // namespace journalfile
