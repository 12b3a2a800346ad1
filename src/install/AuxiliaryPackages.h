#pragma once

#include "common/Outcome.h"

class OperationView;
struct Fields;

namespace transfer {
struct Remote;
}

namespace install {

// Botao08Click: fetches the auxiliary files again and sets aside the unwanted ones.
Outcome updateAuxiliaryPackages(const Fields& fields, OperationView& view,
                                const transfer::Remote& remote);

} // namespace install
