#pragma once

#include "common/Outcome.h"

class OperationView;
struct Fields;

namespace transfer {
struct Remote;
class SignedFolders;
} // namespace transfer

// The database updates as a dry run: what the real run would do with each script of the list,
// found out without writing anything (no Downloads file, no register row, no script run; the
// register is only read).
namespace dbupdate {

struct Database;

// banco-online --simular: the list and the missing scripts are fetched into a temporary
// folder outside the main folder, which goes away at the end.
Outcome simulateOnline(const Fields& fields, OperationView& view, const Database& database,
                       const transfer::Remote& remote);

// banco-offline PASTA --simular: the list and the scripts are read where they are.
Outcome simulateOffline(const Fields& fields, OperationView& view, const Database& database,
                        transfer::SignedFolders& signedFolders);

} // namespace dbupdate
