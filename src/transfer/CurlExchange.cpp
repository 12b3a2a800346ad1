// The wait on one libcurl exchange: the multi handle driven until curl is done, the server
// falls silent past its limit, or the user stops.

#include "transfer/CurlExchange.h"

#include <mutex>

namespace transfer {

namespace {

// How often a wait on the network looks at the stop request and the silence.
constexpr int kPollMs = 100;

// How long to wait for the exchange's sockets. With none to wait on (between the
// passive-mode answer and the data connection curl has a step to take and no socket to
// show for it) the step is due at once: curl is called again without a wait, then every
// millisecond while it still shows none; a full poll would hold every file.
int pollWaitMs(CURLM* multi, int* socketless)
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

} // namespace

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The stop request and the silence are looked at every kPollMs.
Ending perform(CURLM* multi, CURL* easy, const Silence& silence, int limitMs,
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

} // namespace transfer
