#pragma once

#include "support/HostProcess.h"

#include <QString>
#include <QTemporaryDir>

// A real HTTP proxy (Debian's tinyproxy) on a free port of 127.0.0.1, with its own
// configuration and log in a temporary folder; stopped by the destructor. A program of the
// build machine, started like the test servers, so a Windows test under Wine can use it too.
//
//   Tinyproxy proxy;                                   // open to 127.0.0.1
//   Tinyproxy proxy({.user = "cv", .password = "x"});  // asks for Basic authentication
//   Tinyproxy proxy({.refuse = true});                 // answers every request 403
//   proxy.address();                                   // "127.0.0.1:PORT"
//   proxy.log();  // "Request (file descriptor 6): GET http://127.0.0.1:N/downloads/a HTTP/1.1"
class Tinyproxy
{
public:
    struct Options
    {
        QString user = {}; // with a password: Basic authentication (letters and digits only)
        QString password = {};
        bool refuse = false;
    };

    Tinyproxy();
    explicit Tinyproxy(const Options& options);
    ~Tinyproxy() = default;
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    bool running() const { return m_port != 0; }
    const QString& failure() const { return m_failure; }
    int port() const { return m_port; }
    QString address() const;
    // The requests it received (and its own notes), in order.
    QString log() const;
    // The lines of log() naming a request: "GET http://...", "CONNECT 127.0.0.1:N".
    QStringList requests() const;

private:
    QTemporaryDir m_dir;
    HostProcess m_process;
    int m_port = 0;
    QString m_failure;
};
