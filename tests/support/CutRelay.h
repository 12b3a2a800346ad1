#pragma once

#include "support/HostProcess.h"

#include <QTemporaryDir>

// A relay on a free port of 127.0.0.1 in front of a server the test started (cut_relay.py):
// the first connection through it gets only the first cutAfter bytes of the server's answer,
// then is closed as a failing network would close it; later ones are relayed whole.
//
//   Nginx web(root.path());
//   CutRelay relay(web.port(), 31457280);
//   relay.url();   // "http://127.0.0.1:PORT/", for the client
class CutRelay
{
public:
    CutRelay(int targetPort, qint64 cutAfter);
    ~CutRelay() = default;
    CutRelay(const CutRelay&) = delete;
    CutRelay& operator=(const CutRelay&) = delete;

    quint16 port() const;
    QString url() const;

private:
    QTemporaryDir m_state;
    mutable HostProcess m_process;
    mutable quint16 m_port = 0;
};
