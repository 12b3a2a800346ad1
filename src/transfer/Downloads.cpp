/*
 * Puts an operation's downloads on FTP or HTTP, as the server choice in Fields says. connectIfFtp
 * comes first: it gives the session in Remote its proxy and, for FTP, logs in; the download calls
 * then use that same session. Both download forms end in downloadSigned, which gets the check for
 * the file's folder and hands it to the session along with the path or address.
 */
#include "transfer/Downloads.h"

#include "common/Fields.h"
#include "common/IniFile.h"
#include "common/OperationView.h"
#include "signing/Manifest.h"
#include "transfer/FileServerSession.h"
#include "transfer/FolderServer.h"
#include "transfer/ReceivedCheck.h"
#include "transfer/Remote.h"
#include "transfer/ServerSettings.h"
#include "transfer/SignedFolders.h"

#include <QUrl>

namespace transfer {

QString httpAddress(const QString& urlBase, const QString& remotePath)
{
    // Blanks, backslashes and accents of an entry reach the server as written.
    const QString base = folderserver::isFolder(urlBase) ? folderserver::baseUrl(urlBase) : urlBase;
    // No separator is added between the two parts. "fotos/a b.txt" becomes "fotos/a%20b.txt", and
    // a backslash becomes %5C, so it doesn't act as a folder separator.
    return base + QString::fromLatin1(QUrl::toPercentEncoding(remotePath, "/"));
}

Caching cachingOf(const QString& remotePath)
{
    const QString name = remotePath.section(QLatin1Char('/'), -1);
    const QString folder = remotePath.left(remotePath.size() - name.size());
    // The folder keeps its trailing slash and must match whole: "downloads/a.txt" is revalidated,
    // "downloads/x/a.txt" is not, unless its name is one of the two manifest names, which count in
    // every folder.
    const bool current = folder == QLatin1String("downloads/") || name == signing::manifestName ||
                         name == signing::signatureName;
    return current ? Caching::Revalidate : Caching::Allowed;
}

bool connectIfFtp(const Fields& fields, OperationView& view, const Remote& remote)
{
    const IniFile ini(remote.iniPath);
    // Set before the FTP test because HTTP downloads, which return just below without connecting,
    // go through the same session.
    remote.fileServer.setProxy(serversettings::proxySettings(ini), remote.credentials);
    if (!fields.usesFtp())
        return true;
    const FtpServer server = serversettings::ftpServer(ini, fields.serverIndex);
    if (remote.fileServer.connect(server, remote.credentials,
                                  [&view] { return view.stopRequested(); })) {
        if (!remote.fileServer.ftpRoute().isEmpty())
            view.detail(
                QStringLiteral("rota para %1:%2: %3")
                    .arg(server.host, QString::number(server.port), remote.fileServer.ftpRoute()));
        return true;
    }
    if (view.stopRequested()) // a window closing during the login is not told it failed
        return false;
    view.failure(
        QStringLiteral("conexão com %1:%2 falhou: %3")
            .arg(server.host, QString::number(server.port), remote.fileServer.lastFailure()));
    view.warning(connectionFailed);
    return false;
}

bool downloadWithRetry(const QString& remotePath, const QString& localFile, const Fields& fields,
                       OperationView& view, const Remote& remote)
{
    // Without a slash lastIndexOf gives -1, so name is 0: the folder is empty and the whole path
    // is the file name. "a/b.txt" gives 2, split into "a/" and "b.txt".
    const qsizetype name = remotePath.lastIndexOf(QLatin1Char('/')) + 1;
    return downloadSigned(remotePath.left(name), remotePath.mid(name), localFile, fields, view,
                          remote);
}

bool downloadSigned(const QString& remoteFolder, const QString& path, const QString& localFile,
                    const Fields& fields, OperationView& view, const Remote& remote)
{
    // Held here until the download returns, since the session gets only the bare pointer; a null
    // one means the file has no check.
    const auto check = remote.signedFolders.checkFor(remoteFolder, path, fields, view, remote);
    const QString remotePath = remoteFolder + path;
    if (fields.usesFtp())
        return remote.fileServer.downloadFtp(remotePath, localFile, view, remote.clock,
                                             check.get());
    const QString base = serversettings::urlBase(IniFile(remote.iniPath));
    return remote.fileServer.downloadHttp(httpAddress(base, remotePath), localFile, view,
                                          remote.clock, check.get(), cachingOf(remotePath));
}

} // namespace transfer
