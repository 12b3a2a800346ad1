#include "fiscal/AcbrPackages.h"

#include "common/OperationError.h"

namespace fiscal {

namespace {
[[noreturn]] void notYet()
{
    throw OperationError(QStringLiteral("Operação ainda não disponível nesta versão."));
}
} // namespace

Outcome installAcbrNFe(const Fields&, OperationView&, Session&)
{
    notYet();
}

Outcome installAcbrNFSe(const Fields&, const QString&, OperationView&, Session&)
{
    notYet();
}

Outcome installAcbrMDFe(const Fields&, OperationView&, Session&)
{
    notYet();
}

} // namespace fiscal
