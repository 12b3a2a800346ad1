// The FTP exchange of the file-server session: the login (passive, binary, IPv4, explicit
// TLS as asked), the retrieval's commands (SIZE, REST, RETR, MDTM) and the folder listings.

#include "common/OperationView.h"
#include "platform/FileReplace.h"
#include "transfer/FileServerSessionImpl.h"

#include <QUrl>
#include <algorithm>
#include <thread>

namespace transfer {

namespace {

size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

QByteArray encodedPath(const QString& remotePath)
{
    return QUrl::toPercentEncoding(remotePath, "/");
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

// "213 N" answers our SIZE; the transfer reply comes after it, before any data: the bar's Max
// is set there.
bool Transfer::ftpReply(const QByteArray& line)
{
    if (!silence.pinHolds())
        return false;
    if (!line.isEmpty() && line.front() >= '0' && line.front() <= '9')
        lastReply = line.left(200);
    if (line.startsWith("350"))
        restAccepted = true;
    if (!dataBegun && (line.startsWith("150") || line.startsWith("125"))) {
        dataBegun = true;
        if (!ftpDataBegins())
            return false; // curl ends the transfer
    }
    if (barSet)
        return true;
    if (line.startsWith("213 ")) {
        bool ok = false;
        const qint64 value = line.mid(4).toLongLong(&ok);
        size = ok ? value : -1;
    } else if (line.startsWith("150") || line.startsWith("125")) {
        setBar();
    }
    return true;
}

// The kept bytes are continued only when the server agreed to skip them and the file
// still has the size they were part of; a server that sends it all from the start fills
// the part file again.
bool Transfer::ftpDataBegins()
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

void FileServerSession::Impl::closeFtp()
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

// Connects and logs in to ftpBase with ftpUser and ftpPassword, passive, binary, IPv4.
bool FileServerSession::Impl::login(const std::function<bool()>& stopRequested)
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
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, receiveBuffer);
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
void FileServerSession::Impl::protectFtp(CURL* h)
{
    if (ftpTls == FtpTls::Off)
        return;
    curl_easy_setopt(
        h, CURLOPT_USE_SSL,
        static_cast<long>(ftpTls == FtpTls::Require ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    checkCertificates(h, trustedCertificates);
    pin.setUp(h);
}

Attempt FileServerSession::Impl::ftpAttempt(const QString& remotePath, Continuation& c,
                                            const QString& localFile, OperationView& view,
                                            ReceivedCheck* check)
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
        const QByteArray now = askModified(remotePath, [&view] { return view.stopRequested(); });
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
    const Attempt result = retrieve(ftpMulti, ftp, ftpBase + encodedPath(remotePath), c, localFile,
                                    view, true, check, listed.value_or(-1));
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
QByteArray FileServerSession::Impl::askModified(const QString& remotePath,
                                                const std::function<bool()>& stopped)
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

std::pair<QString, QByteArray> FileServerSession::Impl::folderAndName(const QString& remotePath)
{
    const qsizetype slash = remotePath.lastIndexOf(QLatin1Char('/'));
    return {slash < 0 ? QString() : remotePath.left(slash), remotePath.mid(slash + 1).toUtf8()};
}

// The file's size from its folder's listing, listed on first use by whichever of the
// batch's connections needs it first; none when the batch does not use listings, the
// server has none, or the listing lacks the file.
std::optional<qint64> FileServerSession::Impl::listedSize(const QString& remotePath,
                                                          OperationView& view)
{
    if (!listedSizes)
        return std::nullopt;
    const auto [folder, name] = folderAndName(remotePath);
    if (!FolderListings::plain(folder))
        return std::nullopt;
    const auto stopped = [&view] { return view.stopRequested(); };
    return listings->size(folder, name, [&](const QString& f) { return listFolder(f, stopped); });
}

void FileServerSession::Impl::forgetListedSize(const QString& remotePath)
{
    const auto [folder, name] = folderAndName(remotePath);
    listings->forget(folder, name);
}

// One MLSD of folder on the open connection, after asking whether the server has it (once
// for the batch's connections). Nothing is logged: a listing that fails leaves its files
// to SIZE.
FolderListings::Sizes FileServerSession::Impl::listFolder(const QString& folder,
                                                          const std::function<bool()>& stopped)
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
bool FileServerSession::Impl::knowsListing(const std::function<bool()>& stopped)
{
    if (listings->offered())
        return true;
    const std::optional<bool> offered = askFeatures(stopped);
    if (offered)
        listings->setOffered(*offered);
    return offered.has_value();
}

// FEAT: a server that offers MLST lists folders with MLSD. None: no answer.
std::optional<bool> FileServerSession::Impl::askFeatures(const std::function<bool()>& stopped)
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
bool FileServerSession::Impl::exchange(const Silence& silence, const std::function<bool()>& stopped)
{
    CURLcode code = CURLE_OK;
    error[0] = '\0';
    const Ending ending = perform(ftpMulti, ftp, silence, limits.transferMs, stopped, &code);
    curl_easy_setopt(ftp, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(ftp, CURLOPT_HEADERDATA, nullptr);
    return ending == Ending::Done && code == CURLE_OK;
}

} // namespace transfer
