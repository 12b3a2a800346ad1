#include "common/SecretFilter.h"

#include <QRegularExpression>
#include <QUrl>

namespace secretfilter {

namespace {

// "scheme://user:password@host": the user part goes up to its last "@", blanks and "@" in
// it included, as a malformed proxy variable may have them; it ends before the first "/",
// quote or line break, and never runs into the next address.
const QRegularExpression& urlUser()
{
    static const QRegularExpression re(
        QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.-]*://)(?:(?!://)[^/'"\r\n])*@)"));
    return re;
}

// 'user:password@host:port' between single quotes, as the transfer library quotes a proxy it
// cannot parse.
const QRegularExpression& quotedUser()
{
    static const QRegularExpression re(QStringLiteral(R"('(?:(?!://)[^'\r\n])*@)"));
    return re;
}

// UID=..., PWD=..., Password=..., User ID=... up to the next ';', or brace-quoted with "}}".
const QRegularExpression& connectionSecret()
{
    static const QRegularExpression re(
        QStringLiteral(R"(\b(PWD|UID|Password|User\s*ID)\s*=\s*(\{(?:[^}]|\}\})*\}?|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

QString clean(const QString& text)
{
    // Most lines hold neither form; the expressions run only where one could be.
    const bool mayHoldUrl = text.contains(QLatin1Char('@'));
    const bool mayHoldPair = text.contains(QLatin1Char('='));
    if (!mayHoldUrl && !mayHoldPair)
        return text;
    QString result = text;
    if (mayHoldUrl) {
        result.replace(urlUser(), QStringLiteral("\\1***@"));
        result.replace(quotedUser(), QStringLiteral("'***@"));
    }
    if (mayHoldPair)
        result.replace(connectionSecret(), QStringLiteral("\\1=***"));
    return result;
}

QString withoutUserPart(const QString& address)
{
    const qsizetype scheme = address.indexOf(QLatin1String("://"));
    const qsizetype from = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at < from)
        return address;
    return address.left(from) + address.mid(at + 1);
}

QString shownUrl(const QString& url)
{
    if (!url.contains(QLatin1Char('@')))
        return url;
    const QUrl parsed(url, QUrl::StrictMode);
    QString shown;
    if (!parsed.isValid() || parsed.host().isEmpty())
        shown = withoutUserPart(url);
    else if (parsed.userInfo().isEmpty())
        return url; // an "@" of the path
    else
        shown = parsed.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded);
    // Marked where it was, as clean() marks it.
    const qsizetype scheme = shown.indexOf(QLatin1String("://"));
    return shown.insert(scheme < 0 ? 0 : scheme + 3, QStringLiteral("***@"));
}

} // namespace secretfilter
