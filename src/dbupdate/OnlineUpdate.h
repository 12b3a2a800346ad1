#pragma once

#include "common/Outcome.h"
#include "dbupdate/DatabaseUpdate.h"

#include <QString>

class OperationView;
struct Fields;

namespace transfer {
struct Remote;
class SignedFolders;
} // namespace transfer

namespace dbupdate {

inline const QString listRemotePath = QStringLiteral("downloads/ListaPaths2020.txt");
inline const QString scriptsRemoteFolder = QStringLiteral("downloads/Atualizacoes/Paths/");

// Botao01Click: brings the database up to date with the scripts of the file server.
Outcome updateOnline(const Fields& fields, OperationView& view, const Database& database,
                     const transfer::Remote& remote);
// The same, giving how long each applied script took.
Outcome updateOnlineTimed(const Fields& fields, OperationView& view, const Database& database,
                          const transfer::Remote& remote, ScriptTimes& times);

} // namespace dbupdate
