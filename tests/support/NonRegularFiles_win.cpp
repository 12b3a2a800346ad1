/*
 * Reports that no special files can be made, and hides files by setting an attribute.
 */
#include "support/NonRegularFiles.h"

#include <QDir>

#include <windows.h>

QStringList makeNonRegularFiles(const TempDir&)
{
    return {};
}

bool makeFifo(const QString&)
{
    return false;
}

QString makeHidden(const QString& path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // Adds the hidden bit to the attributes already there; a path that cannot be read is returned
    // unchanged.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
    return path;
}
