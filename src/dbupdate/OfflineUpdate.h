#pragma once

#include "common/Outcome.h"
#include "dbupdate/DatabaseUpdate.h"

class OperationView;
class Session;
struct Fields;

namespace dbupdate {

// Botao02Click: brings the database up to date with the scripts of a folder the user picks.
Outcome updateOffline(const Fields& fields, OperationView& view, Session& session);
// The same, giving how long each applied script took.
Outcome updateOfflineTimed(const Fields& fields, OperationView& view, Session& session,
                           ScriptTimes& times);

} // namespace dbupdate
