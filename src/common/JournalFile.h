#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// The run journal's files: Logs/CentralVELOR-AAAA-MM.log under the main folder, one a month,
// the twelve newest kept.
namespace journalfile {

inline constexpr int kKept = 12;

QString folder(const QString& mainFolder);
QString path(const QString& mainFolder, QDate month);

// Appends bytes to the file, making its folder when missing; false with the reason in
// Portuguese in *why.
bool append(const QString& path, const QByteArray& bytes, QString* why);

// Deletes the journal files beyond the kKept newest months; other files stay.
void prune(const QString& folder);

} // namespace journalfile
