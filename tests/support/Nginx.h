#pragma once

#include "support/HostProcess.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real nginx, in the foreground as one process, on a free port of 127.0.0.1, serving one
// local folder as it is, with its own configuration, pid file, temporary folders, error log
// and access log in a temporary folder; stopped by the destructor. The access log has one
// line per request: its status, the body bytes and all bytes sent, the Range and the If-Range
// asked (206 20971520 20971795 "bytes=31457280-" "\x226b21b4a0-3200000\x22").
//
//   Nginx web(root.path());
//   if (!web.running()) GTEST_SKIP() << web.failure().toStdString();
//   web.url();        // "http://127.0.0.1:PORT/"
//   web.accessLog(2); // the lines so far, once there are two
//
// A program of the build machine (support/host_server.sh), so a Windows test under Wine uses
// it too.
class Nginx
{
public:
    explicit Nginx(const QString& root);
    ~Nginx() = default; // the server ends with its process
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    bool running() const { return m_running; }
    const QString& failure() const { return m_failure; }
    int port() const { return m_port; }
    QString url() const;
    // nginx writes a request's line once it has answered: waits (up to 5 s) for count lines.
    QStringList accessLog(int count) const;

private:
    QTemporaryDir m_dir;
    HostProcess m_process;
    int m_port = 0;
    bool m_running = false;
    QString m_failure;
};
