#pragma once

#include "common/Outcome.h"

class OperationView;
class Session;
struct Fields;

namespace install {

// Botao03Click: installs or updates the selected application from the chosen file server.
Outcome updateApplication(const Fields& fields, OperationView& view, Session& session);

} // namespace install
