/*
 * Starts the relay script and learns its port from the line it prints. The port is read when first
 * asked for and then kept.
 */
#include "support/CutRelay.h"

#include <stdexcept>

CutRelay::CutRelay(int targetPort, qint64 cutAfter)
{
    // The stop file has to be the "stop" that HostProcess creates in this same folder.
    const QStringList arguments{QStringLiteral(CV_SUPPORT_DIR) + "/cut_relay.py",
                                "--target",
                                QString::number(targetPort),
                                "--cut-after",
                                QString::number(cutAfter),
                                "--stop-file",
                                hostPath(m_state.path() + "/stop")};
    if (!m_process.start(QStringLiteral("/usr/bin/python3"), arguments, m_state.path()))
        throw std::runtime_error("relay did not start");
}

quint16 CutRelay::port() const
{
    if (m_port)
        return m_port;
    const std::optional<QByteArray> line = m_process.readLine(20000);
    if (!line || !line->startsWith("PORT "))
        throw std::runtime_error("relay gave no port");
    // "PORT 40123" gives 40123: five characters are skipped.
    m_port = static_cast<quint16>(line->mid(5).trimmed().toUInt());
    return m_port;
}

QString CutRelay::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}
