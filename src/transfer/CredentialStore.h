#pragma once

#include <QString>
#include <optional>

namespace transfer {

// The protected store of the two FTP passwords, one per ServerSettings section name.
// A store that cannot be reached gives no password.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    virtual std::optional<QString> password(const QString& section) = 0;
    virtual bool storePassword(const QString& section, const QString& password) = 0;
};

} // namespace transfer
