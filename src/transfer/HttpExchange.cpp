// The HTTP exchange of the file-server session: the request (redirects kept on https, a
// range with If-Range to continue), the answer's headers, and whether its body is the file;
// a folder standing for the site is copied from instead.

#include "common/OperationView.h"
#include "platform/FileReplace.h"
#include "transfer/FileServerSessionImpl.h"
#include "transfer/FolderServer.h"

#include <QUrl>

namespace transfer {

namespace {

bool isHtml(const QByteArray& contentType)
{
    const QByteArray type = contentType.split(';').front().trimmed().toLower();
    return type == "text/html" || type == "application/xhtml+xml";
}

bool namesWebPage(const QByteArray& url)
{
    const QString path = QUrl::fromEncoded(url).path().toLower();
    return path.endsWith(QLatin1String(".htm")) || path.endsWith(QLatin1String(".html")) ||
           path.endsWith(QLatin1String(".xhtml"));
}

} // namespace

QByteArray HttpAnswer::validator() const
{
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return etag;
    return lastModified;
}

bool HttpAnswer::encoded() const
{
    return !encoding.isEmpty() && encoding.toLower() != "identity";
}

std::optional<std::pair<qint64, qint64>> HttpAnswer::rangeStartAndLength() const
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

bool Transfer::httpHeader(const QByteArray& line)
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
bool Transfer::httpBodyBegins()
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
        refused = QStringLiteral("a resposta parcial é de um arquivo de %1 bytes, não de %2 "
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

Attempt FileServerSession::Impl::httpAttempt(const QString& address, Continuation& c,
                                             const QString& localFile, OperationView& view,
                                             ReceivedCheck* check)
{
    view.setBarMax(OperationView::Bar::Current, 1);
    view.setBarPosition(OperationView::Bar::Current, 0);
    // The "Não foi possível exluir o arquivo" case: a target that cannot be replaced
    // fails the attempt before any request.
    if (!platform::replaceable(localFile)) {
        cause = QStringLiteral("%1 não pode ser substituído").arg(localFile);
        return Attempt::Failed;
    }
    if (folderserver::isFolderUrl(address))
        return folderAttempt(address, c, view, check);
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        cause = QStringLiteral("URLBase sem endereço HTTP utilizável");
        return Attempt::Failed; // no usable URLBase: nothing to ask
    }
    if ((!http && !(http = newHttpHandle())) || (!httpMulti && !(httpMulti = curl_multi_init()))) {
        cause = QStringLiteral("a biblioteca de transferência não iniciou");
        return Attempt::Failed;
    }
    checkCertificates(http, trustedCertificates);
    // Once on https, a redirect may not leave it.
    const QByteArray encoded = address.toUtf8();
    curl_easy_setopt(http, CURLOPT_REDIR_PROTOCOLS_STR, isHttps(encoded) ? "https" : "http,https");
    // The rest of a transfer cut short, if the file is still the one it came from;
    // otherwise the server sends it whole.
    const QByteArray range = QByteArray::number(c.kept) + "-";
    const QByteArray ifRange = "If-Range: " + c.validator;
    curl_slist* headers = c.kept > 0 ? curl_slist_append(nullptr, ifRange.constData()) : nullptr;
    // Pragma for the caches that speak only HTTP/1.0.
    if (c.pastCaches) {
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl_slist_append(headers, "Pragma: no-cache");
    }
    curl_easy_setopt(http, CURLOPT_RANGE, c.kept > 0 ? range.constData() : nullptr);
    curl_easy_setopt(http, CURLOPT_HTTPHEADER, headers);
    checkRefused = false;
    const Attempt result = routedRetrieve(url, encoded, c, localFile, view, check);
    if (result == Attempt::Failed && checkRefused)
        c.pastCaches = true;
    curl_easy_setopt(http, CURLOPT_RANGE, nullptr);
    curl_easy_setopt(http, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    return result;
}

// A folder standing for the site: the copy's outcome as an attempt's.
Attempt FileServerSession::Impl::folderAttempt(const QString& address, Continuation& c,
                                               OperationView& view, ReceivedCheck* check)
{
    switch (folderserver::copy(address, c.file, c.folder, check, view, &cause)) {
    case folderserver::Copied::Done:
        return Attempt::Succeeded;
    case folderserver::Copied::Stopped:
        return Attempt::Stopped;
    case folderserver::Copied::Failed:
        break;
    }
    return Attempt::Failed;
}

// The retrieval by the route to the server; a system proxy that cannot be reached gets
// one direct retrieval instead, and the server is reached directly from then on.
Attempt FileServerSession::Impl::routedRetrieve(const QUrl& url, const QByteArray& encoded,
                                                Continuation& c, const QString& localFile,
                                                OperationView& view, ReceivedCheck* check)
{
    const QString server = ServerRoutes::serverOf(url);
    const Route route = routes->routeFor(url, view);
    if (route.kind == Route::Kind::Proxy && route.proxy.isEmpty()) {
        cause = QStringLiteral("[Proxy] Modo=Manual sem Endereco");
        return Attempt::Failed;
    }
    routes->use(http, route, false);
    Attempt result = retrieve(httpMulti, http, encoded, c, localFile, view, false, check);
    if (result != Attempt::Failed)
        return result;
    if (const auto direct = routes->directInstead(server, route, lastCode, cause, view)) {
        routes->use(http, *direct, false);
        result = retrieve(httpMulti, http, encoded, c, localFile, view, false, check);
    } else if (route.kind == Route::Kind::Proxy) {
        cause.prepend(QStringLiteral("via proxy %1: ").arg(route.proxyText()));
    }
    return result;
}

CURL* FileServerSession::Impl::newHttpHandle()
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
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, receiveBuffer);
    return h;
}

// Only a whole 200 answer is the file, or a 206 that continues the kept bytes of this
// download where they end: a 204, 304, a 206 not asked for, a portal's login page, or an
// answer cut short is a failed attempt.
QString FileServerSession::Impl::httpProblem(CURL* handle, const QByteArray& url, Transfer& t)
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

} // namespace transfer
