/*
 * Claims a main folder through two lock files: the machine-wide one first, then, if the folder
 * exists, the one inside it. If either is busy the operation is refused and neither stays held.
 */
#include "common/OperationLock.h"

#include "common/Paths.h"
#include "platform/DefaultFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {

// The same folder however it was typed: absolute, cleaned, and on Windows in one case.
QString machineLockFile(const QString& mainFolder)
{
    QString key = QDir::cleanPath(QFileInfo(mainFolder).absoluteFilePath());
    // A path equals its own lower-case form where names ignore case, so there C:/Dados and
    // c:/dados share one key. Where case counts, only a path already in lower case passes, and
    // lowering it changes nothing.
    if (paths::samePath(key, key.toLower()))
        key = key.toLower();
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return paths::in(platform::machineLockFolder(),
                     QStringLiteral("CentralVELOR-%1.lock").arg(QString::fromLatin1(hash)));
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

bool OperationLock::take(const QString& mainFolder)
{
    using State = platform::FileLock::State;
    if (m_machine.lock(machineLockFile(mainFolder), false) == State::Busy)
        return false;
    if (paths::folderExists(mainFolder) &&
        m_folder.lock(fileIn(mainFolder), false) == State::Busy) {
        // Without this, a refused call would go on blocking other operations through the
        // machine-wide file.
        m_machine.unlock();
        return false;
    }
    return true;
}
