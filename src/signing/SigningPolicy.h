#pragma once

#include "signing/PublicKey.h"

#include <QStringList>
#include <vector>

class IniFile;

namespace signing {

// Which keys the program trusts and what a folder without a signed manifest gets: the
// build's keys and default, then [Assinatura] Chaves= (more keys, separated by ";") and
// Exigir= of the settings file. Exigir is off only for "Nao" or "Não" (any case); empty or
// missing gives the build's default, and any other value requires signatures: a mistyped
// "S", "Yes" or "1" must not turn the requirement off.
struct SigningPolicy
{
    std::vector<PublicKey> keys;
    bool required = false;
    QStringList unreadable; // texts given as keys that are not keys
    QString unknownRequire; // an Exigir= value that is neither Sim nor Nao (taken as Sim)

    static SigningPolicy of(const IniFile& ini);
    // The build's own: CV_SIGNING_KEYS and CV_REQUIRE_SIGNATURES.
    static QStringList builtInKeys();
    static bool requiredByBuild();

    const PublicKey* keyWithId(const QByteArray& id) const;
};

} // namespace signing
