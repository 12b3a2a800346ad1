#include "fiscal/StagedPackage.h"

#include "common/OperationError.h"
#include "common/OperationView.h"
#include "common/Paths.h"
#include "common/PurgeFolder.h"
#include "install/StagedCommit.h"
#include "platform/OwnerLock.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

namespace fiscal {

using install::StagedCommit;

QString pathKey(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    return paths::nameCase == Qt::CaseInsensitive ? clean.toCaseFolded() : clean;
}

StagedPackage::StagedPackage(QString folder) : m_folder(std::move(folder))
{
    m_staging = std::make_unique<QTemporaryDir>(
        paths::in(m_folder, StagedCommit::stagingPrefix + QStringLiteral("XXXXXX")));
    if (!m_staging->isValid())
        return;
    // Held while this process works in it: another one leaves it alone.
    m_owner = std::make_unique<platform::OwnerLock>(m_staging->path() + QLatin1Char('/') +
                                                    StagedCommit::ownerFile);
}

bool StagedPackage::valid() const
{
    return m_staging->isValid();
}

QString StagedPackage::errorText() const
{
    return m_staging->errorString();
}

std::unique_ptr<StagedPackage> stagedPackage(const QString& folder)
{
    auto package = std::make_unique<StagedPackage>(folder);
    if (!package->valid())
        throw OperationError(
            QStringLiteral("Não foi possível criar a pasta de preparo do pacote em \"%1\": %2")
                .arg(folder, package->errorText()));
    return package;
}

void packageKept(OperationView& view)
{
    view.appendLine(QStringLiteral(" "));
    view.appendLine(
        QStringLiteral("Pacote não Atualizado: nenhum arquivo foi instalado ou excluído."));
}

StagedPackage::~StagedPackage()
{
    m_owner.reset(); // Windows deletes no file held open
    m_staging.reset();
}

QString StagedPackage::stagingFolder() const
{
    return m_staging->path();
}

bool StagedPackage::commit(OperationView& view)
{
    // Everything the staging folder holds but its owner's lock: the fetched files, and the
    // folders the list names (empty ones included). Nothing is left half-written there: a
    // failed or stopped package never gets here.
    const QDir staging(m_staging->path());
    const QString owner = staging.filePath(StagedCommit::ownerFile);
    std::vector<StagedCommit::Item> items;
    QDirIterator it(staging.path(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot |
                        QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString staged = it.next();
        if (staged == owner)
            continue;
        const QString target =
            paths::in(m_folder, QDir::toNativeSeparators(staging.relativeFilePath(staged)));
        const bool folder = it.fileInfo().isDir();
        items.push_back({target, folder ? QString() : staged});
        for (QString key = pathKey(target); key.size() > pathKey(m_folder).size();
             key = QFileInfo(key).path())
            m_brought.insert(key);
    }
    // Folders before what goes into them, files in a steady order.
    std::sort(items.begin(), items.end(),
              [](const StagedCommit::Item& a, const StagedCommit::Item& b) {
                  return a.target < b.target;
              });
    StagedCommit placing(m_folder, m_staging->path());
    QString why;
    const bool placed = placing.run(items, &why);
    for (const QString& left : placing.notUndone())
        view.failure(left);
    // An old file that could not be put back waits in the staging folder, not deleted.
    if (placing.keepStaging())
        m_staging->setAutoRemove(false);
    if (!placed) {
        m_brought.clear();
        view.failure(why);
    }
    return placed;
}

bool StagedPackage::brought(const QString& path) const
{
    return m_brought.contains(pathKey(path));
}

void removeAllBut(const StagedPackage& package, OperationView& view)
{
    const auto choose = [&package](const QString& path) {
        if (QFileInfo(path).fileName().startsWith(StagedCommit::stagingPrefix))
            return PurgeChoice::Keep; // this run's, or another's (recovered at its next run)
        if (!package.brought(path))
            return PurgeChoice::Delete;
        return QFileInfo(path).isDir() && !paths::isLink(path) ? PurgeChoice::KeepFolder
                                                               : PurgeChoice::Keep;
    };
    for (const NotDeleted& entry : PurgeFolder(package.folder(), choose))
        view.failure(QStringLiteral("não foi possível excluir %1: %2").arg(entry.path, entry.why));
}

} // namespace fiscal
