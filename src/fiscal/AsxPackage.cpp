#include "fiscal/AsxPackage.h"

#include "common/OperationError.h"

namespace fiscal {

Outcome installAsxPackage(const Fields&, OperationView&, Session&)
{
    throw OperationError(QStringLiteral("Operação ainda não disponível nesta versão."));
}

} // namespace fiscal
