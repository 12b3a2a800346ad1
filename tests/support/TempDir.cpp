/*
 * Builds native paths inside a temporary folder and reads or writes whole files there. The folder
 * lasts as long as its TempDir, so paths taken from it must not be used afterwards.
 */
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Paths in the platform's own form ("\" on Windows), as the program joins its folders.
TempDir::TempDir()
    : m_dir(QDir::tempPath() + "/cv-test-XXXXXX"), m_path(QDir::toNativeSeparators(m_dir.path()))
{
}

QString TempDir::file(const QString& relative) const
{
    return m_path + QDir::separator() + QDir::toNativeSeparators(relative);
}

QString TempDir::write(const QString& relative, const QByteArray& bytes) const
{
    const QString full = file(relative);
    // Opening a file for writing does not create its parent folders.
    QDir().mkpath(QFileInfo(full).path());
    QFile out(full);
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
    return full;
}

QByteArray readAll(const QString& path)
{
    QFile in(path);
    // An unreadable file and an empty one both give an empty array.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QString joined(const QString& folder, const QString& relative)
{
    return folder + QDir::separator() + QDir::toNativeSeparators(relative);
}
