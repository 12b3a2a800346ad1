// The session the operations use: its settings, the login to a server, the batch's further
// connections and the proxy. The exchanges are in FtpExchange, HttpExchange, Retrieval and
// DownloadRetry.

#include "transfer/FileServerSession.h"

#include "transfer/CredentialStore.h"
#include "transfer/FileServerSessionImpl.h"

#include <QFile>

namespace transfer {

// The easy handle goes before the multi handle that carried its transfers, the order libcurl asks
// for. This body runs before the members are destroyed, so closeFtp has been called by the time
// spares and listings go.
FileServerSession::Impl::~Impl()
{
    closeFtp();
    if (http)
        curl_easy_cleanup(http);
    if (httpMulti)
        curl_multi_cleanup(httpMulti);
}

FileServerSession::FileServerSession() : m_impl(std::make_unique<Impl>())
{
    initCurlOnce();
}

FileServerSession::~FileServerSession() = default;

void FileServerSession::setLimits(const NetworkLimits& limits)
{
    m_impl->limits = limits;
}

void FileServerSession::setListedSizes(bool on)
{
    m_impl->listedSizes = on;
}

bool FileServerSession::listedSizes() const
{
    return m_impl->listedSizes;
}

void FileServerSession::setTrustedCertificates(const QString& pemFile)
{
    m_impl->trustedCertificates = QFile::encodeName(pemFile);
}

bool FileServerSession::connect(const FtpServer& server, CredentialStore& credentials,
                                const std::function<bool()>& stopRequested)
{
    // Comes first so that each early return below leaves the session logged out, not still logged
    // in to the former server.
    disconnect();
    if (server.host.isEmpty()) {
        m_impl->cause = QStringLiteral("servidor sem Host na seção %1").arg(server.section);
        return false; // not provisioned: there is nobody to call
    }
    const QString host =
        server.host.contains(QLatin1Char(':')) ? "[" + server.host + "]" : server.host;
    m_impl->ftpBase =
        QStringLiteral("ftp://%1:%2/").arg(host, QString::number(server.port)).toUtf8();
    m_impl->ftpUser = server.user.toUtf8();
    m_impl->ftpTls = server.tls;
    // A pin from the former server must not carry over, above all when this one has none set.
    m_impl->pin = {};
    if (!server.certificateSha256.trimmed().isEmpty()) {
        const auto pinned = CertificatePin::parse(server.certificateSha256);
        if (!pinned) {
            m_impl->cause = QStringLiteral("CertificadoSHA256 da seção %1 não é um SHA-256 em "
                                           "hexadecimal (64 dígitos)")
                                .arg(server.section);
            return false; // a pin that cannot match must not turn into no check at all
        }
        m_impl->pin.expected = *pinned;
    }
    m_impl->ftpPassword = credentials.password(server.section).value_or(QString()).toUtf8();
    return m_impl->login(stopRequested);
}

void FileServerSession::standBy(int count, const QStringList& folders)
{
    if (!connected() || count <= 0)
        return;
    QStringList listed;
    // FolderListings::plain refuses an empty step, so "downloads/" has to become "downloads"; "/"
    // becomes the empty folder, which it accepts.
    for (const QString& folder : folders)
        listed << (folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder);
    // Queued before the further connections are asked for: one that logged in to an empty queue
    // would end its loop at once and list nothing.
    m_impl->listings->listAhead(listed);
    m_impl->spares.standBy(
        count, [this] { return spareAlongside(); },
        [](FileServerSession& spare, const std::function<bool()>& closing) {
            Impl& s = *spare.m_impl;
            if (!s.login(closing))
                return;
            const auto list = [&](const QString& folder) { return s.listFolder(folder, closing); };
            // Each call lists one folder, so closing is looked at between folders and also handed
            // to each listing. The loop ends when the shared queue is empty.
            while (!closing() && s.listings->listNextAhead(list)) {
            }
        });
}

SpareConnections& FileServerSession::spares()
{
    return m_impl->spares;
}

std::unique_ptr<FileServerSession> FileServerSession::spareAlongside() const
{
    auto spare = std::make_unique<FileServerSession>();
    spare->takeSettingsOf(*this);
    Impl& s = *spare->m_impl;
    s.ftpBase = m_impl->ftpBase;
    s.ftpUser = m_impl->ftpUser;
    s.ftpPassword = m_impl->ftpPassword;
    s.ftpTls = m_impl->ftpTls;
    s.pin = {m_impl->pin.expected, m_impl->pin.trustedPem, {}};
    // The same object, not a copy: a folder one connection has claimed is seen as claimed by the
    // others, and its sizes serve them all.
    s.listings = m_impl->listings;
    return spare;
}

// The password is looked up only for a manual proxy with a user. The routes object is replaced,
// not emptied, so a connection that took the former one through takeSettingsOf keeps it.
void FileServerSession::setProxy(const ProxySettings& proxy, CredentialStore& credentials)
{
    // A new operation looks again.
    m_impl->routes = std::make_shared<ServerRoutes>(
        proxy, proxy.mode == ProxySettings::Mode::Manual && !proxy.user.isEmpty()
                   ? credentials.password(serversettings::proxy).value_or(QString()).toUtf8()
                   : QByteArray());
}

const QString& FileServerSession::ftpRoute() const
{
    return m_impl->ftpRoute;
}

void FileServerSession::takeSettingsOf(const FileServerSession& first)
{
    m_impl->limits = first.m_impl->limits;
    m_impl->trustedCertificates = first.m_impl->trustedCertificates;
    m_impl->routes = first.m_impl->routes;
}

bool FileServerSession::connected() const
{
    return m_impl->connected;
}

NetworkLimits FileServerSession::limits() const
{
    return m_impl->limits;
}

// The reference follows the live text, which a later attempt may overwrite; copy it to keep it.
const QString& FileServerSession::lastFailure() const
{
    return m_impl->cause;
}

bool FileServerSession::lastStopped() const
{
    return m_impl->stopped;
}

void FileServerSession::disconnect()
{
    m_impl->closeFtp();
}

} // namespace transfer
