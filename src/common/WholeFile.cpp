#include "common/WholeFile.h"

#include "common/SystemErrorText.h"
#include "platform/DiskFlush.h"
#include "platform/FileReplace.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <system_error>

namespace {

// The new file's name: the target's, a dot and six letters or digits.
QString newNameFor(const QString& target)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = target + QLatin1Char('.');
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
    return name;
}

// The file a link leads to; the path itself when it is no link, or a link that leads nowhere.
QString writtenPath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? path : QDir::toNativeSeparators(real);
}

} // namespace

WholeFile::WholeFile(QString target) : m_shown(std::move(target)), m_target(m_shown)
{
}

void WholeFile::followLink()
{
    m_target = writtenPath(m_shown);
}

WholeFile::~WholeFile()
{
    if (m_placed || m_new.fileName().isEmpty())
        return;
    m_new.close();
    m_new.remove();
}

bool WholeFile::fail(const QString& reason)
{
    m_reason = reason;
    m_why = QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(m_shown, reason);
    return false;
}

bool WholeFile::failWith(int systemCode)
{
    const std::error_code code(systemCode, std::system_category());
    m_diskFull = systemerror::isDiskFull(code);
    return fail(m_diskFull ? QStringLiteral("disco cheio") : systemerror::text(code));
}

bool WholeFile::failWith(const QFile& file)
{
    m_diskFull = systemerror::errnoOf(file) == ENOSPC; // on Windows ERROR_DISK_FULL too
    return fail(m_diskFull ? QStringLiteral("disco cheio") : systemerror::textOf(file));
}

bool WholeFile::write(const QByteArray& bytes)
{
    if (m_keepExisting && (QFileInfo::exists(m_target) || QFileInfo(m_target).isSymLink()))
        return fail(systemerror::text(EEXIST));
    const bool existed = QFileInfo::exists(m_target);
    const QFileDevice::Permissions mode =
        existed ? QFile::permissions(m_target)
                : m_newMode.value_or(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                     QFileDevice::ReadOther | QFileDevice::WriteOther);
    // NewOnly: never a file or a link someone planted under the name. Unbuffered: each write
    // meets the disk's answer itself, a full disk included.
    bool opened = false;
    for (int tries = 0; tries < 8 && !opened; ++tries) {
        m_new.setFileName(newNameFor(m_target));
        opened =
            m_new.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, mode);
        if (!opened && !m_new.exists())
            break; // not a name taken by another writer: the folder takes no new file
    }
    if (!opened) {
        failWith(m_new);
        m_new.setFileName(QString());
        return false;
    }
    // An existing file's mode is kept whole, beyond what the umask would let through.
    if (existed)
        m_new.setPermissions(mode);
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = m_new.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) // a short write keeps no error: the next one meets the cause
            return failWith(m_new);
        done += n;
    }
    // A disk that lost the bytes says so at the flush or at the close, not before.
    if (const int code = platform::syncFile(m_new.handle()); code != 0)
        return failWith(code);
    m_new.close();
    if (m_new.error() != QFileDevice::NoError)
        return failWith(m_new);
    m_written = true;
    return true;
}

bool WholeFile::putInPlace()
{
    if (!m_written)
        return false;
    if (m_keepExisting) {
        // rename without replacing: another file that appeared meanwhile stays
        if (!m_new.rename(m_target))
            return failWith(m_new);
    } else if (const int code = platform::replaceFile(m_new.fileName(), m_target); code != 0) {
        return failWith(code);
    }
    m_placed = true;
    return true;
}

bool WholeFile::save(const QString& target, const QByteArray& bytes, QString* why)
{
    WholeFile file(target);
    if (file.write(bytes) && file.putInPlace())
        return true;
    if (why)
        *why = file.why();
    return false;
}
