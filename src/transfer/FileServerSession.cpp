#include "transfer/FileServerSession.h"

#include "common/Clock.h"
#include "common/OperationView.h"
#include "common/SecretFilter.h"
#include "platform/FileReplace.h"
#include "transfer/CertificatePin.h"
#include "transfer/CredentialStore.h"
#include "transfer/FolderListings.h"
#include "transfer/PartFile.h"
#include "transfer/ReceivedCheck.h"
#include "transfer/ServerRoutes.h"
#include "transfer/ServerSettings.h"
#include "transfer/SpareConnections.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace transfer {

namespace {

constexpr int kAttempts = 3;
constexpr int kPauseMs = 500;
// How often a wait on the network looks at the stop request and the silence.
constexpr int kPollMs = 100;
const QString kFirstPrefix = QStringLiteral("      ...");

// The journal's failure for a file that every attempt failed to fetch; the attempts' causes
// are on the lines before it. A checked file names the last cause: the check's refusal.
QString notFetched(const QString& source, const QString& lastCause = {})
{
    const QString text = QStringLiteral("%1: não baixado após %2 tentativas")
                             .arg(source, QString::number(kAttempts));
    return lastCause.isEmpty() ? text : text + QStringLiteral(": ") + lastCause;
}

// A file its check refuses before any transfer: one failed attempt, and nothing fetched.
bool refusedUnfetched(const QString& source, const ReceivedCheck* check, OperationView& view)
{
    const auto refused = check ? check->refusalBeforeFetch() : std::nullopt;
    if (!refused)
        return false;
    view.appendLine(kFirstPrefix + QStringLiteral(" Falhou 1"));
    view.failure(QStringLiteral("%1: não baixado: %2").arg(source, *refused));
    return true;
}

using Steady = std::chrono::steady_clock;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// When the server last sent anything: reply lines, headers or body bytes. Each reply line
// also passes the certificate pin, when there is one.
struct Silence
{
    Steady::time_point since = Steady::now();
    CertificatePin* pin = nullptr;
    CURL* handle = nullptr;

    void broken() { since = Steady::now(); }
    bool longerThan(int ms) const { return Steady::now() - since > std::chrono::milliseconds(ms); }
    bool pinHolds() const { return !pin || pin->accepts(handle); }

    static size_t onLine(char*, size_t size, size_t count, void* self)
    {
        auto* silence = static_cast<Silence*>(self);
        silence->broken();
        return silence->pinHolds() ? size * count : 0;
    }
};

QString shown(const QByteArray& bytes);

// What the attempts of one download hand on to each other: its part file, and what the bytes
// kept in it are the beginning of, so that the next attempt asks only for the rest. Nothing
// else continues a part file: neither another download nor a later run.
struct Continuation
{
    explicit Continuation(const QString& target) : file(target) {}
    PartFile file;
    qint64 kept = 0;      // bytes the next attempt asks the server to skip; 0: from the start
    qint64 size = -1;     // the whole length of the file they belong to (FTP: its SIZE)
    QByteArray validator; // HTTP: the ETag or Last-Modified of the answer they came from
    // FTP: the file's MDTM when they came, where the server has MDTM; asked once per download,
    // after the first cut, and again before each attempt that continues them.
    QByteArray modified;
    bool modifiedAsked = false;
};

// An HTTP answer's headers that decide whether its body continues a part file.
struct HttpAnswer
{
    long status = 0;
    QByteArray etag;
    QByteArray lastModified;
    QByteArray encoding;
    QByteArray range; // Content-Range

    // What an If-Range can name the file by: a strong ETag, else the modification time.
    QByteArray validator() const
    {
        if (!etag.isEmpty() && !etag.startsWith("W/"))
            return etag;
        return lastModified;
    }
    bool encoded() const { return !encoding.isEmpty() && encoding.toLower() != "identity"; }
    // "bytes FIRST-LAST/LENGTH": FIRST and LENGTH (-1 when unknown); nullopt when not that form.
    std::optional<std::pair<qint64, qint64>> rangeStartAndLength() const
    {
        const QByteArray text = range.trimmed();
        if (!text.toLower().startsWith("bytes "))
            return std::nullopt;
        const QList<QByteArray> parts = text.mid(6).trimmed().split('/');
        const qsizetype dash = parts.front().indexOf('-');
        bool firstOk = false;
        const qint64 first = parts.front().left(dash).toLongLong(&firstOk);
        if (parts.size() != 2 || dash <= 0 || !firstOk)
            return std::nullopt;
        bool lengthOk = false;
        const qint64 length = parts[1].toLongLong(&lengthOk);
        return std::make_pair(first, lengthOk ? length : qint64(-1));
    }
};

// One retrieval into a part file beside the target; see Impl::retrieve.
struct Transfer
{
    PartFile* file = nullptr;
    ReceivedCheck* check = nullptr;
    OperationView* view = nullptr;
    bool ftpForm = false; // FTP: the current bar follows the bytes received
    Silence silence;
    qint64 lastPosition = -1;
    // Bytes of the part file this attempt asked the server to skip; 0 once it starts over.
    qint64 offset = 0;
    // FTP: the answer to our SIZE, and whether the bar has been set from it.
    qint64 size = -1;
    bool barSet = false;
    QByteArray lastReply; // FTP: the server's last reply line, for the journal
    bool writeFailed = false;
    bool cutShort = false;     // the transfer broke off, or ended before the file's end
    bool restAccepted = false; // FTP: "350" to our REST
    bool dataBegun = false;    // FTP: the server's "150" or "125" to RETR
    qint64 keptSize = -1;      // the whole length of the file the kept bytes belong to
    QByteArray keptValidator;  // HTTP: what If-Range named them by
    HttpAnswer answer;         // HTTP: the answer being read (the last of any redirects)
    qint64 total = -1;         // HTTP: the whole length a 206 gives
    QString refused;           // why the answer cannot continue the part file

    // Every server reply line (FTP) or header line (HTTP). FTP: "213 N" answers our SIZE; the
    // transfer reply comes after it, before any data: the bar's Max is set there.
    static size_t header(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        t->silence.broken();
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
        if (!t->ftpForm)
            return t->httpHeader(line) ? size * count : 0;
        if (!t->silence.pinHolds())
            return 0;
        if (!line.isEmpty() && line.front() >= '0' && line.front() <= '9')
            t->lastReply = line.left(200);
        if (line.startsWith("350"))
            t->restAccepted = true;
        if (!t->dataBegun && (line.startsWith("150") || line.startsWith("125"))) {
            t->dataBegun = true;
            if (!t->ftpDataBegins())
                return 0; // curl ends the transfer
        }
        if (t->barSet)
            return size * count;
        if (line.startsWith("213 ")) {
            bool ok = false;
            const qint64 value = line.mid(4).toLongLong(&ok);
            t->size = ok ? value : -1;
        } else if (line.startsWith("150") || line.startsWith("125")) {
            t->setBar();
        }
        return size * count;
    }

    // The kept bytes are continued only when the server agreed to skip them and the file
    // still has the size they were part of; a server that sends it all from the start fills
    // the part file again.
    bool ftpDataBegins()
    {
        if (offset == 0)
            return true;
        if (!restAccepted)
            return startOver();
        if (size != keptSize) {
            refused = QStringLiteral("o arquivo mudou no servidor entre as tentativas");
            return false;
        }
        return true;
    }

    bool httpHeader(const QByteArray& line)
    {
        if (line.startsWith("HTTP/")) {
            answer = HttpAnswer();
            answer.status = line.split(' ').value(1).toLong();
            return true;
        }
        if (!line.isEmpty()) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "etag")
                answer.etag = value;
            else if (name == "last-modified")
                answer.lastModified = value;
            else if (name == "content-encoding")
                answer.encoding = value;
            else if (name == "content-range")
                answer.range = value;
            return true;
        }
        // The end of one answer's headers: an interim answer or a redirect is not the file.
        if (answer.status < 200 || (answer.status >= 300 && answer.status < 400))
            return true;
        return httpBodyBegins();
    }

    // A whole answer to a range asked (the server ignores ranges, or the file changed since
    // the kept bytes came) fills the part file again. A part answer continues them only when
    // it is the rest of the same file: it begins where they end, its file has the length the
    // first answer gave, and it carries the validator If-Range named. Anything else would
    // splice a file that never existed; that attempt fails and the next one starts over.
    bool httpBodyBegins()
    {
        if (offset == 0 || answer.status == 416)
            return true; // the status decides
        if (answer.status == 200)
            return startOver();
        if (answer.status != 206)
            return true;
        const auto range = answer.rangeStartAndLength();
        const QString header = shown(answer.range.left(100));
        if (!range || range->first != offset || answer.encoded()) {
            refused = QStringLiteral("a resposta parcial não continua do byte %1 (%2)")
                          .arg(offset)
                          .arg(header);
            return false;
        }
        if (range->second != keptSize) {
            refused =
                QStringLiteral("a resposta parcial é de um arquivo de %1 bytes, não de %2 "
                               "(%3)")
                    .arg(range->second < 0 ? QStringLiteral("?") : QString::number(range->second))
                    .arg(keptSize)
                    .arg(header);
            return false;
        }
        if (answer.validator() != keptValidator) {
            refused = QStringLiteral("a resposta parcial é de outra versão do arquivo (%1 em vez "
                                     "de %2, pedido em If-Range)")
                          .arg(shown(answer.validator().left(100)), shown(keptValidator.left(100)));
            return false;
        }
        total = range->second;
        return true;
    }

    bool startOver()
    {
        if (!file->restart()) {
            writeFailed = true;
            return false;
        }
        offset = 0;
        lastPosition = -1;
        if (check)
            check->start();
        return true;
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
        t->silence.broken();
        const qint64 bytes = static_cast<qint64>(size * count);
        if (!t->file->write(data, bytes)) {
            t->writeFailed = true;
            return 0; // the disk refused: curl ends the transfer with a write error
        }
        if (t->check)
            t->check->feed(data, bytes);
        return static_cast<size_t>(bytes);
    }

    static int progress(void* self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
    {
        auto* t = static_cast<Transfer*>(self);
        const qint64 position = t->offset + now;
        if (t->ftpForm && position != t->lastPosition) {
            t->lastPosition = position;
            t->view->setBarPosition(OperationView::Bar::Current, static_cast<qint32>(position));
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

// How a wait on the network ended.
enum class Ending
{
    Done,    // curl finished the exchange, with the code it gives
    Silent,  // the server sent nothing for longer than the limit
    Stopped, // the operation was asked to stop
};

QByteArray encodedPath(const QString& remotePath)
{
    return QUrl::toPercentEncoding(remotePath, "/");
}

// A server's words for the journal: control characters (an ESC sequence, a BEL, a NUL) are
// written as \xNN, so that they neither act on a terminal nor cut the line.
QString shown(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool isHttps(const QByteArray& url)
{
    return url.left(8).toLower() == "https://";
}

// A proxy the request never reached: the address cannot be resolved or refuses connections.
bool unreachable(CURLcode code)
{
    return code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT;
}

// A folder listing's bytes, up to a bound: a listing larger than that is given up.
struct Listing
{
    static constexpr qsizetype kLimit = 64 * 1024 * 1024;
    QByteArray bytes;
    Silence silence;

    static size_t write(char* data, size_t size, size_t count, void* self)
    {
        auto* l = static_cast<Listing*>(self);
        l->silence.broken();
        const qsizetype n = static_cast<qsizetype>(size * count);
        if (l->bytes.size() + n > kLimit)
            return 0;
        l->bytes.append(data, n);
        return size * count;
    }
};

} // namespace

struct FileServerSession::Impl
{
    // Each multi handle keeps its connections between exchanges: the FTP control connection
    // (closed with QUIT when the multi handle goes), the HTTP keep-alive.
    CURLM* ftpMulti = nullptr;
    CURL* ftp = nullptr;
    QByteArray ftpBase; // "ftp://host:port/"
    QByteArray ftpUser;
    QByteArray ftpPassword; // kept for the batch's further connections, never shown
    bool connected = false;
    FtpTls ftpTls = FtpTls::Off;
    CertificatePin pin;
    CURLM* httpMulti = nullptr;
    CURL* http = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    NetworkLimits limits;
    QByteArray trustedCertificates; // empty: the system's store
    std::shared_ptr<ServerRoutes> routes = std::make_shared<ServerRoutes>();
    QString ftpRoute;
    CURLcode lastCode = CURLE_OK;
    QString cause;        // why the last attempt failed, for the journal
    bool stopped = false; // the last download was cut by the user's stop
    // Sizes from folder listings (setListedSizes), shared with the batch's further
    // connections; they last as long as this login.
    bool listedSizes = false;
    std::shared_ptr<FolderListings> listings = std::make_shared<FolderListings>();
    SpareConnections spares;

    ~Impl()
    {
        closeFtp();
        if (http)
            curl_easy_cleanup(http);
        if (httpMulti)
            curl_multi_cleanup(httpMulti);
    }

    void closeFtp()
    {
        // The further connections say QUIT at the same time as this one.
        std::thread sparesQuit([this] { spares.closeAll(); });
        if (ftp)
            curl_easy_cleanup(ftp);
        if (ftpMulti)
            curl_multi_cleanup(ftpMulti); // sends QUIT on an open connection
        sparesQuit.join();
        ftp = nullptr;
        ftpMulti = nullptr;
        connected = false;
        listings = std::make_shared<FolderListings>(); // the next server may differ
    }

    // How long to wait for the exchange's sockets. With none to wait on (between the
    // passive-mode answer and the data connection curl has a step to take and no socket to
    // show for it) the step is due at once: curl is called again without a wait, then every
    // millisecond while it still shows none; a full poll would hold every file.
    static int pollWaitMs(CURLM* multi, int* socketless)
    {
        fd_set read;
        fd_set write;
        fd_set except;
        FD_ZERO(&read);
        FD_ZERO(&write);
        FD_ZERO(&except);
        int highest = -1;
        curl_multi_fdset(multi, &read, &write, &except, &highest);
        if (highest >= 0) {
            *socketless = 0;
            return kPollMs;
        }
        return (*socketless)++ == 0 ? 0 : 1;
    }

    // Runs one exchange, looking every kPollMs at the stop request and at how long the server
    // has been silent; a wait given up takes the connection with it.
    static Ending perform(CURLM* multi, CURL* easy, const Silence& silence, int limitMs,
                          const std::function<bool()>& stopRequested, CURLcode* code)
    {
        curl_multi_add_handle(multi, easy);
        Ending ending = Ending::Done;
        *code = CURLE_OK;
        int socketless = 0;
        for (;;) {
            int running = 0;
            curl_multi_perform(multi, &running);
            bool done = false;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    *code = message->data.result;
                    done = true;
                }
            }
            if (done)
                break;
            if (stopRequested && stopRequested()) {
                ending = Ending::Stopped;
                break;
            }
            if (silence.longerThan(limitMs)) {
                ending = Ending::Silent;
                break;
            }
            if (const int wait = pollWaitMs(multi, &socketless))
                curl_multi_poll(multi, nullptr, 0, wait, nullptr);
        }
        curl_multi_remove_handle(multi, easy);
        return ending;
    }

    // Retrieves url into localFile through the download's part file, renamed onto it only
    // when complete: a failed attempt leaves localFile as it was. An attempt that continues
    // the part file was asked by its caller to skip the bytes kept (c.kept). FTP: knownSize
    // is the file's size from its folder's listing (-1: the SIZE answer's).
    Attempt retrieve(CURLM* multi, CURL* handle, const QByteArray& url, Continuation& c,
                     const QString& localFile, OperationView& view, bool ftpForm,
                     ReceivedCheck* check, qint64 knownSize = -1)
    {
        // Beside the target, so that the rename stays on one file system. No fsync: a batch
        // of small files would spend most of its time there.
        pin.seen.clear();
        PartFile& file = c.file;
        if (!file.isOpen() && !file.open()) {
            // The folder is what refuses (permissions, a full disk): it is named.
            cause = diskFull(file) +
                    QStringLiteral("não foi possível criar o arquivo temporário em \"%1\": ")
                        .arg(QDir::toNativeSeparators(QFileInfo(localFile).absolutePath())) +
                    file.errorText();
            return Attempt::Failed;
        }
        if (c.kept == 0 && file.size() > 0 && !file.restart()) {
            cause = QStringLiteral("não foi possível esvaziar o arquivo temporário: ") +
                    file.errorText();
            return Attempt::Failed;
        }
        Transfer t;
        t.file = &file;
        t.check = check;
        t.offset = c.kept;
        t.keptSize = c.size;
        t.keptValidator = c.validator;
        // The check has seen exactly the bytes kept; a new start is a new check.
        if (check && t.offset == 0)
            check->start();
        t.view = &view;
        t.ftpForm = ftpForm;
        if (ftpForm) {
            t.silence.pin = &pin;
            t.silence.handle = handle;
        }
        t.size = knownSize;
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        // A new connection (HTTP, or FTP again after a failure) has the login's limit.
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.loginMs));
        curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::write);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &t);
        CURLcode code = CURLE_OK;
        error[0] = '\0';
        const Ending ending = perform(
            multi, handle, t.silence, limits.transferMs, [&view] { return view.stopRequested(); },
            &code);
        lastCode = code;
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, nullptr);
        if (ftpForm && !t.barSet)
            t.setBar(); // the exchange ended before the transfer began
        if (ending == Ending::Stopped)
            return Attempt::Stopped; // the part file goes with the download
        const Attempt result = outcome(ending, code, t, handle, url, localFile, check);
        if (result == Attempt::Failed)
            carryOver(c, t, handle);
        return result;
    }

    Attempt outcome(Ending ending, CURLcode code, Transfer& t, CURL* handle, const QByteArray& url,
                    const QString& localFile, ReceivedCheck* check)
    {
        PartFile& file = *t.file;
        if (ending == Ending::Silent) {
            t.cutShort = true;
            cause = QStringLiteral("o servidor ficou mais de %1 s sem responder")
                        .arg(limits.transferMs / 1000.0);
            return Attempt::Failed;
        }
        if (t.writeFailed) {
            cause = diskFull(file) +
                    QStringLiteral("não foi possível gravar o arquivo baixado em \"%1\": %2")
                        .arg(QFileInfo(localFile).absolutePath(), file.errorText());
            return Attempt::Failed;
        }
        if (!t.refused.isEmpty()) {
            cause = t.refused;
            return Attempt::Failed;
        }
        if (code != CURLE_OK) {
            t.cutShort = code != CURLE_HTTP_RETURNED_ERROR;
            cause = failureText(handle, code, t, t.ftpForm);
            if (code == CURLE_BAD_CONTENT_ENCODING)
                cause.prepend(QStringLiteral("o servidor enviou o arquivo numa codificação que "
                                             "não pode ser decodificada; "));
            else if (code == CURLE_UNSUPPORTED_PROTOCOL && isHttps(url))
                cause.prepend(QStringLiteral("o endereço https foi redirecionado para um "
                                             "protocolo sem criptografia (recusado); "));
            return Attempt::Failed;
        }
        if (t.ftpForm) {
            cause = sizeProblem(file.size(), t.size);
            t.cutShort = file.size() < t.size;
        } else {
            cause = httpProblem(handle, url, t);
        }
        if (!cause.isEmpty())
            return Attempt::Failed;
        if (const auto refused = check ? check->refusal() : std::nullopt) {
            cause = *refused;
            return Attempt::Failed;
        }
        if (!file.putInPlace()) {
            cause = diskFull(file) +
                    QStringLiteral("o arquivo baixado não pôde ocupar o lugar de %1: %2")
                        .arg(localFile, file.errorText());
            return Attempt::Failed;
        }
        return Attempt::Succeeded;
    }

    // What the attempt after a failed one may continue: the bytes received when the transfer
    // was only cut short (a broken or silent connection, fewer bytes than the file has) and
    // the server can name the same file again (FTP: its SIZE; HTTP: a validator, no
    // Content-Encoding); otherwise nothing, and the next attempt starts from the first byte.
    static void carryOver(Continuation& c, const Transfer& t, CURL* handle)
    {
        const qint64 have = c.file.size();
        bool same = false;
        qint64 whole = -1;
        QByteArray validator = c.validator;
        if (t.ftpForm) {
            same = t.dataBegun && t.size >= 0;
            whole = t.size;
        } else {
            const bool continued = t.answer.status == 206 && t.offset > 0;
            if (t.offset == 0)
                validator = t.answer.validator();
            curl_off_t length = -1;
            curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            whole = continued ? t.total : length;
            // Without the whole length a part answer's could not be checked against it.
            same = (t.answer.status == 200 || continued) && !validator.isEmpty() &&
                   !t.answer.encoded() && whole >= 0;
        }
        if (t.cutShort && !t.writeFailed && t.refused.isEmpty() && same && have > 0 &&
            (whole < 0 || have < whole)) {
            c.kept = have;
            c.size = whole;
            c.validator = validator;
            return;
        }
        c.kept = 0; // the next attempt empties the part file first
        c.size = -1;
        c.validator.clear();
        c.modified.clear();
        c.modifiedAsked = false;
    }

    static QString diskFull(const PartFile& file)
    {
        return file.diskFull() ? QStringLiteral("disco cheio: ") : QString();
    }

    static QString sizeProblem(qint64 received, qint64 expected)
    {
        if (expected < 0 || received == expected)
            return {};
        return QStringLiteral("recebidos %1 de %2 bytes") // truncated (or grown) on the way
            .arg(QString::number(received), QString::number(expected));
    }

    // Only a whole 200 answer is the file, or a 206 that continues the kept bytes of this
    // download where they end: a 204, 304, a 206 not asked for, a portal's login page, or an
    // answer cut short is a failed attempt.
    static QString httpProblem(CURL* handle, const QByteArray& url, Transfer& t)
    {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        const bool continued = status == 206 && t.offset > 0;
        if (status != 200 && !continued)
            return QStringLiteral("status HTTP %1: a resposta não traz o arquivo").arg(status);
        const char* type = nullptr;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
        if (type && isHtml(QByteArray(type)) && !namesWebPage(url))
            return QStringLiteral("o servidor respondeu com uma página HTML");
        // Bytes on the wire against Content-Length: a compressed body is longer once decoded.
        curl_off_t length = -1;
        curl_off_t received = 0;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
        t.cutShort = length >= 0 && received < length;
        if (const QString problem = sizeProblem(received, length); !problem.isEmpty())
            return problem;
        return continued ? sizeProblem(t.file->size(), t.total) : QString();
    }

    static bool isHtml(const QByteArray& contentType)
    {
        const QByteArray type = contentType.split(';').front().trimmed().toLower();
        return type == "text/html" || type == "application/xhtml+xml";
    }

    static bool namesWebPage(const QByteArray& url)
    {
        const QString path = QUrl::fromEncoded(url).path().toLower();
        return path.endsWith(QLatin1String(".htm")) || path.endsWith(QLatin1String(".html")) ||
               path.endsWith(QLatin1String(".xhtml"));
    }

    // The server's answer or the transfer library's error, for the journal.
    QString failureText(CURL* handle, CURLcode code, const Transfer& t, bool ftpForm) const
    {
        long response = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response);
        QString text;
        long tunnel = 0;
        curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &tunnel);
        if (tunnel >= 300)
            text = QStringLiteral("o proxy recusou o túnel: status HTTP %1; ").arg(tunnel);
        else if (response == 407)
            text = QStringLiteral("o proxy pede autenticação: ");
        if (ftpForm && !t.lastReply.isEmpty())
            text += QStringLiteral("resposta FTP \"%1\"; ").arg(shown(t.lastReply));
        else if (response > 0)
            text += QStringLiteral("%1 %2; ")
                        .arg(handle == ftp ? QStringLiteral("resposta FTP")
                                           : QStringLiteral("status HTTP"))
                        .arg(response);
        const QString library = shown(QByteArray(error[0] ? error : curl_easy_strerror(code)));
        return tlsProblem(handle, code) + text +
               QStringLiteral("curl %1: %2").arg(int(code)).arg(library);
    }

    // Whether the certificate was refused for its dates: OpenSSL says so in its verification
    // result, Schannel in its error text.
    bool refusedForItsDates(CURL* handle) const
    {
        long verification = 0;
        curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verification);
        constexpr long notYetValid = 9, expired = 10; // X509_V_ERR_CERT_NOT_YET_VALID, ...
        if (verification == notYetValid || verification == expired)
            return true;
        const QByteArray said = QByteArray(error).toLower();
        for (const char* words :
             {"not yet valid", "has expired", "cert_expired", "not_time_valid", "validity period"})
            if (said.contains(words))
                return true;
        return false;
    }

    // What a TLS failure means for the technician, before the library's own words.
    QString tlsProblem(CURL* handle, CURLcode code) const
    {
        if (!pin.seen.isEmpty())
            return QStringLiteral("o certificado do servidor (SHA-256 %1) não é o de "
                                  "CertificadoSHA256; ")
                .arg(pin.seen);
        switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
            // A computer whose clock is years off refuses every certificate: its date is what
            // to mend, not the server.
            if (refusedForItsDates(handle))
                return QStringLiteral("o certificado do servidor não é válido na data deste "
                                      "computador (%1): confira a data e a hora do computador; ")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
            return QStringLiteral("o certificado do servidor não é confiável; ");
        case CURLE_USE_SSL_FAILED:
            return QStringLiteral("o servidor não aceitou TLS (TLS=Exigir); ");
        case CURLE_SSL_CONNECT_ERROR:
            return QStringLiteral("a negociação TLS com o servidor falhou; ");
        default:
            return {};
        }
    }

    Attempt ftpAttempt(const QString& remotePath, Continuation& c, const QString& localFile,
                       OperationView& view, ReceivedCheck* check)
    {
        if (!connected) {
            cause = QStringLiteral("sem conexão com o servidor FTP");
            return Attempt::Failed;
        }
        if (remotePath.isEmpty() || remotePath.endsWith(QLatin1Char('/'))) {
            cause = QStringLiteral("o nome indica uma pasta, não um arquivo");
            return Attempt::Failed;
        }
        if (remotePath.contains(QLatin1Char('\r')) || remotePath.contains(QLatin1Char('\n')) ||
            remotePath.contains(QChar(0))) {
            cause = QStringLiteral("o nome tem quebra de linha ou NUL");
            return Attempt::Failed; // would end the command line early
        }
        if (!platform::replaceable(localFile)) {
            cause = QStringLiteral("%1 não pode ser substituído").arg(localFile);
            return Attempt::Failed; // nothing to fetch for a place that cannot take it
        }
        // A file that changed on the server since the kept bytes came, even to the same size,
        // is not continued: its MDTM is asked again first (one exchange per continuing attempt).
        if (c.kept > 0 && !c.modified.isEmpty()) {
            const QByteArray now =
                askModified(remotePath, [&view] { return view.stopRequested(); });
            if (now != c.modified) {
                view.detail(QStringLiteral("%1: o arquivo mudou no servidor desde a tentativa "
                                           "anterior (MDTM %2, antes %3): recomeça do início")
                                .arg(remotePath, shown(now), shown(c.modified)));
                c.kept = 0;
                c.size = -1;
                c.modified.clear();
                c.modifiedAsked = false;
            }
        }
        // SIZE goes in the same exchange as the retrieval: EPSV, TYPE I (when the connection
        // is not in binary mode yet, or again after a listing), SIZE, RETR on the open control
        // connection. Sent after curl has set the type, SIZE always counts binary bytes; a
        // refused SIZE ("*") does not stop the transfer. A size from the folder's listing
        // spares the SIZE.
        const std::optional<qint64> listed = listedSize(remotePath, view);
        const QByteArray sizeCommand = "*SIZE " + remotePath.toUtf8();
        curl_slist* prequote = nullptr;
        if (!listed)
            prequote = curl_slist_append(prequote, sizeCommand.constData());
        // The rest of a transfer cut short: REST right before RETR. Refused ("*"), the file
        // comes whole and fills the part file again.
        const QByteArray restCommand = "*REST " + QByteArray::number(c.kept);
        if (c.kept > 0)
            prequote = curl_slist_append(prequote, restCommand.constData());
        curl_easy_setopt(ftp, CURLOPT_PREQUOTE, prequote);
        const Attempt result = retrieve(ftpMulti, ftp, ftpBase + encodedPath(remotePath), c,
                                        localFile, view, true, check, listed.value_or(-1));
        curl_easy_setopt(ftp, CURLOPT_PREQUOTE, nullptr);
        curl_slist_free_all(prequote);
        if (listed && result == Attempt::Failed)
            forgetListedSize(remotePath); // the attempts after it ask SIZE afresh
        // Bytes kept for the next attempt: which version of the file they are, asked at once
        // (the next attempt compares), and once per download.
        if (result == Attempt::Failed && c.kept > 0 && !c.modifiedAsked) {
            c.modifiedAsked = true;
            c.modified = askModified(remotePath, [&view] { return view.stopRequested(); });
        }
        return result;
    }

    // The file's modification time as the server's MDTM gives it ("213 YYYYMMDDhhmmss"), or
    // empty when the server has no MDTM or did not answer. One exchange on the open connection.
    QByteArray askModified(const QString& remotePath, const std::function<bool()>& stopped)
    {
        struct Reply
        {
            QByteArray time;
            Silence silence;
            static size_t line(char* data, size_t size, size_t count, void* self)
            {
                auto* r = static_cast<Reply*>(self);
                r->silence.broken();
                if (!r->silence.pinHolds())
                    return 0;
                const QByteArray text =
                    QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
                if (text.startsWith("213 "))
                    r->time = text.mid(4).trimmed().left(64);
                return size * count;
            }
        } reply;
        reply.silence.pin = &pin;
        reply.silence.handle = ftp;
        const QByteArray command = "*MDTM " + remotePath.toUtf8();
        curl_slist* quote = curl_slist_append(nullptr, command.constData());
        curl_easy_setopt(ftp, CURLOPT_URL, ftpBase.constData());
        curl_easy_setopt(ftp, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(ftp, CURLOPT_QUOTE, quote);
        curl_easy_setopt(ftp, CURLOPT_HEADERFUNCTION, &Reply::line);
        curl_easy_setopt(ftp, CURLOPT_HEADERDATA, &reply);
        const bool asked = exchange(reply.silence, stopped);
        curl_easy_setopt(ftp, CURLOPT_QUOTE, nullptr);
        curl_slist_free_all(quote);
        return asked ? reply.time : QByteArray();
    }

    static std::pair<QString, QByteArray> folderAndName(const QString& remotePath)
    {
        const qsizetype slash = remotePath.lastIndexOf(QLatin1Char('/'));
        return {slash < 0 ? QString() : remotePath.left(slash), remotePath.mid(slash + 1).toUtf8()};
    }

    // The file's size from its folder's listing, listed on first use by whichever of the
    // batch's connections needs it first; none when the batch does not use listings, the
    // server has none, or the listing lacks the file.
    std::optional<qint64> listedSize(const QString& remotePath, OperationView& view)
    {
        if (!listedSizes)
            return std::nullopt;
        const auto [folder, name] = folderAndName(remotePath);
        if (!FolderListings::plain(folder))
            return std::nullopt;
        const auto stopped = [&view] { return view.stopRequested(); };
        return listings->size(folder, name,
                              [&](const QString& f) { return listFolder(f, stopped); });
    }

    void forgetListedSize(const QString& remotePath)
    {
        const auto [folder, name] = folderAndName(remotePath);
        listings->forget(folder, name);
    }

    // One MLSD of folder on the open connection, after asking whether the server has it (once
    // for the batch's connections). Nothing is logged: a listing that fails leaves its files
    // to SIZE.
    FolderListings::Sizes listFolder(const QString& folder, const std::function<bool()>& stopped)
    {
        if (!knowsListing(stopped) || !*listings->offered())
            return {};
        Listing listing;
        const QByteArray url = ftpBase + encodedPath(folder) + (folder.isEmpty() ? "" : "/");
        curl_easy_setopt(ftp, CURLOPT_URL, url.constData());
        curl_easy_setopt(ftp, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(ftp, CURLOPT_CUSTOMREQUEST, "MLSD");
        curl_easy_setopt(ftp, CURLOPT_WRITEFUNCTION, &Listing::write);
        curl_easy_setopt(ftp, CURLOPT_WRITEDATA, &listing);
        curl_easy_setopt(ftp, CURLOPT_HEADERFUNCTION, &Silence::onLine);
        curl_easy_setopt(ftp, CURLOPT_HEADERDATA, &listing.silence);
        const bool listed = exchange(listing.silence, stopped);
        curl_easy_setopt(ftp, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(ftp, CURLOPT_WRITEDATA, nullptr);
        return listed ? FolderListings::parse(listing.bytes) : FolderListings::Sizes();
    }

    // Whether the batch's connections know if the server lists with MLSD: asked here (FEAT)
    // when none has asked yet. False when the question went unanswered.
    bool knowsListing(const std::function<bool()>& stopped)
    {
        if (listings->offered())
            return true;
        const std::optional<bool> offered = askFeatures(stopped);
        if (offered)
            listings->setOffered(*offered);
        return offered.has_value();
    }

    // FEAT: a server that offers MLST lists folders with MLSD. None: no answer.
    std::optional<bool> askFeatures(const std::function<bool()>& stopped)
    {
        struct Features
        {
            QByteArray lines;
            Silence silence;
            static size_t line(char* data, size_t size, size_t count, void* self)
            {
                auto* f = static_cast<Features*>(self);
                f->silence.broken();
                if (f->lines.size() < 64 * 1024)
                    f->lines.append(data, static_cast<qsizetype>(size * count));
                return size * count;
            }
        } features;
        curl_slist* feat = curl_slist_append(nullptr, "FEAT");
        curl_easy_setopt(ftp, CURLOPT_URL, ftpBase.constData());
        curl_easy_setopt(ftp, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(ftp, CURLOPT_QUOTE, feat);
        curl_easy_setopt(ftp, CURLOPT_HEADERFUNCTION, &Features::line);
        curl_easy_setopt(ftp, CURLOPT_HEADERDATA, &features);
        const bool asked = exchange(features.silence, stopped);
        curl_easy_setopt(ftp, CURLOPT_QUOTE, nullptr);
        curl_slist_free_all(feat);
        if (!asked)
            return std::nullopt;
        for (const QByteArray& line : features.lines.split('\n'))
            if (line.trimmed().toUpper().startsWith("MLST"))
                return true;
        return false;
    }

    // One exchange on the FTP handle with the transfer's limit; the callbacks it used are
    // cleared after it. False when it did not end well: a connection given up makes the next
    // attempt start on a new one.
    bool exchange(const Silence& silence, const std::function<bool()>& stopped)
    {
        CURLcode code = CURLE_OK;
        error[0] = '\0';
        const Ending ending = perform(ftpMulti, ftp, silence, limits.transferMs, stopped, &code);
        curl_easy_setopt(ftp, CURLOPT_HEADERFUNCTION, nullptr);
        curl_easy_setopt(ftp, CURLOPT_HEADERDATA, nullptr);
        return ending == Ending::Done && code == CURLE_OK;
    }

    Attempt httpAttempt(const QString& address, Continuation& c, const QString& localFile,
                        OperationView& view, ReceivedCheck* check)
    {
        view.setBarMax(OperationView::Bar::Current, 1);
        view.setBarPosition(OperationView::Bar::Current, 0);
        // The "Não foi possível exluir o arquivo" case: a target that cannot be replaced
        // fails the attempt before any request.
        if (!platform::replaceable(localFile)) {
            cause = QStringLiteral("%1 não pode ser substituído").arg(localFile);
            return Attempt::Failed;
        }
        const QUrl url(address, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            cause = QStringLiteral("URLBase sem endereço HTTP utilizável");
            return Attempt::Failed; // no usable URLBase: nothing to ask
        }
        if ((!http && !(http = newHttpHandle())) ||
            (!httpMulti && !(httpMulti = curl_multi_init()))) {
            cause = QStringLiteral("a biblioteca de transferência não iniciou");
            return Attempt::Failed;
        }
        checkCertificates(http);
        // Once on https, a redirect may not leave it.
        const QByteArray encoded = address.toUtf8();
        curl_easy_setopt(http, CURLOPT_REDIR_PROTOCOLS_STR,
                         isHttps(encoded) ? "https" : "http,https");
        // The rest of a transfer cut short, if the file is still the one it came from;
        // otherwise the server sends it whole.
        const QByteArray range = QByteArray::number(c.kept) + "-";
        const QByteArray ifRange = "If-Range: " + c.validator;
        curl_slist* headers =
            c.kept > 0 ? curl_slist_append(nullptr, ifRange.constData()) : nullptr;
        curl_easy_setopt(http, CURLOPT_RANGE, c.kept > 0 ? range.constData() : nullptr);
        curl_easy_setopt(http, CURLOPT_HTTPHEADER, headers);
        const Attempt result = routedRetrieve(url, encoded, c, localFile, view, check);
        curl_easy_setopt(http, CURLOPT_RANGE, nullptr);
        curl_easy_setopt(http, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        return result;
    }

    // The retrieval by the route to the server; a system proxy that cannot be reached gets
    // one direct retrieval instead, and the server is reached directly from then on.
    Attempt routedRetrieve(const QUrl& url, const QByteArray& encoded, Continuation& c,
                           const QString& localFile, OperationView& view, ReceivedCheck* check)
    {
        const QString server = ServerRoutes::serverOf(url);
        const Route route = routes->routeFor(url, view);
        if (route.kind == Route::Kind::Proxy && route.proxy.isEmpty()) {
            cause = QStringLiteral("[Proxy] Modo=Manual sem Endereco");
            return Attempt::Failed;
        }
        routes->use(http, route, false);
        Attempt result = retrieve(httpMulti, http, encoded, c, localFile, view, false, check);
        if (result == Attempt::Failed && route.system && route.kind == Route::Kind::Proxy &&
            unreachable(lastCode)) {
            Route direct;
            direct.note = QStringLiteral("proxy %1 inalcançável (%2); conexão direta")
                              .arg(route.proxyText(), cause);
            routes->replace(server, direct, view);
            routes->use(http, direct, false);
            result = retrieve(httpMulti, http, encoded, c, localFile, view, false, check);
        } else if (result == Attempt::Failed && route.kind == Route::Kind::Proxy) {
            cause.prepend(QStringLiteral("via proxy %1: ").arg(route.proxyText()));
        }
        return result;
    }

    // Connects and logs in to ftpBase with ftpUser and ftpPassword, passive, binary, IPv4.
    bool login(const std::function<bool()>& stopRequested)
    {
        pin.seen.clear();
        ftpMulti = curl_multi_init();
        CURL* h = curl_easy_init();
        ftp = h;
        if (!h || !ftpMulti) {
            cause = QStringLiteral("a biblioteca de transferência não iniciou");
            return false;
        }
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        const Route route = routes->ftpRoute();
        ftpRoute = route.note;
        if (route.kind == Route::Kind::Proxy && route.proxy.isEmpty()) {
            cause = QStringLiteral("[Proxy] Modo=Manual sem Endereco");
            return false;
        }
        routes->use(h, route, true);
        curl_easy_setopt(h, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
        protectFtp(h);
        curl_easy_setopt(h, CURLOPT_USERNAME, ftpUser.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, ftpPassword.constData());
        curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
        // No name cache: every passive-mode answer is a new host:port entry in it, and curl
        // walks the whole cache at each one, which makes a batch of thousands slower by the file.
        curl_easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
        // We ask SIZE ourselves and compare the bytes received with it.
        curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        // Our own watch gives up on silence; this bounds the QUIT curl waits for when it closes.
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         static_cast<long>(std::max(1, limits.loginMs / 1000)));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.loginMs));
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(h, CURLOPT_URL, ftpBase.constData());
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        Silence silence;
        silence.pin = &pin;
        silence.handle = h;
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Silence::onLine);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &silence);
        CURLcode code = CURLE_OK;
        const Ending ending = perform(ftpMulti, h, silence, limits.loginMs, stopRequested, &code);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, nullptr);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
        connected = ending == Ending::Done && code == CURLE_OK;
        if (ending == Ending::Silent)
            cause = QStringLiteral("o servidor ficou mais de %1 s sem responder ao login")
                        .arg(limits.loginMs / 1000.0);
        else if (ending == Ending::Done && code != CURLE_OK)
            cause = failureText(h, code, Transfer(), false);
        if (!connected && route.kind == Route::Kind::Proxy)
            cause.prepend(QStringLiteral("via %1: ").arg(route.note));
        return connected;
    }

    // Explicit FTPS (AUTH TLS, then PROT P for the data connections) as TLS= asks.
    void protectFtp(CURL* h)
    {
        if (ftpTls == FtpTls::Off)
            return;
        curl_easy_setopt(
            h, CURLOPT_USE_SSL,
            static_cast<long>(ftpTls == FtpTls::Require ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        checkCertificates(h);
        if (!pin.expected.isEmpty()) {
            // The pin is the trust: a self-signed certificate has no chain, often no name.
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
            curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
        }
    }

    // Certificates against the system's store (or the tests' own file). Revocation is checked
    // where the TLS library does it (Schannel) on a best-effort basis: behind many proxies the
    // revocation servers cannot be reached, and a strict check would refuse every server.
    void checkCertificates(CURL* h)
    {
        if (!trustedCertificates.isEmpty())
            curl_easy_setopt(h, CURLOPT_CAINFO, trustedCertificates.constData());
        curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    }

    CURL* newHttpHandle()
    {
        CURL* h = curl_easy_init();
        if (!h)
            return nullptr;
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
        // Every encoding the library decodes is asked for and decoded; any other fails.
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(h, CURLOPT_TRANSFER_ENCODING, 1L);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
        return h;
    }
};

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
    for (const QString& folder : folders)
        listed << (folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder);
    m_impl->listings->listAhead(listed);
    m_impl->spares.standBy(
        count, [this] { return spareAlongside(); },
        [](FileServerSession& spare, const std::function<bool()>& closing) {
            Impl& s = *spare.m_impl;
            if (!s.login(closing))
                return;
            const auto list = [&](const QString& folder) { return s.listFolder(folder, closing); };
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
    s.listings = m_impl->listings;
    return spare;
}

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

bool FileServerSession::stoppedBy(OperationView& view)
{
    // Cut by the user: not a failed attempt, so neither "Falhou" nor a failure.
    m_impl->stopped = true;
    view.appendToLastLine(QStringLiteral(" .. Interrompido"));
    return false;
}

bool FileServerSession::downloadFtp(const QString& remotePath, const QString& localFile,
                                    OperationView& view, Clock& clock, ReceivedCheck* check)
{
    m_impl->stopped = false;
    if (refusedUnfetched(remotePath, check, view))
        return false;
    QString prefix = kFirstPrefix;
    Continuation continuation(localFile);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const Attempt result = view.stopRequested() ? Attempt::Stopped
                                                    : m_impl->ftpAttempt(remotePath, continuation,
                                                                         localFile, view, check);
        if (result == Attempt::Succeeded) {
            view.appendToLastLine(QStringLiteral(" .. Concluído"));
            return true;
        }
        if (result == Attempt::Stopped)
            return stoppedBy(view);
        view.appendLine(prefix + QStringLiteral(" Falhou ") + QString::number(attempt));
        view.detail(QStringLiteral("%1: tentativa %2 falhou: %3")
                        .arg(remotePath, QString::number(attempt), m_impl->cause));
        prefix += QStringLiteral("   ");
        clock.sleepMs(kPauseMs);
    }
    view.failure(notFetched(remotePath, check ? m_impl->cause : QString()));
    return false;
}

bool FileServerSession::downloadHttp(const QString& url, const QString& localFile,
                                     OperationView& view, Clock& clock, ReceivedCheck* check)
{
    m_impl->stopped = false;
    // What the journal is told: a URLBase may carry an account.
    const QString shown = secretfilter::shownUrl(url);
    if (refusedUnfetched(shown, check, view))
        return false;
    QString prefix = kFirstPrefix;
    Continuation continuation(localFile);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const Attempt result = view.stopRequested()
                                   ? Attempt::Stopped
                                   : m_impl->httpAttempt(url, continuation, localFile, view, check);
        if (result == Attempt::Succeeded) {
            if (attempt == 1)
                view.appendToLastLine(QStringLiteral(" .. Concluído"));
            else
                view.appendLine(prefix + QStringLiteral(" Concluído"));
            view.setBarPosition(OperationView::Bar::Current, 1);
            return true;
        }
        if (result == Attempt::Stopped)
            return stoppedBy(view);
        view.appendLine(prefix + QStringLiteral(" Falhou ") + QString::number(attempt));
        view.detail(QStringLiteral("%1: tentativa %2 falhou: %3")
                        .arg(shown, QString::number(attempt), m_impl->cause));
        prefix += QStringLiteral("   ");
        clock.sleepMs(kPauseMs);
    }
    view.failure(notFetched(shown, check ? m_impl->cause : QString()));
    return false;
}

} // namespace transfer
