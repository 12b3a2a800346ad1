#pragma once

// A file-server sandbox for operation tests: a served tree with the FTP and the HTTP test
// server over it, a work folder holding CentralVELOR.ini with both servers' settings, and a
// Session whose credentials know the FTP password and whose clock records pauses instead of
// sleeping.
//
//   ServedTree t;
//   t.put("ListaACBrNFe.txt", "a.xsd\r\n");     // root/downloads/ListaACBrNFe.txt
//   Fields f = t.fields(0);                      // main folder = t.work; server 0 (FTP)
//   transfer::connectIfFtp(f, view, t.session.remote());
//   t.ftp.log(), t.http.log(), t.clock().sleeps  // what the servers saw, the pauses asked
//
// Server 0 (ServidorFTPCloud) and server 1 (ServidorUOLHost) are both the same FTP test
// server unless second() is called, which starts another one for ServidorUOLHost.

#include "common/Fields.h"
#include "run/Session.h"
#include "support/CountingClock.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

#include <memory>

class ServedTree
{
public:
    ServedTree();

    TempDir root; // served; files go below root/downloads
    TempDir work; // main folder; holds CentralVELOR.ini
    TestServer ftp;
    TestServer http;
    Session session;

    QString iniPath() const { return work.file(QStringLiteral("CentralVELOR.ini")); }
    // Writes root/downloads/relative; returns its full path.
    QString put(const QString& relative, const QByteArray& bytes) const;
    // Fields with the main folder, system, fiscal and schemas folders below work.
    Fields fields(int serverIndex) const;
    CountingClock& clock() { return *m_clock; }
    // A second FTP server for ServidorUOLHost, over the same tree, with its own account.
    TestServer& second();

private:
    CountingClock* m_clock;
    std::unique_ptr<TestServer> m_second;
};
