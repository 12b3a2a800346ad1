/*
 * Finds the latest scheduled run in the journal files and sums it up in one status line. A run is
 * spread over several records, tied together by the start time in a field that partField() makes
 * and recordsIn() reads back. last() walks the months from newest to oldest and gathers the parts
 * sharing the latest start time, until the set is full or a month no longer mentions the run.
 * statusText() then words that summary.
 */
#include "run/LastScheduledRun.h"

#include "run/JournalFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace scheduledrun {

namespace {

// 16 MB from the end of each file, which bounds the time and memory a large month costs.
constexpr qint64 kTail = 16 << 20;
constexpr int kStampSize = 24; // "yyyy-MM-dd HH:mm:ss.zzz "

const QString kField = QStringLiteral("Execução agendada: ");

struct Found
{
    QString started;
    int count = 0;
    Part part;
};

// The scheduled runs' records in the last kTail bytes of path; with onlyFor, only those of
// that main folder.
std::vector<Found> recordsIn(const QString& path, const QString& onlyFor)
{
    std::vector<Found> found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    const qint64 start = qMax<qint64>(0, file.size() - kTail);
    if (!file.seek(start))
        return found;
    QByteArray bytes = file.read(kTail);
    if (start > 0) // the first line may be cut
        bytes.remove(0, bytes.indexOf('\n') + 1);

    static const QRegularExpression part(QStringLiteral("^Campo: ") + kField +
                                         QStringLiteral("(\\S+) \\((\\d+) de (\\d+)\\)$"));
    const QString folderLine = QStringLiteral("Campo: Pasta principal: ") + onlyFor;
    // Set at the part line and dropped at the end line, so a record without its "=== Fim" is not
    // counted.
    std::optional<Found> current;
    QString operation;
    bool ours = false;
    for (const QByteArray& raw : bytes.split('\n')) {
        if (raw.size() <= kStampSize)
            continue;
        const QString line = QString::fromUtf8(raw.mid(kStampSize));
        if (line.startsWith(QStringLiteral("=== Operação: "))) {
            operation = line.mid(14);
            current.reset();
            // With no folder to check, each record counts; otherwise it must name the folder
            // before its end line.
            ours = onlyFor.isEmpty();
            continue;
        }
        if (!operation.endsWith(kMark))
            continue;
        if (line == folderLine)
            ours = true;
        if (const QRegularExpressionMatch m = part.match(line); m.hasMatch()) {
            // "(2 de 3)" gives index 2 and count 3; the result stays -1 until a "Resultado: " line
            // is met.
            current = Found{m.captured(1), m.captured(3).toInt(),
                            Part{m.captured(2).toInt(), operation.chopped(kMark.size()), -1}};
        } else if (current && line.startsWith(QLatin1String("Resultado: "))) {
            // The mark takes 11 characters, so "Resultado: 1 (concluída com falhas)" gives 1.
            current->part.result = line.mid(11, 1).toInt();
        } else if (current && ours && line.startsWith(QLatin1String("=== Fim"))) {
            found.push_back(*current);
            current.reset();
        }
    }
    return found;
}

struct JournalFile
{
    QString path;
    QString onlyFor; // the user's own folder holds other main folders' records too
};

// The journal files of both folders, newest month first.
std::vector<std::vector<JournalFile>> months(const QString& mainFolder)
{
    // Keyed by file name: its yyyy-MM sorts as text, so greater<> puts the newest month first, and
    // both folders' files for one month share an entry.
    std::map<QString, std::vector<JournalFile>, std::greater<>> byMonth;
    const QString own = journalfile::folder(mainFolder);
    for (const QString& folder : {own, journalfile::fallbackFolder()}) {
        const QDir dir(folder);
        const QStringList names =
            dir.entryList({QStringLiteral("CentralVELOR-\?\?\?\?-\?\?.log")}, QDir::Files);
        for (const QString& name : names)
            byMonth[name].push_back(
                {dir.filePath(name),
                 folder == own ? QString() : QDir::toNativeSeparators(mainFolder)});
    }
    std::vector<std::vector<JournalFile>> files;
    for (auto& [month, paths] : byMonth)
        files.push_back(paths);
    return files;
}

} // namespace

QString resultText(int result)
{
    switch (result) {
    case 0:
        return QStringLiteral("concluída sem falhas");
    case 1:
        return QStringLiteral("concluída com falhas");
    case 2:
        return QStringLiteral("encerrada antes do fim");
    }
    return QStringLiteral("sem resultado");
}

// Must match the pattern in recordsIn(), which takes runStarted as one stretch without spaces.
QString partField(const QString& runStarted, int index, int count)
{
    return kField + QStringLiteral("%1 (%2 de %3)").arg(runStarted).arg(index).arg(count);
}

std::optional<Summary> last(const QString& mainFolder)
{
    // The user's folder holds records of every main folder that was missing: only those
    // naming this one count.
    std::optional<QString> newest;
    std::map<int, Found> parts;
    for (const std::vector<JournalFile>& month : months(mainFolder)) {
        bool seen = false;
        for (const JournalFile& file : month)
            for (const Found& f : recordsIn(file.path, file.onlyFor)) {
                // ISO dates of one form sort by time as text; a later start discards the parts
                // gathered so far.
                if (!newest || f.started > *newest) {
                    newest = f.started;
                    parts.clear();
                }
                if (f.started == *newest) {
                    parts[f.part.index] = f;
                    seen = true;
                }
            }
        // A run's records end in the month it ended; one that began in the month before may
        // have its first records there.
        if (newest && !seen)
            break;
        // If a run of 3 crosses a month's end, the newer file may hold parts 2 and 3: 2 < 3 goes
        // on to the older file for part 1.
        if (newest && !parts.empty() && int(parts.size()) >= parts.begin()->second.count)
            break;
    }
    if (!newest)
        return std::nullopt;
    Summary summary;
    summary.started = QDateTime::fromString(*newest, Qt::ISODate);
    for (const auto& [index, f] : parts) {
        summary.count = f.count;
        summary.parts.push_back(f.part);
    }
    return summary;
}

QString statusText(const Summary& s)
{
    int worst = 0;
    QStringList failed;
    for (const Part& part : s.parts) {
        // A part without a result counts as ended early.
        const int result = part.result < 0 ? 2 : part.result;
        if (result > 0)
            failed << part.operation;
        worst = std::max(worst, result);
    }
    QString how = resultText(worst);
    if (!failed.isEmpty())
        how += QStringLiteral(" (%1)").arg(failed.join(QStringLiteral(", ")));
    // With 2 of 3 parts and one failed, the text is "interrompida: 2 de 3 operações registradas,
    // concluída com falhas (name)"; with none failed, how is dropped, so a broken run never reads
    // as a success.
    if (int(s.parts.size()) < s.count)
        how = QStringLiteral("interrompida: %1 de %2 operações registradas")
                  .arg(s.parts.size())
                  .arg(s.count) +
              (failed.isEmpty() ? QString() : QStringLiteral(", ") + how);
    return QStringLiteral("Última execução agendada: %1, %2")
        .arg(s.started.toString(QStringLiteral("dd/MM/yyyy HH:mm")), how);
}

} // namespace scheduledrun
