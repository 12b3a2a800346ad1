#include "support/Nginx.h"

// nginx is a Linux program here: a Windows test under Wine can neither start nor stop it.
Nginx::Nginx(const QString&)
{
    m_failure = QStringLiteral("nginx runs on the Linux side only, out of a Windows test's reach");
}

QString Nginx::url() const
{
    return {};
}

QStringList Nginx::accessLog(int) const
{
    return {};
}
