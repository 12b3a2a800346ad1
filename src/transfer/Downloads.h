#pragma once

#include "transfer/FileServerSession.h"

#include <QString>

class OperationView;
struct Fields;

// What an operation calls: the server choice decides between FTP and HTTP.
namespace transfer {

struct Remote;

inline const QString connectionFailed =
    QStringLiteral("Falha ao Conectar ao Servidor de Arquivos!");

// Takes [Proxy] for the operation that begins. For a choice below 2: ConnectFileServer; on
// failure shows the warning "Falha ao Conectar ao Servidor de Arquivos!" and returns false.
// For 2: true, no connection.
bool connectIfFtp(const Fields& fields, OperationView& view, const Remote& remote);

// DownloadWithRetry with the form of the server choice: FTP with the remote path below 2,
// HTTP with URLBase + remote path otherwise. The caller has logged the item line.
// URLBase + remote path, the path percent-encoded except its "/" separators; a URLBase that is a
// folder gives the folder's file: URL + remote path.
QString httpAddress(const QString& urlBase, const QString& remotePath);

// Whether a cache may answer for the file: not for a list (the files of the lists folder,
// "downloads/") nor a folder's manifest or its signature, which say what is current; yes for
// the rest, whose signed hash decides their truth.
Caching cachingOf(const QString& remotePath);

// The file is checked against the signed manifest of the folder it is in.
bool downloadWithRetry(const QString& remotePath, const QString& localFile, const Fields& fields,
                       OperationView& view, const Remote& remote);
// The same for a file at path below remoteFolder (which ends in "/"), checked against that
// folder's signed manifest.
bool downloadSigned(const QString& remoteFolder, const QString& path, const QString& localFile,
                    const Fields& fields, OperationView& view, const Remote& remote);

} // namespace transfer
