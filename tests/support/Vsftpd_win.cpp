#include "support/Vsftpd.h"

// vsftpd is a Linux program: a Windows test under Wine can neither start nor stop it.
Vsftpd::Vsftpd(const QString&, const Options&)
{
    m_failure = QStringLiteral("vsftpd runs on the Linux side only, out of a Windows test's reach");
}
