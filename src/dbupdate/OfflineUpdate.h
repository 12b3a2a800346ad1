#pragma once

#include "common/Outcome.h"
#include "dbupdate/DatabaseUpdate.h"

#include <optional>

class OperationView;
class Session;
struct Fields;

namespace signing {
struct FolderVerdict;
}

namespace dbupdate {

// The warning for a list that is not in the offline folder: the system's error number, its
// reason and the file looked for.
QString missingListMessage(const QString& looked, int error);

// The offline folder's signed manifest, read and checked as the online scripts folder's is:
// it is a copy of that folder.
const signing::FolderVerdict& offlineManifest(const QString& folder, OperationView& view,
                                              Session& session);
// Why a script file of the offline folder may not run: not listed in the manifest, another
// hash, or a refused folder (Exigir=Sim without a manifest). Nothing when it may.
std::optional<QString> signatureRefusal(const signing::FolderVerdict& verdict, const QString& entry,
                                        const QString& file);

// Why the folder's list may not be read: its manifest lists it with other bytes. Nothing
// when it matches or the manifest does not cover it.
std::optional<QString> listRefusal(const signing::FolderVerdict& verdict, const QString& file);

// Botao02Click: brings the database up to date with the scripts of a folder the user picks.
Outcome updateOffline(const Fields& fields, OperationView& view, Session& session);
// The same, giving how long each applied script took.
Outcome updateOfflineTimed(const Fields& fields, OperationView& view, Session& session,
                           ScriptTimes& times);

} // namespace dbupdate
