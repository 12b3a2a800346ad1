#pragma once

#include "support/CountingClock.h"
#include "support/FakeCredentials.h"
#include "support/RecordingView.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "transfer/FileServerSession.h"
#include "transfer/ServerSettings.h"

#include <QFile>

// An HTTP download of root/downloads/a.txt from the test server with given [Proxy] settings,
// for the proxy tests of both platforms.
struct ProxyFixture
{
    TempDir root;
    TempDir local;
    QString served = root.write(QStringLiteral("downloads/a.txt"), "pelo proxy\n");
    TestServer http;
    FakeCredentials credentials;
    CountingClock clock;
    transfer::FileServerSession session;
    RecordingView view;

    ProxyFixture() : ProxyFixture(TestServer::Options{}) {}
    explicit ProxyFixture(const TestServer::Options& options)
        : http(TestServer::Kind::Http, root.path(), options)
    {
        if (options.tls)
            session.setTrustedCertificates(http.certificate());
    }

    // Downloads with settings; true when a.txt arrived whole.
    bool fetch(const transfer::ProxySettings& settings)
    {
        session.setProxy(settings, credentials);
        const QString target = local.file(QStringLiteral("a.txt"));
        QFile::remove(target);
        return session.downloadHttp(http.url() + QStringLiteral("downloads/a.txt"), target, view,
                                    clock) &&
               readAll(target) == QByteArray("pelo proxy\n");
    }
};
