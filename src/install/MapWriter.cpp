#include "install/MapWriter.h"

#include "common/WholeFile.h"
#include "install/ContentMap.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace install {

bool writeContentMaps(const QString& root, const MapWriting& report, QString* why)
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
    std::sort(archives.begin(), archives.end());
    for (const QString& archive : archives) {
        const QString shown = tree.relativeFilePath(archive);
        const QString mapFile = archive + ContentMap::suffix;
        QString problem;
        const auto map = ContentMap::ofArchive(archive, &problem);
        if (!map) {
            if (QFileInfo::exists(mapFile) && !QFile::remove(mapFile)) {
                *why = QStringLiteral("não foi possível excluir %1").arg(mapFile);
                return false;
            }
            if (report.skipped)
                report.skipped(shown, problem);
            continue;
        }
        if (!WholeFile::save(mapFile, map->text(), why))
            return false;
        if (report.mapped)
            report.mapped(shown, int(map->entries.size()));
    }
    return true;
}

} // namespace install
