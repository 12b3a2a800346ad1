#pragma once

// One libcurl exchange of the file-server session, watched for the server's silence and the
// user's stop; used by the FTP and HTTP exchanges alike.

#include "transfer/CertificatePin.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <curl/curl.h>
#include <functional>

namespace transfer {

using Steady = std::chrono::steady_clock;

void initCurlOnce();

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

// How a wait on the network ended.
enum class Ending
{
    Done,    // curl finished the exchange, with the code it gives
    Silent,  // the server sent nothing for longer than the limit
    Stopped, // the operation was asked to stop
};

// Runs one exchange, looking often at the stop request and at how long the server has been
// silent; a wait given up takes the connection with it.
Ending perform(CURLM* multi, CURL* easy, const Silence& silence, int limitMs,
               const std::function<bool()>& stopRequested, CURLcode* code);

// A server's words for the journal: control characters (an ESC sequence, a BEL, a NUL) are
// written as \xNN, so that they neither act on a terminal nor cut the line.
QString shown(const QByteArray& bytes);

bool isHttps(const QByteArray& url);

} // namespace transfer
