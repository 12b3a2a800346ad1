#pragma once

#include "common/Outcome.h"

class OperationView;
struct Fields;

namespace platform {
class ShellStarter;
}

namespace transfer {
struct Remote;
}

namespace fiscal {

// Botao04Click: installs and registers the NF-e ASX package; the shell starts the registration
// batch file.
Outcome installAsxPackage(const Fields& fields, OperationView& view, const transfer::Remote& remote,
                          platform::ShellStarter& shell);

} // namespace fiscal
