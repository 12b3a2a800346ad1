#pragma once

#include "common/TextCodec.h"
#include "platform/FileLock.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

// A Windows ini file read and written key by key, as the private-profile functions do:
// section and key names ignore case, values are trimmed when written and when read, and
// every other line (keys, sections, comments) is kept. Each call reads the file afresh and
// each write rewrites it at once, whole or not at all, under a lock of the file, so that
// writers in other processes never lose each other's keys; the file is created by the first
// write. The file keeps the
// form it was found in (see textcodec::encodingToWrite), so values read back as written.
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

    // False, with the reason in *why, when the file cannot be read or written, or when a name
    // or the value holds a CR, LF or NUL (it would make lines of its own); nothing is written
    // then.
    bool write(const QString& section, const QString& key, const QString& value,
               QString* why = nullptr);
    using Values = std::vector<std::pair<QString, QString>>; // key, value
    // Writes the keys in order as one change of the file: all of them or, on failure, none.
    bool write(const QString& section, const Values& values, QString* why = nullptr);
    // Whether write() would take these names and values (no CR, LF or NUL in them).
    bool accepts(const QString& section, const Values& values, QString* why = nullptr) const;
    // The keys of a section in file order (the first of a key written twice), with their
    // values; none when the section or the file is missing or cannot be read.
    Values entries(const QString& section) const;
    // The section's keys become exactly these, in one change of the file; the other sections
    // and the section's comments stay.
    bool replaceSection(const QString& section, const Values& values, QString* why = nullptr);

    // The lock file writers hold while they read, change and write back: in the machine's
    // lock folder, named after the settings file's real path.
    static QString lockFileOf(const QString& path);
    // How long a writer waits for another one before it gives up.
    static constexpr int kLockWaitMs = 10000;

    // Held while one reads, decides and writes back in several calls (entries, then
    // replaceSection): the other writers of the file, in any process, wait meanwhile, and
    // this IniFile's own writes take no lock of their own.
    class WriteLock
    {
    public:
        explicit WriteLock(IniFile& ini);
        ~WriteLock();
        WriteLock(const WriteLock&) = delete;
        WriteLock& operator=(const WriteLock&) = delete;
        // False when another writer held it past kLockWaitMs; why() then says so.
        bool held() const { return m_held; }
        const QString& why() const { return m_why; }

    private:
        IniFile& m_ini;
        platform::FileLock m_lock;
        bool m_held = false;
        QString m_why;
    };

private:
    struct Content
    {
        QStringList lines;
        textcodec::Encoding encoding;
        QString lineEnd;
    };
    // Nothing when the file exists but cannot be read; an empty content when it is missing.
    std::optional<Content> load(QString* why = nullptr) const;
    bool store(const Content& content, QString* why) const;
    static void set(QStringList& lines, const QString& section, const QString& key,
                    const QString& value);
    // Waits for the file's lock; false, with why, when another writer kept it too long. A
    // lock file that cannot be made holds nothing up: the save itself will say why.
    bool lockForWriting(platform::FileLock& lock, QString* why) const;

    QString m_path;
    int m_writeLocks = 0; // WriteLocks held on this IniFile
};
