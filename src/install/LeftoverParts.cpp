/*
 * Deletes part files that interrupted downloads left beside their targets. The targets are grouped
 * by folder, and each file listed there is matched to a target by its name.
 */
#include "install/LeftoverParts.h"

#include "common/OperationView.h"
#include "common/Paths.h"
#include "platform/OwnerLock.h"
#include "transfer/PartFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace install {

void removeLeftoverParts(const QStringList& targets, OperationView& view)
{
    QHash<QString, QSet<QString>> byFolder;
    for (const QString& target : targets) {
        const QFileInfo info(target);
        byFolder[info.path()].insert(info.fileName());
    }
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        const QString& folder = it.key();
        if (!paths::folderExists(folder))
            continue;
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System |
                                                         QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            // The target's name is what stands before the last dot: "a.zip.x" gives "a.zip".
            // isPartOf must still accept the whole name, so another file that merely starts like a
            // target is kept.
            const QString targetName = name.left(name.lastIndexOf(QLatin1Char('.')));
            if (!it.value().contains(targetName) || !transfer::PartFile::isPartOf(name, targetName))
                continue;
            const QString path = paths::in(folder, name);
            // A part that is not removed stays without a word in the journal.
            if (platform::removeIfUnowned(path))
                view.detail(
                    QStringLiteral("arquivo parcial de uma execução interrompida excluído: %1")
                        .arg(path));
        }
    }
}

} // namespace install
