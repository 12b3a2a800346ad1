#include "common/Paths.h"

#include "common/SystemErrorText.h"
#include "platform/DefaultFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace paths {

namespace {

bool fail(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

QString in(const QString& folder, const QString& name)
{
    return folder + QChar(separator) + name;
}

QString local(const QString& entry)
{
    QString result = entry;
    result.replace(QChar(separator == u'/' ? u'\\' : u'/'), QChar(separator));
    return result;
}

std::optional<QString> contained(const QString& folder, const QString& entry)
{
    for (const QChar c : entry)
        if (c == QChar(0) || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return std::nullopt;
    if (entry.startsWith(QLatin1Char('/')) || entry.startsWith(QLatin1Char('\\')))
        return std::nullopt; // absolute or UNC
    if (entry.size() >= 2 && entry[1] == QLatin1Char(':'))
        return std::nullopt; // drive prefix
    // A ".." component, between separators of either kind (no regular expression: this runs
    // once per archive entry).
    qsizetype start = 0;
    for (qsizetype i = 0; i <= entry.size(); ++i) {
        if (i < entry.size() && entry[i] != QLatin1Char('/') && entry[i] != QLatin1Char('\\'))
            continue;
        if (i - start == 2 && entry[start] == QLatin1Char('.') &&
            entry[start + 1] == QLatin1Char('.'))
            return std::nullopt;
        start = i + 1;
    }
    const QString path = in(folder, local(entry));
    if (!staysInside(folder, path))
        return std::nullopt;
    return path;
}

bool staysInside(const QString& folder, const QString& path)
{
    // The deepest part of path that is on disk; what is below it does not exist, so cannot
    // be a link.
    QString existing = path;
    while (existing.size() > folder.size() && !isPresent(existing))
        existing = QFileInfo(existing).path();
    if (existing.size() <= folder.size())
        return true; // nothing below the folder exists yet
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty())
        return false; // a link that leads nowhere: writing would create its target
    const QString root = QFileInfo(folder).canonicalFilePath();
    return real == root || real.startsWith(root + QLatin1Char('/'));
}

bool samePath(const QString& a, const QString& b)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(a))
               .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), nameCase) == 0;
}

QString lastFolderName(const QString& folder)
{
    const int last = folder.lastIndexOf(QChar(separator));
    return last < 0 ? folder : folder.mid(last + 1);
}

QString defaultMainFolder()
{
    return platform::defaultMainFolder();
}

QString defaultSchemasFolder()
{
    return in(defaultMainFolder(), QStringLiteral("Schemas"));
}

bool makeFolder(const QString& folder, QString* why)
{
    if (folder.isEmpty())
        return fail(why, systemerror::text(ENOENT));
    if (folderExists(folder))
        return true;
    if (isPresent(folder)) // a file or a link where the folder should be
        return fail(why, systemerror::text(EEXIST));
    // The standard library says why a folder could not be made; QDir only that it could not.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), error);
    if (folderExists(folder))
        return true;
    return fail(why, error ? systemerror::text(error) : systemerror::text(ENOTDIR));
}

bool moveNoReplace(const QString& from, const QString& to, QString* why)
{
    if (isPresent(to))
        return fail(why, systemerror::text(EEXIST));
    if (!isPresent(from))
        return fail(why, systemerror::text(ENOENT));
    QFile file(from);
    return file.rename(to) || fail(why, systemerror::textOf(file));
}

bool fileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool folderExists(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool removeFile(const QString& path, QString* why)
{
    if (!isPresent(path))
        return true;
    QFile file(path);
    return file.remove() || fail(why, systemerror::textOf(file));
}

bool isPresent(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || isLink(path);
}

bool isLink(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

} // namespace paths
