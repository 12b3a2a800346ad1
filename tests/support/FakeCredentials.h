#pragma once

#include "transfer/CredentialStore.h"

#include <QMap>

// A credential store in memory, for tests whose subject is not the platform's store (that
// one is tested for real under the test session bus).
class FakeCredentials : public transfer::CredentialStore
{
public:
    QMap<QString, QString> passwords;

    std::optional<QString> password(const QString& section) override
    {
        const auto it = passwords.constFind(section);
        return it == passwords.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    bool storePassword(const QString& section, const QString& password) override
    {
        passwords[section] = password;
        return true;
    }
};
