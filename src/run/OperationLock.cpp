/*
 * Holds one main folder for one operation through two lock files: one in the machine's lock
 * folder, named by a hash of the folder's real name, and one in the main folder itself when it
 * exists. take comes first and remembers the folder; holdMadeFolder follows once the operation has
 * created it. Only a Busy answer counts as a refusal.
 */
#include "run/OperationLock.h"

#include "common/Paths.h"
#include "platform/DefaultFolders.h"
#include "platform/RealPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {

// The main folder's one name: its nearest existing folder by its real path, then the parts
// still to be made as typed. A folder made meanwhile keeps the same name.
QString realName(const QString& mainFolder)
{
    QString existing = QDir::cleanPath(QFileInfo(mainFolder).absoluteFilePath());
    QStringList toBeMade;
    // Climbs to the nearest existing folder, keeping the missing names in order: with only /srv
    // present, /srv/a/b ends as /srv plus a, b.
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        // A root is its own parent; without this stop a missing drive would loop for ever.
        if (parent == existing)
            break;
        toBeMade.prepend(QFileInfo(existing).fileName());
        existing = parent;
    }
    QString real = platform::realFolderPath(existing);
    if (real.isEmpty())
        real = existing;
    QString name = QDir::cleanPath(QDir::fromNativeSeparators(real));
    for (const QString& part : toBeMade)
        name += QLatin1Char('/') + part;
    // On Windows names ignore case.
    if (paths::samePath(name, name.toLower()))
        name = name.toLower();
    return name;
}

} // namespace

QString OperationLock::busyText()
{
    return QStringLiteral("Outra atualização está em andamento nesta pasta principal.");
}

QString OperationLock::fileIn(const QString& mainFolder)
{
    return paths::in(mainFolder, QStringLiteral("CentralVELOR.lock"));
}

QString OperationLock::keyOf(const QString& mainFolder)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(realName(mainFolder).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32));
}

QString OperationLock::machineFileFor(const QString& mainFolder)
{
    return paths::in(platform::machineLockFolder(),
                     QStringLiteral("CentralVELOR-%1.lock").arg(keyOf(mainFolder)));
}

bool OperationLock::take(const QString& mainFolder)
{
    using State = platform::FileLock::State;
    m_mainFolder = mainFolder;
    if (m_machine.lock(machineFileFor(mainFolder), false) == State::Busy)
        return false;
    if (paths::folderExists(mainFolder) &&
        m_folder.lock(fileIn(mainFolder), false) == State::Busy) {
        // Given back so that a refused take leaves neither lock held.
        m_machine.unlock();
        return false;
    }
    return true;
}

bool OperationLock::holdMadeFolder()
{
    // Already locked, never taken or still missing: nothing to lock, which counts as success.
    if (m_folder.held() || m_mainFolder.isEmpty() || !paths::folderExists(m_mainFolder))
        return true;
    return m_folder.lock(fileIn(m_mainFolder), false) != platform::FileLock::State::Busy;
}
