#include "common/SecretFilter.h"

#include <QRegularExpression>

namespace secretfilter {

namespace {

// "scheme://user:password@host": the user part goes.
const QRegularExpression& urlUser()
{
    static const QRegularExpression re(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.-]*://)[^/\s@]*@)"));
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
    if (mayHoldUrl)
        result.replace(urlUser(), QStringLiteral("\\1***@"));
    if (mayHoldPair)
        result.replace(connectionSecret(), QStringLiteral("\\1=***"));
    return result;
}

} // namespace secretfilter
