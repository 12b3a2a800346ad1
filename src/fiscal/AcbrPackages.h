#pragma once

#include "common/Outcome.h"

#include <QString>

class OperationView;
struct Fields;

namespace transfer {
struct Remote;
}

namespace fiscal {

// Botao05Click, Botao06Click (after the provider dialog) and Botao07Click.
Outcome installAcbrNFe(const Fields& fields, OperationView& view, const transfer::Remote& remote);
// provider: the chosen provider entry; empty for "Todos".
Outcome installAcbrNFSe(const Fields& fields, const QString& provider, OperationView& view,
                        const transfer::Remote& remote);
Outcome installAcbrMDFe(const Fields& fields, OperationView& view, const transfer::Remote& remote);

} // namespace fiscal
