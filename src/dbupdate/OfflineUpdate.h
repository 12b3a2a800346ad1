#pragma once

#include "common/Outcome.h"
#include "dbupdate/DatabaseUpdate.h"

#include <optional>

class OperationView;
struct Fields;

namespace transfer {
struct FolderVerdict;
class SignedFolders;
} // namespace transfer

namespace dbupdate {

// The warning for a list that is not in the offline folder: the system's error number, its
// reason and the file looked for.
QString missingListMessage(const QString& looked, int error);

// The offline folder's signed manifest, read and checked as the online scripts folder's is:
// it is a copy of that folder. iniPath: the settings file of the keys it is checked with.
const transfer::FolderVerdict& offlineManifest(const QString& folder, OperationView& view,
                                               transfer::SignedFolders& signedFolders,
                                               const QString& iniPath);
// Why a script file of the offline folder may not run: not listed in the manifest, another
// hash, or a refused folder (Exigir=Sim without a manifest). Nothing when it may.
std::optional<QString> signatureRefusal(const transfer::FolderVerdict& verdict,
                                        const QString& entry, const QString& file);

// Why the folder's list may not be read: its manifest lists it with other bytes. Nothing
// when it matches or the manifest does not cover it.
std::optional<QString> listRefusal(const transfer::FolderVerdict& verdict, const QString& file);

// Botao02Click: brings the database up to date with the scripts of a folder the user picks,
// each checked against the folder's signed manifest.
Outcome updateOffline(const Fields& fields, OperationView& view, const Database& database,
                      transfer::SignedFolders& signedFolders);
// The same, giving how long each applied script took.
Outcome updateOfflineTimed(const Fields& fields, OperationView& view, const Database& database,
                           transfer::SignedFolders& signedFolders, ScriptTimes& times);

} // namespace dbupdate
