#pragma once

#include "common/Outcome.h"

class OperationView;
class Session;
struct Fields;

namespace install {

// Botao08Click: fetches the auxiliary files again and sets aside the unwanted ones.
Outcome updateAuxiliaryPackages(const Fields& fields, OperationView& view, Session& session);

} // namespace install
