/*
 * Reads and edits an ini file as a list of text lines, so comments, blank lines and order survive
 * a change. Each lookup loads the file afresh and scans it. A change checks its values, takes the
 * write lock, loads, edits the lines and stores the whole file again; loading must come after
 * locking, or another writer's keys could be lost. Section and key names are compared without
 * regard to case.
 */
#include "common/IniFile.h"

#include "common/InputFile.h"
#include "common/Paths.h"
#include "common/SystemErrorText.h"
#include "common/TextLines.h"
#include "common/WholeFile.h"
#include "platform/AnsiCodePage.h"
#include "platform/DefaultFolders.h"
#include "platform/FileAttributes.h"
#include "platform/FileLock.h"
#include "platform/RealPath.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

// "[name]" gives name, anything else nothing.
std::optional<QString> sectionName(const QString& line)
{
    // Blanks are trimmed outside and inside the brackets: " [ Proxy ] " gives "Proxy".
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

bool isKeyLine(const QString& line, const QString& key)
{
    // A commented-out "; key=value" must not count as the key.
    if (line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    const int eq = line.indexOf(QLatin1Char('='));
    return eq >= 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line break inside a value would become a new line of the file: "a" followed by a break and
// "[Proxy]" would open another section.
bool breaksLines(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
           text.contains(QChar(0));
}

// Returns false so that callers can write "return fail(...)"; why may be null.
bool fail(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path))
{
}

std::optional<IniFile::Content> IniFile::load(QString* why) const
{
    Content content{{}, textcodec::Encoding::Ansi, QString::fromLatin1(platform::lineEnd())};
    // A missing file is an empty one, not an error. A link whose target is gone also fails
    // exists(), but it goes on to the read instead of passing for an empty file.
    if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink())
        return content;
    const auto bytes = inputfile::read(m_path, inputfile::kSettingsLimit, why);
    if (!bytes)
        return std::nullopt;
    content.encoding = textcodec::detect(*bytes);
    const QString text = textcodec::decode(*bytes);
    // One "\r\n" is enough for the whole file to be written back with it; otherwise the platform's
    // line end is used.
    if (text.contains(QLatin1String("\r\n")))
        content.lineEnd = QStringLiteral("\r\n");
    textlines::forEach(text, [&](QStringView line, bool) { content.lines << line.toString(); });
    // store ends each line itself, so an empty last line kept here would add a blank line to the
    // file at each write.
    if (!content.lines.isEmpty() && content.lines.last().isEmpty())
        content.lines.removeLast();
    return content;
}

bool IniFile::store(const Content& content, QString* why) const
{
    QString text;
    for (const QString& line : content.lines)
        text += line + content.lineEnd;
    // The encoding found by load is a starting point; encodingToWrite settles it from the new
    // text.
    const QByteArray bytes =
        textcodec::encode(text, textcodec::encodingToWrite(text, content.encoding));
    // The new file takes the old one's place: a hidden or system settings file stays so.
    const unsigned kept = platform::keptAttributes(m_path);
    WholeFile file(m_path);
    file.followLink(); // a settings file linked elsewhere stays so
    if (!file.write(bytes) || !file.putInPlace())
        return fail(why, file.why());
    // Only now, because the attributes must go on the file that has just taken the name.
    platform::restoreAttributes(m_path, kept);
    return true;
}

std::optional<QString> IniFile::read(const QString& section, const QString& key) const
{
    bool inSection = false;
    const auto content = load();
    // An unreadable file looks like a missing key here, so readString and readInt give their
    // fallback.
    if (!content)
        return std::nullopt;
    for (const QString& line : content->lines) {
        if (const auto name = sectionName(line)) {
            inSection = sameName(*name, section);
            continue;
        }
        // The split is at the first '=', so "k = a=b" gives "a=b". The first match wins, even when
        // the section appears more than once.
        if (inSection && isKeyLine(line, key))
            return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
    return std::nullopt;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& fallback) const
{
    return read(section, key).value_or(fallback);
}

// The fallback stands for a missing key only. A value that is present but not a whole number, such
// as "abc" or an empty one, gives 0.
int IniFile::readInt(const QString& section, const QString& key, int fallback) const
{
    const auto value = read(section, key);
    if (!value)
        return fallback;
    bool ok = false;
    const int number = value->toInt(&ok);
    return ok ? number : 0;
}

// Nothing is returned for a missing key or any other word, "1" included, so the caller can tell
// that from False.
std::optional<bool> IniFile::readBool(const QString& section, const QString& key) const
{
    const auto value = read(section, key);
    if (value && sameName(*value, QStringLiteral("True")))
        return true;
    if (value && sameName(*value, QStringLiteral("False")))
        return false;
    return std::nullopt;
}

bool IniFile::write(const QString& section, const QString& key, const QString& value, QString* why)
{
    return write(section, Values{{key, value}}, why);
}

bool IniFile::accepts(const QString& section, const Values& values, QString* why) const
{
    // Checked for the whole list before the file is touched, so one bad value stops the others
    // too.
    for (const auto& [key, value] : values)
        if (breaksLines(section) || breaksLines(key) || breaksLines(value))
            return fail(why, QStringLiteral("Não foi possível gravar o arquivo \"%1\": o valor de "
                                            "%2 contém uma quebra de linha ou um caractere nulo")
                                 .arg(m_path, key));
    return true;
}

QString IniFile::lockFileOf(const QString& path)
{
    // Named after the file's one real name, so that every spelling of it (a link, a mapped
    // drive) meets the same lock; in the machine's lock folder, so that nothing is added
    // beside the settings.
    const QFileInfo info(path);
    // canonicalFilePath is empty for a file that does not exist yet, so a first write uses the
    // absolute path.
    const QString real = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    QString folder = platform::realFolderPath(QFileInfo(real).path());
    if (folder.isEmpty())
        folder = QFileInfo(real).path();
    QString name = QDir::cleanPath(QDir::fromNativeSeparators(folder)) + QLatin1Char('/') +
                   QFileInfo(real).fileName();
    // Where names ignore case, "Config.ini" and "config.ini" are one file and must give one lock
    // name.
    if (paths::samePath(name, name.toLower())) // names that ignore case
        name = name.toLower();
    // 32 hex digits are 128 bits of the hash: a short name of fixed length, free of path
    // separators.
    const QByteArray hash =
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return paths::in(platform::machineLockFolder(),
                     QStringLiteral("CentralVELOR-ini-%1.lock").arg(QString::fromLatin1(hash)));
}

bool IniFile::lockForWriting(platform::FileLock& lock, QString* why) const
{
    const QDeadlineTimer deadline(kLockWaitMs);
    for (;;) {
        // Only Busy is waited out. The deadline is looked at after the attempt, so at least one is
        // made however short the wait.
        if (lock.lock(lockFileOf(m_path), false) != platform::FileLock::State::Busy)
            return true;
        if (deadline.hasExpired())
            return fail(why, QStringLiteral("Não foi possível gravar o arquivo \"%1\": outro "
                                            "programa o mantém bloqueado (%2)")
                                 .arg(m_path, lockFileOf(m_path)));
        QThread::msleep(20);
    }
}

IniFile::WriteLock::WriteLock(IniFile& ini) : m_ini(ini)
{
    // A count above zero means this IniFile already holds the lock further out, so a write inside
    // it does not wait for itself. The count belongs to the object: a second IniFile on the same
    // path goes through the file lock. The outer WriteLock must outlive the inner ones, as it
    // alone has taken the real lock.
    m_held = ini.m_writeLocks > 0 || ini.lockForWriting(m_lock, &m_why);
    if (m_held)
        ++m_ini.m_writeLocks;
}

IniFile::WriteLock::~WriteLock()
{
    // A lock that was not obtained never raised the count.
    if (m_held)
        --m_ini.m_writeLocks;
}

bool IniFile::write(const QString& section, const Values& values, QString* why)
{
    if (!accepts(section, values, why))
        return false;
    // Read, change and write back under the file's lock: two writers at once (the CLI beside
    // the window, two commands) would each write back the file without the other's keys. A
    // writer holds it for a few milliseconds.
    const WriteLock lock(*this);
    if (!lock.held())
        return fail(why, lock.why());
    QString unreadable;
    auto content = load(&unreadable);
    // A file that cannot be read is not replaced by the few keys written here.
    if (!content)
        return fail(
            why,
            QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(m_path, unreadable));
    // The keys go into one loaded copy and are stored together, not one file write per key.
    for (const auto& [key, value] : values)
        set(content->lines, section, key, value);
    return store(*content, why);
}

IniFile::Values IniFile::entries(const QString& section) const
{
    Values values;
    const auto content = load();
    if (!content)
        return values;
    bool inSection = false;
    QStringList seen;
    for (const QString& line : content->lines) {
        if (const auto name = sectionName(line)) {
            inSection = sameName(*name, section);
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq < 0 || line.trimmed().startsWith(QLatin1Char(';')))
            continue;
        const QString key = line.left(eq).trimmed();
        // The first of several equal keys wins, as in read: "Porta=1" followed by "porta=2" lists
        // only Porta with 1.
        if (seen.contains(key, Qt::CaseInsensitive))
            continue;
        seen << key;
        values.emplace_back(key, line.mid(eq + 1).trimmed());
    }
    return values;
}

// Old keys go from each section of that name, while headers, comments, blank lines and other
// sections stay. An empty list therefore leaves the header without keys.
bool IniFile::replaceSection(const QString& section, const Values& values, QString* why)
{
    if (!accepts(section, values, why))
        return false;
    const WriteLock lock(*this);
    if (!lock.held())
        return fail(why, lock.why());
    QString unreadable;
    auto content = load(&unreadable);
    if (!content)
        return fail(
            why,
            QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(m_path, unreadable));
    QStringList kept;
    bool inSection = false;
    for (const QString& line : content->lines) {
        if (const auto name = sectionName(line))
            inSection = sameName(*name, section);
        else if (inSection && line.indexOf(QLatin1Char('=')) >= 0 &&
                 !line.trimmed().startsWith(QLatin1Char(';')))
            continue; // the section's old keys go
        kept << line;
    }
    content->lines = kept;
    // set adds each new key after the section's last non-blank line, so they keep the order of
    // values.
    for (const auto& [key, value] : values)
        set(content->lines, section, key, value);
    return store(*content, why);
}

// Changes the key where it stands, else adds it to the section, else adds the section. Only the
// first section of that name is searched; as read takes the first match, a key added there comes
// before one in a later section of the same name.
void IniFile::set(QStringList& lines, const QString& section, const QString& key,
                  const QString& value)
{
    const QString entry = key.trimmed() + QLatin1Char('=') + value.trimmed();
    int sectionAt = -1;
    int lastInSection = -1; // last non-blank line of the section
    for (int i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (sectionAt >= 0)
                break;
            if (sameName(*name, section)) {
                sectionAt = i;
                lastInSection = i;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        if (isKeyLine(lines[i], key)) {
            // The whole line is replaced, so the key takes the caller's spelling.
            lines[i] = entry;
            return;
        }
        if (!lines[i].trimmed().isEmpty())
            lastInSection = i;
    }
    if (sectionAt >= 0) {
        // Placed before the blank lines that close the section: for "[A]", "x=1", "", "[B]" the
        // last non-blank index is 1, so y=2 goes in at 2, above the blank line.
        lines.insert(lastInSection + 1, entry);
    } else {
        // The missing section goes at the end of the file, which also serves a new, empty one.
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    }
}
