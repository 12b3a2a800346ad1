#include "platform/DefaultFolders.h"

#include <QDir>

#include <shlobj.h>
#include <windows.h>

namespace platform {

namespace {

QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return folder;
}

QString environmentFolder(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? QDir::toNativeSeparators(value)
                                                           : QString();
}

} // namespace

QString defaultMainFolder()
{
    return QStringLiteral("C:\\VELORSYSTEMS");
}

QString userStateFolder()
{
    QString base = environmentFolder("LOCALAPPDATA");
    if (base.isEmpty())
        base = knownFolder(FOLDERID_LocalAppData);
    if (base.isEmpty())
        base = QDir::toNativeSeparators(QDir::tempPath());
    return base + QStringLiteral("\\VELOR SYSTEMS\\Central de Atualizações");
}

QString machineLockFolder()
{
    // The system's own answer first: a variable of one process must not give it another folder.
    QString base = QDir::toNativeSeparators(knownFolder(FOLDERID_ProgramData));
    if (base.isEmpty())
        base = environmentFolder("ProgramData");
    // Its root: a folder one user made there need not let another make files in it.
    return !base.isEmpty() ? base : QDir::toNativeSeparators(QDir::tempPath());
}

} // namespace platform
