#pragma once

#include "common/Outcome.h"

class OperationView;
class Session;
struct Fields;

// The database updates as a dry run: what the real run would do with each script of the list,
// found out without writing anything (no Downloads file, no register row, no script run; the
// register is only read).
namespace dbupdate {

// banco-online --simular: the list and the missing scripts are fetched into a temporary
// folder outside the main folder, which goes away at the end.
Outcome simulateOnline(const Fields& fields, OperationView& view, Session& session);

// banco-offline PASTA --simular: the list and the scripts are read where they are.
Outcome simulateOffline(const Fields& fields, OperationView& view, Session& session);

} // namespace dbupdate
