#include "transfer/Downloads.h"

#include "common/Fields.h"
#include "common/IniFile.h"
#include "common/OperationView.h"
#include "common/Session.h"
#include "signing/SignedFolders.h"
#include "transfer/FileServerSession.h"
#include "transfer/ReceivedCheck.h"
#include "transfer/ServerSettings.h"

#include <QUrl>

namespace transfer {

QString httpAddress(const QString& urlBase, const QString& remotePath)
{
    // Blanks, backslashes and accents of an entry reach the server as written.
    return urlBase + QString::fromLatin1(QUrl::toPercentEncoding(remotePath, "/"));
}

bool connectIfFtp(const Fields& fields, OperationView& view, Session& session)
{
    const IniFile ini(session.iniPath());
    session.fileServer().setProxy(serversettings::proxySettings(ini), session.credentials());
    if (!fields.usesFtp())
        return true;
    const FtpServer server = serversettings::ftpServer(ini, fields.serverIndex);
    if (session.fileServer().connect(server, session.credentials(),
                                     [&view] { return view.stopRequested(); })) {
        if (!session.fileServer().ftpRoute().isEmpty())
            view.detail(QStringLiteral("rota para %1:%2: %3")
                            .arg(server.host, QString::number(server.port),
                                 session.fileServer().ftpRoute()));
        return true;
    }
    if (view.stopRequested()) // a window closing during the login is not told it failed
        return false;
    view.failure(
        QStringLiteral("conexão com %1:%2 falhou: %3")
            .arg(server.host, QString::number(server.port), session.fileServer().lastFailure()));
    view.warning(connectionFailed);
    return false;
}

bool downloadWithRetry(const QString& remotePath, const QString& localFile, const Fields& fields,
                       OperationView& view, Session& session)
{
    const qsizetype name = remotePath.lastIndexOf(QLatin1Char('/')) + 1;
    return downloadSigned(remotePath.left(name), remotePath.mid(name), localFile, fields, view,
                          session);
}

bool downloadSigned(const QString& remoteFolder, const QString& path, const QString& localFile,
                    const Fields& fields, OperationView& view, Session& session)
{
    const auto check = session.signedFolders().checkFor(remoteFolder, path, fields, view, session);
    const QString remotePath = remoteFolder + path;
    if (fields.usesFtp())
        return session.fileServer().downloadFtp(remotePath, localFile, view, session.clock(),
                                                check.get());
    const QString base = serversettings::urlBase(IniFile(session.iniPath()));
    return session.fileServer().downloadHttp(httpAddress(base, remotePath), localFile, view,
                                             session.clock(), check.get());
}

} // namespace transfer
