#pragma once

#include "common/Outcome.h"

#include <QString>

class OperationView;
class Session;
struct Fields;

namespace fiscal {

// Botao05Click, Botao06Click (after the provider dialog) and Botao07Click.
Outcome installAcbrNFe(const Fields& fields, OperationView& view, Session& session);
// provider: the chosen provider entry; empty for "Todos".
Outcome installAcbrNFSe(const Fields& fields, const QString& provider, OperationView& view,
                        Session& session);
Outcome installAcbrMDFe(const Fields& fields, OperationView& view, Session& session);

} // namespace fiscal
