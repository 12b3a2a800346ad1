#include "support/Vsftpd.h"

#include <QFile>

Vsftpd::Vsftpd(const QString& root) : Vsftpd(root, Options{})
{
}

QString Vsftpd::url() const
{
    return QStringLiteral("ftp://127.0.0.1:%1/").arg(m_port);
}

QString Vsftpd::certificate() const
{
    return m_dir.path() + "/cert.pem";
}

transfer::FtpServer Vsftpd::ftpServer(const QString& section) const
{
    return {section, QStringLiteral("127.0.0.1"), m_port, user};
}

QString Vsftpd::log() const
{
    QFile file(m_dir.path() + "/vsftpd.log");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

qint64 Vsftpd::processId() const
{
    return m_process.processId();
}
