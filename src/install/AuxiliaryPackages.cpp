#include "install/AuxiliaryPackages.h"

#include "common/OperationError.h"

namespace install {

Outcome updateAuxiliaryPackages(const Fields&, OperationView&, Session&)
{
    throw OperationError(QStringLiteral("Operação ainda não disponível nesta versão."));
}

} // namespace install
