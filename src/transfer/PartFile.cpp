#include "transfer/PartFile.h"

#include "common/SystemErrorText.h"
#include "platform/FileReplace.h"
#include "platform/OwnerLock.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

namespace transfer {

namespace {

const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int suffixLength = 6;

QString randomSuffix()
{
    QString suffix = QStringLiteral(".");
    for (int i = 0; i < suffixLength; ++i)
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
    return suffix;
}

} // namespace

bool PartFile::isPartOf(const QString& fileName, const QString& targetName)
{
    if (fileName.size() != targetName.size() + 1 + suffixLength ||
        !fileName.startsWith(targetName) || fileName[targetName.size()] != QLatin1Char('.'))
        return false;
    for (qsizetype i = targetName.size() + 1; i < fileName.size(); ++i)
        if (fileName[i].unicode() == 0 || fileName[i].unicode() > 0x7f ||
            !std::strchr(letters, fileName[i].toLatin1()))
            return false;
    return true;
}

QString PartFile::partNameOf(const QString& target)
{
    return target + randomSuffix();
}

PartFile::PartFile(const QString& target) : m_target(target)
{
}

PartFile::~PartFile()
{
    if (m_placed || m_file.fileName().isEmpty())
        return;
    m_file.close();
    m_file.remove();
}

bool PartFile::open()
{
    // NewOnly: never an existing file or a link planted under the name; a few names are
    // tried in case another download picked the same one.
    for (int tries = 0; tries < 8; ++tries) {
        m_file.setFileName(m_target + randomSuffix());
        // Unbuffered: a full disk fails the write that meets it, with the system's reason.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            platform::holdOpenFile(m_file.handle());
            return true;
        }
        if (!m_file.exists())
            break; // not a name taken by another download: the folder refuses
    }
    failed();
    m_file.setFileName(QString());
    return false;
}

bool PartFile::write(const char* data, qint64 size)
{
    // A short write keeps no error: the next one meets the cause and keeps it.
    for (qint64 done = 0; done < size;) {
        const qint64 written = m_file.write(data + done, size - done);
        if (written <= 0) {
            failed();
            return false;
        }
        done += written;
    }
    return true;
}

bool PartFile::restart()
{
    if (!m_file.isOpen() || !m_file.resize(0) || !m_file.seek(0)) {
        failed();
        return false;
    }
    return true;
}

void PartFile::failed()
{
    m_errorText = systemerror::textOf(m_file);
    m_diskFull = systemerror::errnoOf(m_file) == ENOSPC; // on Windows ERROR_DISK_FULL too
}

bool PartFile::putInPlace()
{
    if (!m_file.isOpen())
        return false;
    m_file.close();
    if (m_file.error() != QFileDevice::NoError) {
        failed();
        return false; // the last bytes did not reach the disk
    }
    if (const int code = platform::replaceFile(m_file.fileName(), m_target); code != 0) {
        m_errorText = systemerror::text(std::error_code(code, std::system_category()));
        return false;
    }
    m_placed = true;
    return true;
}

} // namespace transfer
