/*
 * Holds nothing, and marks a file read-only through its permissions.
 */
#include "support/HeldFiles.h"

#include <QFile>

// Empty, but unique_ptr needs the complete type to destroy it.
struct HeldFile::Handle
{
};

HeldFile::HeldFile(const QString&)
{
}

HeldFile::~HeldFile() = default;

bool HeldFile::holds() const
{
    return false;
}

bool makeReadOnly(const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ReadOther);
}

bool isReadOnly(const QString& path)
{
    // A missing file does not count as read-only.
    return QFile::exists(path) && !(QFile::permissions(path) & QFileDevice::WriteOwner);
}
