#include "transfer/FileServerSession.h"

#include "common/Clock.h"
#include "common/OperationView.h"
#include "transfer/CredentialStore.h"
#include "transfer/ServerSettings.h"

#include <QFileInfo>
#include <QTemporaryFile>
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
    QTemporaryFile* file = nullptr;
    OperationView* view = nullptr;
    bool moveBar = false; // FTP: the current bar follows the bytes received
    qint64 lastPosition = -1;
    qint64 written = 0;
    bool stopped = false;
    // FTP: the answer to our SIZE, and whether the bar has been set from it.
    qint64 size = -1;
    bool barSet = false;

    // FTP: every server reply line. "213 N" answers our SIZE; the first passive-mode or
    // transfer reply comes after it, before any data: the bar's Max is set there.
    static size_t header(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
        if (!t->barSet) {
            if (line.startsWith("213 ")) {
                bool ok = false;
                const qint64 value = line.mid(4).toLongLong(&ok);
                t->size = ok ? value : -1;
            } else if (line.startsWith("229") || line.startsWith("227") || line.startsWith("150") ||
                       line.startsWith("125")) {
                t->setBar();
            }
        }
        return size * count;
    }

    void setBar()
    {
        barSet = true;
        view->setBarMax(OperationView::Bar::Current, static_cast<qint32>(size));
        view->setBarPosition(OperationView::Bar::Current, 0);
    }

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

    // Retrieves url into localFile through a temporary file, renamed only when complete.
    Attempt retrieve(CURL* handle, const QByteArray& url, const QString& localFile,
                     OperationView& view, bool ftpForm)
    {
        // Beside the target, so that the rename stays on one file system. No fsync (as
        // QSaveFile would do): a batch of small files would spend most of its time there.
        QTemporaryFile file(localFile + QStringLiteral(".XXXXXX"));
        if (!file.open())
            return Attempt::Failed;
        Transfer t{&file, &view, ftpForm};
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::write);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
        if (ftpForm) {
            curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::header);
            curl_easy_setopt(handle, CURLOPT_HEADERDATA, &t);
        }
        const CURLcode code = curl_easy_perform(handle);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, nullptr);
        if (ftpForm && !t.barSet)
            t.setBar(); // the exchange ended before the transfer began
        if (t.stopped)
            return Attempt::Stopped; // the temporary file goes with `file`
        if (code != CURLE_OK)
            return Attempt::Failed;
        qint64 expectedSize = t.size;
        if (!ftpForm)
            curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expectedSize);
        if (expectedSize >= 0 && t.written != expectedSize)
            return Attempt::Failed; // truncated (or grown) on the way
        if (!file.flush() || !file.rename(localFile))
            return Attempt::Failed; // the temporary file goes with `file`
        file.setAutoRemove(false);
        return Attempt::Succeeded;
    }

    Attempt ftpAttempt(const QString& remotePath, const QString& localFile, OperationView& view)
    {
        if (!connected || remotePath.isEmpty() || remotePath.endsWith(QLatin1Char('/')))
            return Attempt::Failed; // no connection, or a folder rather than a file
        if (remotePath.contains(QLatin1Char('\r')) || remotePath.contains(QLatin1Char('\n')) ||
            remotePath.contains(QChar(0)))
            return Attempt::Failed; // would end the command line early
        if (!clearTarget(localFile))
            return Attempt::Failed;
        // SIZE goes in the same exchange as the retrieval: SIZE, EPSV, RETR on the open
        // control connection; a refused SIZE ("*") does not stop the transfer.
        const QByteArray sizeCommand = "*SIZE " + remotePath.toUtf8();
        curl_slist* quote = curl_slist_append(nullptr, sizeCommand.constData());
        curl_easy_setopt(ftp, CURLOPT_QUOTE, quote);
        const Attempt result =
            retrieve(ftp, ftpBase + encodedPath(remotePath), localFile, view, true);
        curl_easy_setopt(ftp, CURLOPT_QUOTE, nullptr);
        curl_slist_free_all(quote);
        return result;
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
        return retrieve(http, address.toUtf8(), localFile, view, false);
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
    // Binary from the start: the first SIZE is then asked in binary mode like the others.
    curl_slist* binary = curl_slist_append(nullptr, "TYPE I");
    curl_easy_setopt(h, CURLOPT_QUOTE, binary);
    m_impl->connected = curl_easy_perform(h) == CURLE_OK;
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(binary);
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
