/*
 * Reads WinINet-style proxy and exception lists as plain text. Both lookups cut the list with
 * entries, at semicolons or blanks, and use hostAndPort to strip a scheme and trailing slashes
 * before using an entry's address or pattern.
 */
#include "platform/SystemProxy.h"

#include <QRegularExpression>
#include <QStringList>

namespace platform {

namespace {

QStringList entries(const QString& list)
{
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    return list.split(separators, Qt::SkipEmptyParts);
}

// "http://host:port/" as some settings write it: the host and port only.
QString hostAndPort(QString entry)
{
    const qsizetype scheme = entry.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        entry = entry.mid(scheme + 3);
    while (entry.endsWith(QLatin1Char('/')))
        entry.chop(1);
    return entry;
}

} // namespace

QString proxyForScheme(const QString& list, const QString& scheme)
{
    // The first entry without "=" is only held back, since an entry naming the scheme wins
    // wherever it stands: in "a:80;https=b:443", https gets b:443 and http gets a:80.
    QString any;
    for (const QString& entry : entries(list)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0) {
            if (any.isEmpty())
                any = hostAndPort(entry);
        } else if (entry.left(equals).compare(scheme, Qt::CaseInsensitive) == 0) {
            return hostAndPort(entry.mid(equals + 1));
        }
    }
    return any;
}

bool bypassed(const QString& list, const QString& host)
{
    for (const QString& entry : entries(list)) {
        if (entry.compare(QLatin1String("<local>"), Qt::CaseInsensitive) == 0) {
            // A colon marks an IPv6 address, which has no dot but is no local name.
            if (!host.contains(QLatin1Char('.')) && !host.contains(QLatin1Char(':')))
                return true;
            continue;
        }
        // A pattern may carry a scheme ("http://*.example.com"); the host decides.
        const QString pattern = hostAndPort(entry);
        QString expression = QRegularExpression::escape(pattern);
        expression.replace(QLatin1String("\\*"), QLatin1String(".*"))
            .replace(QLatin1String("\\?"), QLatin1String("."));
        const QRegularExpression wildcard(QRegularExpression::anchoredPattern(expression),
                                          QRegularExpression::CaseInsensitiveOption);
        if (wildcard.match(host).hasMatch())
            return true;
    }
    return false;
}

} // namespace platform
