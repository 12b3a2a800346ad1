#pragma once

#include "transfer/CredentialStore.h"

namespace transfer {

// The FTP passwords in the platform's credential store (Secret Service, Windows Credential
// Manager, macOS Keychain) under the service "CentralVELOR" and the section's name.
class KeychainCredentialStore : public CredentialStore
{
public:
    std::optional<QString> password(const QString& section) override;
    bool storePassword(const QString& section, const QString& password) override;
};

} // namespace transfer
