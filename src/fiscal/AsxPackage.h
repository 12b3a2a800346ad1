#pragma once

#include "common/Outcome.h"

class OperationView;
class Session;
struct Fields;

namespace fiscal {

// Botao04Click: installs and registers the NF-e ASX package.
Outcome installAsxPackage(const Fields& fields, OperationView& view, Session& session);

} // namespace fiscal
