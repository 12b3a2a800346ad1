#include "platform/CredentialBus.h"

namespace platform {

bool credentialStoreReachable()
{
    return true; // the Credential Manager is always there
}

} // namespace platform
