/*
 * Chooses the user's message by the exception's dynamic type, after logging what() so the original
 * detail is kept.
 */
#include "app/ExceptionText.h"

#include "common/SystemErrorText.h"

#include <QtGlobal>
#include <new>
#include <system_error>

namespace app {

QString exceptionText(const std::exception& error)
{
    qWarning("%s", error.what());
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("Memória insuficiente para concluir a operação.");
    // A code of another category, such as iostream's, is not a system error number and gets the
    // general text.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error);
        system && (system->code().category() == std::generic_category() ||
                   system->code().category() == std::system_category()))
        return QStringLiteral("Erro do sistema: %1").arg(systemerror::text(system->code()));
    return QStringLiteral("Erro inesperado do programa.");
}

} // namespace app
