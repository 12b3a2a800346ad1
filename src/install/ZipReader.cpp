// The archive reader's side of libarchive: the file read, sought and skipped through our own
// callbacks, the code page of names not flagged UTF-8, errors in Portuguese.

#include "install/ZipReader.h"

#include "common/OperationError.h"

#include <algorithm>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>

namespace install {

QString ZipReader::cannotRead(const QString& archive, const QString& detail)
{
    return QStringLiteral("Não foi possível ler o arquivo compactado \"%1\": %2")
        .arg(archive, detail);
}

ZipReader::ZipReader(const QString& path, const QString& codePage) : m_path(path), m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw OperationError(cannotRead(path, m_file.errorString()));
    archive_read_support_format_zip_seekable(m_archive.get());
    if (archive_read_set_format_option(m_archive.get(), "zip", "hdrcharset",
                                       codePage.toUtf8().constData()) != ARCHIVE_OK)
        throw OperationError(QStringLiteral("Página de código OEM inválida: %1").arg(codePage));
    archive_read_set_callback_data(m_archive.get(), this);
    archive_read_set_read_callback(m_archive.get(), &ZipReader::read);
    archive_read_set_seek_callback(m_archive.get(), &ZipReader::seek);
    archive_read_set_skip_callback(m_archive.get(), &ZipReader::skip);
    if (archive_read_open1(m_archive.get()) != ARCHIVE_OK)
        throw OperationError(cannotRead(path, error()));
}

archive_entry* ZipReader::next()
{
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(m_archive.get(), &entry);
    if (result == ARCHIVE_EOF)
        return nullptr;
    if (result < ARCHIVE_WARN)
        throw OperationError(cannotRead(m_path, error()));
    return entry;
}

void ZipReader::skipTo(int index)
{
    for (int i = 0; i < index; ++i)
        if (!next())
            throw OperationError(cannotRead(m_path, QStringLiteral("entrada ausente")));
}

QString ZipReader::error() const
{
    const char* text = archive_error_string(m_archive.get());
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("erro desconhecido");
}

la_ssize_t ZipReader::read(archive* a, void* data, const void** buffer)
{
    auto* self = static_cast<ZipReader*>(data);
    const qint64 got = self->m_file.read(self->m_buffer.data(), qint64(self->m_buffer.size()));
    if (got < 0) {
        archive_set_error(a, EIO, "%s", self->m_file.errorString().toLocal8Bit().constData());
        return -1;
    }
    *buffer = self->m_buffer.data();
    return got;
}

la_int64_t ZipReader::seek(archive*, void* data, la_int64_t offset, int whence)
{
    auto* self = static_cast<ZipReader*>(data);
    qint64 target = offset;
    if (whence == SEEK_CUR)
        target += self->m_file.pos();
    else if (whence == SEEK_END)
        target += self->m_file.size();
    if (target < 0 || !self->m_file.seek(target))
        return ARCHIVE_FATAL;
    return target;
}

la_int64_t ZipReader::skip(archive*, void* data, la_int64_t request)
{
    auto* self = static_cast<ZipReader*>(data);
    const qint64 target = std::min(self->m_file.pos() + request, self->m_file.size());
    const qint64 from = self->m_file.pos();
    return self->m_file.seek(target) ? target - from : 0;
}

} // namespace install
