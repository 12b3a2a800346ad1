// Byte ranges of one file over the file-server session's own connections: HTTP requests with
// several ranges each (a multipart/byteranges answer read part by part), FTP REST + RETR of
// each range's length.

#include "transfer/RangeFetch.h"

#include "common/Fields.h"
#include "common/IniFile.h"
#include "common/OperationView.h"
#include "transfer/Downloads.h"
#include "transfer/FileServerSessionImpl.h"
#include "transfer/Remote.h"
#include "transfer/ServerSettings.h"

#include <QUrl>
#include <algorithm>

namespace transfer {

namespace {

// Ranges joined across gaps smaller than these: a gap costs its bytes, a range over HTTP
// nothing, over FTP a data connection and often a new login.
constexpr qint64 httpGap = 8 * 1024;
constexpr qint64 ftpGap = 64 * 1024;
// Caps how many ranges left() hands to one HTTP request; the others wait for a later round. With
// 150 ranges and full answers the rounds ask for 64, 64 and 22.
constexpr int rangesPerRequest = 64;
// Bounds what nextPart() gathers while it looks for a boundary or the end of a part's headers, so
// an answer that has neither fails instead of filling memory.
constexpr qsizetype partHeadersLimit = 16 * 1024;

// Where the fetch stands: the ranges and how far the bytes have come, in order. Bytes that
// repeat what came are dropped, bytes past a hole stop the request (the next asks from the
// hole).
struct RangeProgress
{
    // Sorted, apart from each other and not empty, as coalescedRanges() leaves them. next and
    // inNext form a single cursor that only moves forward, so take() would drop the bytes of a
    // range that was out of order.
    std::vector<ByteRange> ranges;
    size_t next = 0;   // the first range not complete
    qint64 inNext = 0; // its bytes that came
    const RangeSink* sink = nullptr;
    bool sinkRefused = false;
    OperationView* view = nullptr;
    // Counts the gaps that were joined in too, since their bytes also go to the sink; the bar
    // reaches 100 only on this sum.
    qint64 total = 0;
    // Leaves out repeated bytes, which is why fetchRanges can compare it before and after a round
    // to see whether the round brought anything new.
    qint64 delivered = 0;

    bool hole = false; // bytes came past a missing part: the next round asks from there

    bool done() const { return next >= ranges.size(); }
    // False when the sink refuses the bytes.
    bool take(qint64 offset, const char* data, qint64 size)
    {
        // One block may cover several ranges and the unwanted bytes between them. With ranges 0-99
        // and 200-299, a block of 250 bytes from offset 0 gives the sink 100 bytes at 0, then
        // skips 100 and gives it 50 at 200, leaving next at 1 and inNext at 50.
        while (size > 0 && !done()) {
            const ByteRange& r = ranges[next];
            const qint64 at = r.first + inNext;
            if (offset + size <= at)
                return true; // already here
            // The block starts after the awaited byte. It is dropped without counting as a
            // failure, and as the cursor stays put, left() asks for the missing bytes and these
            // again in the next round.
            if (offset > at) {
                hole = true;
                return true;
            }
            const qint64 skip = at - offset;
            const qint64 n = std::min(size - skip, r.end() - at);
            // The sink gets rising offsets without repeats. The cursor moves only after it
            // accepts, so refused bytes are not counted as delivered.
            if (!(*sink)(at, data + skip, n)) {
                sinkRefused = true;
                return false;
            }
            delivered += n;
            view->setBarPosition(OperationView::Bar::Current,
                                 int(total > 0 ? delivered * 100 / total : 100));
            inNext += n;
            offset = at + n;
            data += skip + n;
            size -= skip + n;
            if (inNext == r.length) {
                ++next;
                inNext = 0;
            }
        }
        return true;
    }

    // The ranges still to ask for, up to `count`.
    std::vector<ByteRange> left(size_t count) const
    {
        std::vector<ByteRange> out;
        for (size_t i = next; i < ranges.size() && out.size() < count; ++i) {
            ByteRange r = ranges[i];
            // Only the first open range can be partly filled. One that starts at 1000 with length
            // 500 and has 200 bytes in is asked for as 1200 with length 300.
            if (i == next) {
                r.first += inNext;
                r.length -= inNext;
            }
            out.push_back(r);
        }
        return out;
    }
};

// One HTTP answer to a request with ranges, read as it comes.
struct RangeAnswer
{
    Silence silence;
    RangeProgress* progress = nullptr;
    long status = 0;
    QByteArray type;
    QByteArray range;
    QByteArray encoding;
    bool begun = false;
    bool multipart = false;
    QByteArray boundary;
    qint64 at = 0;       // the file's offset of the next data byte
    qint64 partLeft = 0; // data bytes left in the current part
    QByteArray between;  // a multipart answer's bytes between parts
    bool ended = false;
    // Set for status 200 alone. fetchRanges turns it into Refused, whereas a text in problem
    // becomes Failed.
    bool refused = false;
    QString problem;
    // Body bytes as they came, with the multipart boundaries, part headers and repeats included,
    // so it can exceed what the sink was given.
    qint64 received = 0;

    // "bytes FIRST-LAST/LENGTH": where the bytes start and how many they are.
    static bool span(const QByteArray& contentRange, qint64* start, qint64* count)
    {
        // "bytes 500-999/8000" gives start 500 and count 500, as both bounds are inclusive. What
        // follows the slash is not read, so an unknown length written as "*" is accepted. A
        // success means a count of at least 1, which body() relies on to move forward.
        const QByteArray text = contentRange.trimmed();
        if (!text.toLower().startsWith("bytes "))
            return false;
        const QByteArray bounds = text.mid(6).split('/').front().trimmed();
        const qsizetype dash = bounds.indexOf('-');
        bool firstOk = false;
        bool lastOk = false;
        const qint64 first = bounds.left(dash).toLongLong(&firstOk);
        const qint64 last = bounds.mid(dash + 1).toLongLong(&lastOk);
        if (dash <= 0 || !firstOk || !lastOk || last < first)
            return false;
        *start = first;
        *count = last - first + 1;
        return true;
    }

    static size_t header(char* data, size_t size, size_t count, void* self)
    {
        auto* a = static_cast<RangeAnswer*>(self);
        a->silence.broken();
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        // A new status line starts a new answer, for instance after a redirect or an interim
        // reply. The fields kept from the one before are cleared so that begin() judges the last
        // answer alone.
        if (line.startsWith("HTTP/")) {
            a->status = line.split(' ').value(1).toLong();
            a->type.clear();
            a->range.clear();
            a->encoding.clear();
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-type")
                a->type = value;
            else if (name == "content-range")
                a->range = value;
            else if (name == "content-encoding")
                a->encoding = value;
        }
        return size * count;
    }

    static size_t write(char* data, size_t size, size_t count, void* self)
    {
        auto* a = static_cast<RangeAnswer*>(self);
        a->silence.broken();
        const qint64 n = qint64(size * count);
        a->received += n;
        // Returning less than curl handed over makes it abort the transfer with a write error.
        // That is how a refusal or a problem found in the body ends the request early.
        return a->body(data, n) ? size * count : 0;
    }

    bool fail(const QString& why)
    {
        problem = why;
        return false;
    }

    // Runs at the first body bytes, when the headers of the answer that carries them are complete.
    // It picks between a multipart answer, where partLeft stays 0 until nextPart() reads a part's
    // headers, and a single range, whose place comes from the answer's own Content-Range.
    bool begin()
    {
        begun = true;
        if (status == 200) {
            refused = true; // the whole file: the server does not do ranges here
            return false;
        }
        if (status != 206)
            return fail(QStringLiteral("status HTTP %1 a um pedido de faixas").arg(status));
        if (!encoding.isEmpty() && encoding.toLower() != "identity")
            return fail(QStringLiteral("faixas com Content-Encoding %1").arg(shown(encoding)));
        const QByteArray lowerType = type.toLower();
        if (lowerType.startsWith("multipart/byteranges")) {
            multipart = true;
            const qsizetype b = lowerType.indexOf("boundary=");
            // The position is found in the lower-case copy but the value is cut from the original,
            // because a boundary is case-sensitive. Further parameters after a semicolon and
            // surrounding quotes are not part of it.
            boundary = b < 0 ? QByteArray() : type.mid(b + 9).split(';').front().trimmed();
            if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
                boundary = boundary.mid(1, boundary.size() - 2);
            if (boundary.isEmpty())
                return fail(QStringLiteral("resposta multipart sem boundary"));
            return true;
        }
        if (!span(range, &at, &partLeft))
            return fail(QStringLiteral("Content-Range ilegível: %1").arg(shown(range.left(100))));
        return true;
    }

    bool body(const char* data, qint64 size)
    {
        if (!begun && !begin())
            return false;
        // Owns the bytes that data points to once they no longer come from curl's buffer. They
        // must live outside between, which is appended to from data when the next part begins in
        // the same block.
        QByteArray held; // bytes after a part's headers, read in this call
        while (size > 0) {
            // Data bytes are counted off by partLeft and not searched, so file content that
            // happens to look like the boundary does no harm.
            if (partLeft > 0) {
                const qint64 n = std::min(size, partLeft);
                if (!progress->take(at, data, n))
                    return fail(QStringLiteral("dados recusados"));
                at += n;
                partLeft -= n;
                data += n;
                size -= n;
                continue;
            }
            if (!multipart || ended)
                return true; // nothing more is expected: what follows is ignored
            // Boundaries and headers can be split across calls, so the bytes are gathered here
            // until nextPart() can read them whole. If it needs more, size is 0, the loop ends and
            // between keeps them for the next call.
            between.append(data, qsizetype(size));
            size = 0;
            if (!nextPart())
                return false;
            if (partLeft > 0 && !between.isEmpty()) {
                held = std::move(between);
                between.clear();
                data = held.constData();
                size = held.size();
            }
        }
        return true;
    }

    // A part's boundary and headers, once all of them are in `between`.
    bool nextPart()
    {
        const QByteArray mark = "--" + boundary;
        const qsizetype b = between.indexOf(mark);
        if (b < 0)
            return between.size() < partHeadersLimit ||
                   fail(QStringLiteral("resposta multipart ilegível"));
        const qsizetype after = b + mark.size();
        // The two characters after the mark tell the closing "--" from a line break, so nothing is
        // decided until both are in.
        if (between.size() < after + 2)
            return true;
        if (between.mid(after, 2) == "--") {
            ended = true;
            between.clear();
            return true;
        }
        const qsizetype headersEnd = between.indexOf("\r\n\r\n", after);
        if (headersEnd < 0)
            return between.size() < partHeadersLimit ||
                   fail(QStringLiteral("resposta multipart ilegível"));
        bool found = false;
        for (const QByteArray& line : between.mid(after, headersEnd - after).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-range")
                found = span(line.mid(colon + 1), &at, &partLeft);
        }
        if (!found)
            return fail(QStringLiteral("parte sem Content-Range legível"));
        // Leaves only the part's first data bytes in between, which body() then takes over as its
        // input.
        between.remove(0, headersEnd + 4);
        return true;
    }
};

// Both ends are inclusive, hence the minus one: ranges of 100 bytes at 0 and at 200 give
// "0-99,200-299". The "bytes=" of the HTTP header is left out because curl adds it.
QByteArray rangeHeader(const std::vector<ByteRange>& ranges)
{
    QByteArray text;
    for (const ByteRange& r : ranges)
        text += (text.isEmpty() ? "" : ",") + QByteArray::number(r.first) + '-' +
                QByteArray::number(r.end() - 1);
    return text;
}

} // namespace

// Sorting first lets each range be compared with the last one kept. With a gap of 8192, 1000 bytes
// at 0 and 1000 at 5000 become 6000 bytes at 0, so the sink also receives the 4000 bytes between
// them. Empty ranges are dropped.
std::vector<ByteRange> coalescedRanges(std::vector<ByteRange> ranges, qint64 gap)
{
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    std::vector<ByteRange> out;
    for (const ByteRange& r : ranges) {
        if (r.length <= 0)
            continue;
        // Taking the larger end keeps a range that lies inside the previous one from shortening
        // it.
        if (!out.empty() && r.first <= out.back().end() + gap)
            out.back().length = std::max(out.back().end(), r.end()) - out.back().first;
        else
            out.push_back(r);
    }
    return out;
}

RangesFetched
FileServerSession::fetchRanges(bool ftpForm, const QString& address,
                               const std::vector<ByteRange>& ranges,
                               const std::function<bool(qint64, const char*, qint64)>& sink,
                               OperationView& view, qint64* received)
{
    Impl& s = *m_impl;
    RangeProgress progress;
    progress.ranges = coalescedRanges(ranges, ftpForm ? ftpGap : httpGap);
    progress.sink = &sink;
    progress.view = &view;
    for (const ByteRange& r : progress.ranges)
        progress.total += r.length;
    view.setBarMax(OperationView::Bar::Current, 100);
    view.setBarPosition(OperationView::Bar::Current, 0);
    *received = 0;
    const auto stopped = [&view] { return view.stopRequested(); };
    // Keeps the reason in the session, logs it and yields Failed, so a call site can return or
    // assign it in one step.
    const auto failed = [&](const QString& why) {
        s.cause = why;
        view.detail(QStringLiteral("faixas de %1: %2").arg(address, why));
        return RangesFetched::Failed;
    };
    CURL* h = nullptr;
    CURLM* multi = nullptr;
    QByteArray url;
    if (ftpForm) {
        if (!s.connected)
            return failed(QStringLiteral("sem conexão com o servidor FTP"));
        h = s.ftp;
        multi = s.ftpMulti;
        // Slashes stay as they are to keep the path's folders, while other special characters are
        // escaped: "a b/c.zip" becomes "a%20b/c.zip".
        url = s.ftpBase + QUrl::toPercentEncoding(address, "/");
        // Without the file's size curl would skip REST and read the range from the start.
        curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 0L);
    } else {
        const QUrl parsed(address, QUrl::StrictMode);
        const QString scheme = parsed.scheme().toLower();
        if (!parsed.isValid() || parsed.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return RangesFetched::Refused; // not a web server: nothing to ask ranges of
        // The handles are created on first use and stay in the session, so later calls can reuse
        // their open connections.
        if ((!s.http && !(s.http = s.newHttpHandle())) ||
            (!s.httpMulti && !(s.httpMulti = curl_multi_init())))
            return failed(QStringLiteral("a biblioteca de transferência não iniciou"));
        h = s.http;
        multi = s.httpMulti;
        url = address.toUtf8();
        checkCertificates(h, s.trustedCertificates);
        // An https address may be redirected only to https, so a redirect cannot take the transfer
        // off encryption.
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, isHttps(url) ? "https" : "http,https");
        const Route route = s.routes->routeFor(parsed, view);
        if (route.kind == Route::Kind::Proxy && route.proxy.isEmpty())
            return failed(QStringLiteral("[Proxy] Modo=Manual sem Endereco"));
        s.routes->use(h, route, false);
        // Ranges of the file as stored: no encoding, which would make them ranges of another.
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);
    }
    // From here on the loop is left only by break or by finishing, so the handle's options are put
    // back below on each path. With no ranges the loop does not run and the result is All.
    RangesFetched result = RangesFetched::All;
    // Each round asks for what is still missing and must bring some of it.
    for (size_t round = 0; !progress.done(); ++round) {
        const qint64 before = progress.delivered;
        const std::vector<ByteRange> asked = progress.left(ftpForm ? 1 : rangesPerRequest);
        const QByteArray range = rangeHeader(asked);
        RangeAnswer answer;
        answer.progress = &progress;
        if (ftpForm) {
            // One range: curl sends REST, reads the length and closes the data connection.
            answer.status = 206;
            answer.range = "bytes " + range + "/*";
            answer.silence.pin = &s.pin;
            answer.silence.handle = h;
            curl_easy_setopt(h, CURLOPT_PREQUOTE, nullptr);
            curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Silence::onLine);
            curl_easy_setopt(h, CURLOPT_HEADERDATA, &answer.silence);
        } else {
            curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &RangeAnswer::header);
            curl_easy_setopt(h, CURLOPT_HEADERDATA, &answer);
        }
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(h, CURLOPT_RANGE, range.constData());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &RangeAnswer::write);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.limits.loginMs));
        CURLcode code = CURLE_OK;
        // Cleared so that a message from an earlier transfer is not reported for this one; when it
        // stays empty, curl's general text for the code is used.
        s.error[0] = '\0';
        const Ending ending =
            perform(multi, h, answer.silence, s.limits.transferMs, stopped, &code);
        // The handle outlives the round but answer does not, so its pointers must not stay in the
        // handle. The range is cleared too, or a later transfer on this handle would fetch only a
        // piece.
        curl_easy_setopt(h, CURLOPT_RANGE, nullptr);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, nullptr);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
        *received += answer.received;
        if (ending == Ending::Stopped) {
            result = RangesFetched::Stopped;
            break;
        }
        // Tested before the general check of code, because refusing a status 200 makes curl report
        // a write error, which would otherwise come out as Failed.
        if (answer.refused || code == CURLE_FTP_COULDNT_USE_REST || code == CURLE_RANGE_ERROR) {
            view.detail(QStringLiteral("faixas de %1: o servidor não atende pedidos de faixas")
                            .arg(address));
            result = RangesFetched::Refused;
            break;
        }
        if (ending == Ending::Silent) {
            result = failed(QStringLiteral("o servidor ficou mais de %1 s sem responder")
                                .arg(s.limits.transferMs / 1000.0));
            break;
        }
        // Also before the check of code: the write error that curl reports here would hide the
        // reason found in the answer.
        if (!answer.problem.isEmpty()) {
            result = failed(answer.problem);
            break;
        }
        // A transfer cut short is no failure in itself. What came is already counted, and the next
        // round asks for the rest.
        if (code != CURLE_OK && code != CURLE_PARTIAL_FILE) {
            result = failed(QString::fromUtf8(s.error[0] ? s.error : curl_easy_strerror(code)));
            break;
        }
        // Ends a server that brings nothing new, or that brings so little each time that the
        // rounds pile up. With 10 ranges, rounds 0 to 12 may pass: over FTP that is one for each
        // range and three to spare.
        if (progress.delivered == before || round > progress.ranges.size() + 2) {
            result = failed(QStringLiteral("a resposta não trouxe as faixas pedidas"));
            break;
        }
    }
    if (ftpForm)
        curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    else
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // With no ranges to fetch, this alone moves the bar from 0.
    if (result == RangesFetched::All)
        view.setBarPosition(OperationView::Bar::Current, 100);
    return result;
}

// Picks the protocol from the fields. FTP takes the remote path as it is, while HTTP needs a full
// address built on the base from the ini file.
RangesFetched fetchRanges(const QString& remotePath, const std::vector<ByteRange>& ranges,
                          const RangeSink& sink, const Fields& fields, OperationView& view,
                          const Remote& remote, qint64* received)
{
    if (fields.usesFtp())
        return remote.fileServer.fetchRanges(true, remotePath, ranges, sink, view, received);
    const QString base = serversettings::urlBase(IniFile(remote.iniPath));
    return remote.fileServer.fetchRanges(false, httpAddress(base, remotePath), ranges, sink, view,
                                         received);
}

} // namespace transfer
