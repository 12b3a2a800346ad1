#pragma once

// The application archive read entry by entry through libarchive, for ZipExtraction.

#include <QFile>
#include <QString>
#include <archive.h>
#include <array>
#include <memory>
#include <optional>

struct archive_entry;

namespace install {

// A libarchive reader over the archive file, ZIP through its central directory (which holds
// the UTF-8 flag, the permissions and the link type of every entry). Names not flagged UTF-8
// are read in the given code page. Throws OperationError when the archive cannot be opened.
class ZipReader
{
public:
    ZipReader(const QString& path, const QString& codePage);
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // The words for an archive that cannot be read.
    static QString cannotRead(const QString& archive, const QString& detail);
    // The unpacked size of every entry added up, as the central directory at the end of the
    // ZIP file gives it, in one read of that directory; nothing when it cannot be read
    // plainly there (the entries then tell, one by one).
    static std::optional<qint64> directorySize(const QString& path);

    // The next entry, or null at the end; throws when the headers cannot be read.
    archive_entry* next();
    // Positions the reader before entry `index`.
    void skipTo(int index);
    int readBlock(const void** buffer, size_t* size, la_int64_t* offset)
    {
        return archive_read_data_block(m_archive.get(), buffer, size, offset);
    }
    QString error() const;

private:
    static la_ssize_t read(archive* a, void* data, const void** buffer);
    static la_int64_t seek(archive*, void* data, la_int64_t offset, int whence);
    static la_int64_t skip(archive*, void* data, la_int64_t request);

    QString m_path;
    QFile m_file;
    struct Free
    {
        void operator()(archive* a) const { archive_read_free(a); }
    };
    std::unique_ptr<archive, Free> m_archive{archive_read_new()};
    std::array<char, 256 * 1024> m_buffer;
};

} // namespace install
