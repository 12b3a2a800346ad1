#pragma once

#include "signing/PublicKey.h"

#include <QStringList>
#include <vector>

class IniFile;

namespace signing {

// Which keys the program trusts and what a folder without a signed manifest gets: the
// build's keys and default, then [Assinatura] Chaves= (more keys, separated by ";") and
// Exigir=Sim|Nao of the settings file.
struct SigningPolicy
{
    std::vector<PublicKey> keys;
    bool required = false;
    QStringList unreadable; // texts given as keys that are not keys

    static SigningPolicy of(const IniFile& ini);
    // The build's own: CV_SIGNING_KEYS and CV_REQUIRE_SIGNATURES.
    static QStringList builtInKeys();
    static bool requiredByBuild();

    const PublicKey* keyWithId(const QByteArray& id) const;
};

} // namespace signing
