#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary sandbox folder for one test, removed afterwards.
class TempDir
{
public:
    TempDir();
    const QString& path() const { return m_path; }
    // path + "/" + relative, with "\" for "/" on Windows
    QString file(const QString& relative) const;
    // Writes bytes to relative, creating its folders; returns the full path.
    QString write(const QString& relative, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

QByteArray readAll(const QString& path);

// A name in a folder as the program joins it: folder, the platform's separator, relative
// (with "\\" for "/" on Windows).
QString joined(const QString& folder, const QString& relative);
