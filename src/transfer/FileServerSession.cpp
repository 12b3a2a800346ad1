#include "transfer/FileServerSession.h"

#include "common/Clock.h"
#include "common/OperationView.h"
#include "transfer/CredentialStore.h"
#include "transfer/ServerSettings.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <curl/curl.h>
#include <mutex>

namespace transfer {

namespace {

constexpr int kAttempts = 3;
constexpr int kPauseMs = 500;
const QString kFirstPrefix = QStringLiteral("      ...");

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// One retrieval into a temporary file beside the target; see Transfer::run.
struct Transfer
{
    QSaveFile* file = nullptr;
    OperationView* view = nullptr;
    bool moveBar = false; // FTP: the current bar follows the bytes received
    qint64 lastPosition = -1;
    qint64 written = 0;
    bool stopped = false;

    static size_t write(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        const qint64 bytes = static_cast<qint64>(size * count);
        if (t->file->write(data, bytes) != bytes)
            return 0; // the disk refused: curl ends the transfer with a write error
        t->written += bytes;
        return static_cast<size_t>(bytes);
    }

    static int progress(void* self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
    {
        auto* t = static_cast<Transfer*>(self);
        if (t->view->stopRequested()) {
            t->stopped = true;
            return 1; // aborts the transfer
        }
        if (t->moveBar && now != t->lastPosition) {
            t->lastPosition = now;
            t->view->setBarPosition(OperationView::Bar::Current, static_cast<qint32>(now));
        }
        return 0;
    }
};

enum class Attempt
{
    Succeeded,
    Failed,
    Stopped
};

// An existing target goes first: an earlier file must never count as this download.
bool clearTarget(const QString& localFile)
{
    const QFileInfo info(localFile);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir())
        return false;
    return QFile::remove(localFile);
}

QByteArray encodedPath(const QString& remotePath)
{
    return QUrl::toPercentEncoding(remotePath, "/");
}

} // namespace

struct FileServerSession::Impl
{
    CURL* ftp = nullptr;
    QByteArray ftpBase; // "ftp://host:port/"
    bool connected = false;
    CURL* http = nullptr; // kept between downloads for the server's keep-alive
    char error[CURL_ERROR_SIZE] = {};

    ~Impl()
    {
        closeFtp();
        if (http)
            curl_easy_cleanup(http);
    }

    void closeFtp()
    {
        if (ftp)
            curl_easy_cleanup(ftp); // sends QUIT on an open connection
        ftp = nullptr;
        connected = false;
    }

    // SIZE of the remote path, -1 when the server does not answer 213.
    qint64 ftpSize(const QByteArray& url)
    {
        curl_easy_setopt(ftp, CURLOPT_URL, url.constData());
        curl_easy_setopt(ftp, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(ftp, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(ftp, CURLOPT_NOPROGRESS, 1L);
        if (curl_easy_perform(ftp) != CURLE_OK)
            return -1;
        curl_off_t size = -1;
        curl_easy_getinfo(ftp, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
        return size;
    }

    // Retrieves url into localFile through a temporary file, renamed only when complete.
    Attempt retrieve(CURL* handle, const QByteArray& url, const QString& localFile,
                     qint64 expectedSize, OperationView& view, bool moveBar)
    {
        QSaveFile file(localFile);
        if (!file.open(QIODevice::WriteOnly))
            return Attempt::Failed;
        Transfer t{&file, &view, moveBar};
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::write);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
        const CURLcode code = curl_easy_perform(handle);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
        if (t.stopped)
            return Attempt::Stopped; // the QSaveFile drops its temporary file
        if (code != CURLE_OK)
            return Attempt::Failed;
        curl_off_t announced = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (expectedSize < 0 && handle == http)
            expectedSize = announced;
        if (expectedSize >= 0 && t.written != expectedSize)
            return Attempt::Failed; // truncated (or grown) on the way
        return file.commit() ? Attempt::Succeeded : Attempt::Failed;
    }

    Attempt ftpAttempt(const QString& remotePath, const QString& localFile, OperationView& view)
    {
        if (!connected || remotePath.isEmpty() || remotePath.endsWith(QLatin1Char('/')))
            return Attempt::Failed; // no connection, or a folder rather than a file
        const QByteArray url = ftpBase + encodedPath(remotePath);
        const qint64 size = ftpSize(url);
        view.setBarMax(OperationView::Bar::Current, static_cast<qint32>(size));
        view.setBarPosition(OperationView::Bar::Current, 0);
        if (!clearTarget(localFile))
            return Attempt::Failed;
        return retrieve(ftp, url, localFile, size, view, true);
    }

    Attempt httpAttempt(const QString& address, const QString& localFile, OperationView& view)
    {
        view.setBarMax(OperationView::Bar::Current, 1);
        view.setBarPosition(OperationView::Bar::Current, 0);
        // "Não foi possível exluir o arquivo" case: the attempt fails before any request.
        if (!clearTarget(localFile))
            return Attempt::Failed;
        const QUrl url(address, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return Attempt::Failed; // no usable URLBase: nothing to ask
        if (!http && !(http = newHttpHandle()))
            return Attempt::Failed;
        return retrieve(http, address.toUtf8(), localFile, -1, view, false);
    }

    CURL* newHttpHandle()
    {
        CURL* h = curl_easy_init();
        if (!h)
            return nullptr;
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
        return h;
    }
};

FileServerSession::FileServerSession() : m_impl(std::make_unique<Impl>())
{
    initCurlOnce();
}

FileServerSession::~FileServerSession() = default;

bool FileServerSession::connect(const FtpServer& server, CredentialStore& credentials)
{
    disconnect();
    if (server.host.isEmpty())
        return false; // not provisioned: there is nobody to call
    CURL* h = curl_easy_init();
    if (!h)
        return false;
    m_impl->ftp = h;
    const QString host =
        server.host.contains(QLatin1Char(':')) ? "[" + server.host + "]" : server.host;
    m_impl->ftpBase = QStringLiteral("ftp://%1:%2/").arg(host).arg(server.port).toUtf8();
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = credentials.password(server.section).value_or(QString()).toUtf8();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
    // We ask SIZE ourselves and compare the bytes received with it.
    curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_impl->error);
    curl_easy_setopt(h, CURLOPT_URL, m_impl->ftpBase.constData());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    m_impl->connected = curl_easy_perform(h) == CURLE_OK;
    return m_impl->connected;
}

void FileServerSession::disconnect()
{
    m_impl->closeFtp();
}

bool FileServerSession::downloadFtp(const QString& remotePath, const QString& localFile,
                                    OperationView& view, Clock& clock)
{
    QString prefix = kFirstPrefix;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const Attempt result = view.stopRequested()
                                   ? Attempt::Stopped
                                   : m_impl->ftpAttempt(remotePath, localFile, view);
        if (result == Attempt::Succeeded) {
            view.appendToLastLine(QStringLiteral(" .. Concluído"));
            return true;
        }
        view.appendLine(prefix + QStringLiteral(" Falhou ") + QString::number(attempt));
        if (result == Attempt::Stopped)
            return false;
        prefix += QStringLiteral("   ");
        clock.sleepMs(kPauseMs);
    }
    return false;
}

bool FileServerSession::downloadHttp(const QString& url, const QString& localFile,
                                     OperationView& view, Clock& clock)
{
    QString prefix = kFirstPrefix;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const Attempt result =
            view.stopRequested() ? Attempt::Stopped : m_impl->httpAttempt(url, localFile, view);
        if (result == Attempt::Succeeded) {
            if (attempt == 1)
                view.appendToLastLine(QStringLiteral(" .. Concluído"));
            else
                view.appendLine(prefix + QStringLiteral(" Concluído"));
            view.setBarPosition(OperationView::Bar::Current, 1);
            return true;
        }
        view.appendLine(prefix + QStringLiteral(" Falhou ") + QString::number(attempt));
        if (result == Attempt::Stopped)
            return false;
        prefix += QStringLiteral("   ");
        clock.sleepMs(kPauseMs);
    }
    return false;
}

} // namespace transfer
