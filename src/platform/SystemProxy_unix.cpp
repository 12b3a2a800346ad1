#include "platform/SystemProxy.h"

#include <QStringList>

namespace platform {

namespace {

// A variable's value for the journal, without the account a proxy URL may carry. Cut as
// text, not parsed: a blank in the password or a bad port makes a URL parser give the value
// back whole.
QString shownVariable(const char* name)
{
    QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return {};
    const qsizetype scheme = value.indexOf(QLatin1String("://"));
    const qsizetype from = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
    if (at >= from)
        value.remove(from, at + 1 - from);
    return QStringLiteral("%1=%2").arg(QLatin1String(name), value);
}

} // namespace

SystemRoute systemProxyFor(const QString& url)
{
    // The transfer library's own rules: lower-case http_proxy only, either case otherwise.
    static const QStringList forHttps{"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
    static const QStringList forHttp{"http_proxy", "all_proxy", "ALL_PROXY"};
    const bool https = url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    QStringList set;
    for (const QString& name : https ? forHttps : forHttp) {
        const QString shown = shownVariable(name.toLatin1().constData());
        if (!shown.isEmpty()) {
            set << shown;
            break;
        }
    }
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            set << QStringLiteral("%1=%2").arg(QLatin1String(name), value);
            break;
        }
    }
    if (set.isEmpty())
        return {SystemRoute::Kind::Direct, {}, QStringLiteral("sem proxy no ambiente")};
    return {SystemRoute::Kind::Environment,
            {},
            QStringLiteral("proxy do ambiente (%1)").arg(set.join(QStringLiteral(", ")))};
}

} // namespace platform
