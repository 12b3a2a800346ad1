/*
 * strerror supplies the single text, decoded from the locale's encoding; codes pass through
 * unchanged.
 */
#include "platform/SystemErrors.h"

#include <cstring>

namespace platform {

QStringList systemTextsFor(int errnoCode)
{
    return {QString::fromLocal8Bit(std::strerror(errnoCode))};
}

int errnoOfSystemCode(int code)
{
    return code;
}

} // namespace platform
