#include "common/Paths.h"

#include "common/SystemErrorText.h"
#include "platform/DefaultFolders.h"
#include "platform/RemoveEntry.h"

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

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool isDotOrBlank(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(' ');
}

bool isDotName(QStringView part)
{
    return part == u"." || part == u"..";
}

// Calls take(part) for each part between separators of either kind, empty ones included.
template <typename Take> void forEachPart(const QString& entry, Take take)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= entry.size(); ++i) {
        if (i < entry.size() && !isSeparator(entry[i]))
            continue;
        take(QStringView(entry).mid(start, i - start));
        start = i + 1;
    }
}

// A part Windows would drop whole: only dots and blanks, not "." or "..".
bool vanishes(QStringView part)
{
    if (part.isEmpty() || isDotName(part))
        return false;
    for (const QChar c : part)
        if (!isDotOrBlank(c))
            return false;
    return true;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9: the part's text before its first dot, blanks after it
// aside, as Windows matches device names.
std::optional<QString> deviceName(QStringView part)
{
    QStringView base = part.left(part.indexOf(QLatin1Char('.')));
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    const QString upper = base.toString().toUpper();
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"),
                                      QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (fixed.contains(upper))
        return upper;
    if (upper.size() == 4 && (upper.startsWith(u"COM") || upper.startsWith(u"LPT")) &&
        upper[3] >= QLatin1Char('1') && upper[3] <= QLatin1Char('9'))
        return upper;
    return std::nullopt;
}

} // namespace

QString in(const QString& folder, const QString& name)
{
    return folder + QChar(separator) + name;
}

QString local(const QString& entry)
{
    QString result = storedName(entry);
    result.replace(QChar(separator == u'/' ? u'\\' : u'/'), QChar(separator));
    return result;
}

QString storedName(const QString& entry)
{
    QString result;
    result.reserve(entry.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= entry.size(); ++i) {
        if (i < entry.size() && !isSeparator(entry[i]))
            continue;
        QStringView part = QStringView(entry).mid(start, i - start);
        if (!isDotName(part))
            while (!part.isEmpty() && isDotOrBlank(part.back()))
                part.chop(1);
        result += part;
        if (i < entry.size())
            result += entry[i];
        start = i + 1;
    }
    return result;
}

std::optional<QString> unholdableReason(const QString& entry)
{
    for (qsizetype i = 0; i < entry.size(); ++i) {
        const QChar c = entry[i];
        if (c.unicode() < 0x20)
            return QStringLiteral("caractere de controle no nome");
        if (c == QLatin1Char(':')) {
            if (i == 1 && entry[0].isLetter())
                continue; // a drive
            return QStringLiteral("\":\" fora da posição da unidade");
        }
        if (QStringView(u"<>\"|?*").contains(c))
            return QStringLiteral("caractere %1 não aceito pelo Windows").arg(c);
    }
    std::optional<QString> reason;
    forEachPart(entry, [&reason](QStringView part) {
        if (reason)
            return;
        if (vanishes(part))
            reason = QStringLiteral("nome só de pontos ou espaços");
        else if (const std::optional<QString> device = deviceName(part))
            reason = QStringLiteral("nome reservado do Windows: %1").arg(*device);
    });
    return reason;
}

std::optional<QString> fileNameProblem(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("nome vazio");
    for (const QChar c : name) {
        if (isSeparator(c))
            return QStringLiteral("o nome não pode conter \\ nem /");
        if (c == QLatin1Char(':')) // "C:x" names a place on drive C
            return QStringLiteral("caractere : não aceito pelo Windows");
    }
    return unholdableReason(name);
}

namespace {

// contained() by the text alone: the entry's path in folder, or nothing when its name leaves.
std::optional<QString> containedByName(const QString& folder, const QString& entry)
{
    for (const QChar c : entry)
        if (c == QChar(0) || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return std::nullopt;
    if (entry.startsWith(QLatin1Char('/')) || entry.startsWith(QLatin1Char('\\')))
        return std::nullopt; // absolute or UNC
    if (entry.size() >= 2 && entry[1] == QLatin1Char(':'))
        return std::nullopt; // drive prefix
    // A ".." component, or one Windows would drop whole (".. " may name the parent there); no
    // regular expression: this runs once per archive entry.
    bool leaves = false;
    forEachPart(
        entry, [&leaves](QStringView part) { leaves = leaves || part == u".." || vanishes(part); });
    if (leaves)
        return std::nullopt;
    return in(folder, local(entry));
}

// The deepest part of path below folder that is on disk; empty when nothing below it is.
QString deepestPresent(const QString& folder, const QString& path)
{
    QString existing = path;
    while (existing.size() > folder.size() && !isPresent(existing))
        existing = QFileInfo(existing).path();
    return existing.size() > folder.size() ? existing : QString();
}

bool below(const QString& real, const QString& root)
{
    return real == root || real.startsWith(root + QLatin1Char('/'));
}

// Whether the deepest part on disk of a path below folder (deepestPresent) keeps it inside:
// what is below that part does not exist, so cannot be a link.
bool presentPartStaysInside(const QString& folder, const QString& existing)
{
    if (existing.isEmpty())
        return true; // nothing below the folder exists yet
    const QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty())
        return false; // a link that leads nowhere: writing would create its target
    return below(real, QFileInfo(folder).canonicalFilePath());
}

} // namespace

std::optional<QString> contained(const QString& folder, const QString& entry, bool* present)
{
    const std::optional<QString> path = containedByName(folder, entry);
    if (!path)
        return std::nullopt;
    const QString existing = deepestPresent(folder, *path);
    if (present)
        *present = existing == *path;
    if (!presentPartStaysInside(folder, existing))
        return std::nullopt;
    return path;
}

Containment::Containment(QString folder) : m_folder(std::move(folder))
{
}

std::optional<QString> Containment::contained(const QString& entry, bool* present)
{
    const std::optional<QString> path = containedByName(m_folder, entry);
    if (!path)
        return std::nullopt;
    if (present)
        *present = false;
    const qsizetype cut = path->lastIndexOf(QChar(separator));
    const QString parent = path->left(cut);
    const bool inSubfolder = cut > m_folder.size();
    if (inSubfolder && m_missing.contains(parent))
        return path;
    const QString existing = deepestPresent(m_folder, *path);
    if (existing.isEmpty()) { // nothing below the folder exists yet
        for (QString f = parent;
             inSubfolder && f.size() > m_folder.size() && !m_missing.contains(f);
             f = f.left(f.lastIndexOf(QChar(separator))))
            m_missing.insert(f);
        return path;
    }
    if (present)
        *present = existing == *path;
    if (!m_root)
        m_root = QFileInfo(m_folder).canonicalFilePath();
    const QString real = realPath(existing);
    if (real.isEmpty() || !below(real, *m_root))
        return std::nullopt;
    return path;
}

QString Containment::realPath(const QString& existing)
{
    // A link is followed afresh; anything else is its folder's real path and its own name.
    if (isLink(existing))
        return QFileInfo(existing).canonicalFilePath();
    const QFileInfo info(existing);
    const QString parent = info.path();
    auto known = m_realFolders.constFind(parent);
    if (known == m_realFolders.cend())
        known = m_realFolders.insert(parent, QFileInfo(parent).canonicalFilePath());
    if (known->isEmpty())
        return {};
    return *known + QLatin1Char('/') + info.fileName();
}

bool staysInside(const QString& folder, const QString& path)
{
    return presentPartStaysInside(folder, deepestPresent(folder, path));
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
    // A file or a link where the folder should be; or the folder, made by another run since
    // the look above.
    if (isPresent(folder))
        return folderExists(folder) || fail(why, systemerror::text(EEXIST));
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
    const std::error_code error = platform::removeFile(path);
    return !error || fail(why, systemerror::text(error));
}

bool isPresent(const QString& path)
{
    return platform::isPresent(path);
}

bool isLink(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

} // namespace paths
