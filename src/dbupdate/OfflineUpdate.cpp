#include "dbupdate/OfflineUpdate.h"

#include "common/OperationError.h"

namespace dbupdate {

Outcome updateOffline(const Fields&, OperationView&, Session&)
{
    throw OperationError(QStringLiteral("Operação ainda não disponível nesta versão."));
}

} // namespace dbupdate
