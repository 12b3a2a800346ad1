#include "dbupdate/OnlineUpdate.h"

#include "common/OperationError.h"

namespace dbupdate {

Outcome updateOnline(const Fields&, OperationView&, Session&)
{
    throw OperationError(QStringLiteral("Operação ainda não disponível nesta versão."));
}

} // namespace dbupdate
