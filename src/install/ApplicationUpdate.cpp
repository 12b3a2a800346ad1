#include "install/ApplicationUpdate.h"

#include "common/OperationError.h"

namespace install {

Outcome updateApplication(const Fields&, OperationView&, Session&)
{
    throw OperationError(QStringLiteral("Operação ainda não disponível nesta versão."));
}

} // namespace install
