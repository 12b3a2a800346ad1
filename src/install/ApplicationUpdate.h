#pragma once

#include "common/Outcome.h"

class OperationView;
struct Fields;

namespace transfer {
struct Remote;
}

namespace install {

// Botao03Click: installs or updates the selected application from the chosen file server.
Outcome updateApplication(const Fields& fields, OperationView& view,
                          const transfer::Remote& remote);

} // namespace install
