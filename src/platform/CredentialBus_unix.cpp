/*
 * Judges by the environment alone: an unset or empty bus address means no store, and no connection
 * is tried.
 */
#include "platform/CredentialBus.h"

#include <QtGlobal>

namespace platform {

bool credentialStoreReachable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace platform
