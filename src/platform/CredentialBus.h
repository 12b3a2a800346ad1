#pragma once

namespace platform {

// Whether the platform's credential store can be asked at all (on Linux: a session bus).
bool credentialStoreReachable();

} // namespace platform
