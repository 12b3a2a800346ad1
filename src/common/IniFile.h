#pragma once

#include "common/TextCodec.h"

#include <QString>
#include <QStringList>
#include <optional>

// A Windows ini file read and written key by key, as the private-profile functions do:
// section and key names ignore case, values are trimmed when written and when read, and
// every other line (keys, sections, comments) is kept. Each call reads the file afresh and
// each write rewrites it at once; the file is created by the first write.
class IniFile
{
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    std::optional<QString> read(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key,
                       const QString& fallback = {}) const;
    // A value that is not a whole number reads as 0; a missing key gives the fallback.
    int readInt(const QString& section, const QString& key, int fallback) const;
    // "True"/"False" ignoring case; any other value or a missing key gives nothing.
    std::optional<bool> readBool(const QString& section, const QString& key) const;

    // Throws OperationError when the file cannot be written.
    void write(const QString& section, const QString& key, const QString& value);

private:
    struct Content
    {
        QStringList lines;
        textcodec::Encoding encoding;
        QString lineEnd;
    };
    Content load() const;
    void store(const Content& content) const;

    QString m_path;
};
