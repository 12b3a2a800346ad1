#pragma once

#include "common/Outcome.h"

class OperationView;
class Session;
struct Fields;

namespace dbupdate {

// Botao01Click: brings the database up to date with the scripts of the file server.
Outcome updateOnline(const Fields& fields, OperationView& view, Session& session);

} // namespace dbupdate
