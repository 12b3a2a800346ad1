#include "common/IniFile.h"

#include "common/OperationError.h"
#include "platform/AnsiCodePage.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// "[name]" gives name, anything else nothing.
std::optional<QString> sectionName(const QString& line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

bool isKeyLine(const QString& line, const QString& key)
{
    if (line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    const int eq = line.indexOf(QLatin1Char('='));
    return eq >= 0 && line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path))
{
}

IniFile::Content IniFile::load() const
{
    Content content{{}, textcodec::Encoding::Ansi, QString::fromLatin1(platform::lineEnd())};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return content;
    const QByteArray bytes = file.readAll();
    content.encoding = textcodec::detect(bytes);
    const QString text = textcodec::decode(bytes);
    if (text.contains(QLatin1String("\r\n")))
        content.lineEnd = QStringLiteral("\r\n");
    content.lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (!content.lines.isEmpty() && content.lines.last().isEmpty())
        content.lines.removeLast();
    return content;
}

void IniFile::store(const Content& content) const
{
    QString text;
    for (const QString& line : content.lines)
        text += line + content.lineEnd;
    // A file with a byte-order mark keeps its form; one without is written the platform's way.
    const QByteArray bytes = content.encoding == textcodec::Encoding::Ansi
                                 ? textcodec::encodeUnmarked(text)
                                 : textcodec::encode(text, content.encoding);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw OperationError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                 .arg(m_path, file.errorString()));
}

std::optional<QString> IniFile::read(const QString& section, const QString& key) const
{
    bool inSection = false;
    for (const QString& line : load().lines) {
        if (const auto name = sectionName(line)) {
            inSection = sameName(*name, section);
            continue;
        }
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

int IniFile::readInt(const QString& section, const QString& key, int fallback) const
{
    const auto value = read(section, key);
    if (!value)
        return fallback;
    bool ok = false;
    const int number = value->toInt(&ok);
    return ok ? number : 0;
}

std::optional<bool> IniFile::readBool(const QString& section, const QString& key) const
{
    const auto value = read(section, key);
    if (value && sameName(*value, QStringLiteral("True")))
        return true;
    if (value && sameName(*value, QStringLiteral("False")))
        return false;
    return std::nullopt;
}

void IniFile::write(const QString& section, const QString& key, const QString& value)
{
    Content content = load();
    QStringList& lines = content.lines;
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
            lines[i] = entry;
            store(content);
            return;
        }
        if (!lines[i].trimmed().isEmpty())
            lastInSection = i;
    }
    if (sectionAt >= 0) {
        lines.insert(lastInSection + 1, entry);
    } else {
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    }
    store(content);
}
