#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

// Builds ZIP archives for tests and benchmarks with Python's zipfile (make_zip.py).
struct ZipEntry
{
    enum class Kind
    {
        File,
        Folder,
        Symlink // data is the link's target
    };
    ZipEntry(QString name, QByteArray data, Kind kind = Kind::File, int mode = 0644,
             QString mtime = {})
        : name(std::move(name)), data(std::move(data)), kind(kind), mode(mode),
          mtime(std::move(mtime))
    {
    }
    QString name;
    QByteArray data;
    Kind kind;
    int mode;               // Unix permission bits; 0 makes a DOS-made entry
    QString mtime;          // "yyyy-MM-dd hh:mm:ss"; empty: 2021-06-15 10:30:00
    QByteArray rawName;     // stored as the name, without the UTF-8 flag (e.g. CP850 bytes)
    bool stored = false;    // no compression
    bool damageCrc = false; // flips the first data byte (stored entries)
    // Stored as the uncompressed size instead of the real one (ZIP64); -1: the real one.
    qint64 declaredSize = -1;
};

// Writes the archive; false when Python failed (its error goes to the test's output).
bool makeZip(const QString& path, const std::vector<ZipEntry>& entries);
