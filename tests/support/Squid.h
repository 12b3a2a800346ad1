#pragma once

#include "support/HostProcess.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real caching HTTP proxy (Debian's squid) on a free port of 127.0.0.1, with its own
// configuration, memory cache and logs in a temporary folder; stopped by the destructor.
// It keeps every answer it may keep for an hour (an office's proxy set to keep the maker's
// archives), so what it hands out again is a hit unless the request asks it to revalidate.
//
//   Squid squid;
//   squid.address();       // "127.0.0.1:PORT", for [Proxy] Modo=Manual
//   squid.accessLog();     // "TCP_MISS/200 GET http://127.0.0.1:N/downloads/a", one per request
class Squid
{
public:
    Squid();
    ~Squid() = default;
    Squid(const Squid&) = delete;
    Squid& operator=(const Squid&) = delete;

    bool running() const { return m_port != 0; }
    const QString& failure() const { return m_failure; }
    QString address() const;
    // Each request it answered, in order: its cache result and status, method and URL. Squid
    // writes a request's line once the answer has gone; this waits (up to 5 s) for count lines.
    QStringList accessLog(int count = 0) const;

private:
    QTemporaryDir m_dir;
    HostProcess m_process;
    int m_port = 0;
    QString m_failure;
};
