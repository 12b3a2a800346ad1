/*
 * Builds the signing policy from the build's constants and the settings file. of() gathers the
 * keys of both through addKeys(), then settles whether signatures are required; keyWithId() later
 * finds the key that a signature names.
 */
#include "signing/SigningPolicy.h"

#include "common/IniFile.h"

namespace signing {

namespace {
const QString kPolicySection = QStringLiteral("Assinatura");

void addKeys(SigningPolicy& policy, const QStringList& texts)
{
    for (const QString& text : texts) {
        if (text.trimmed().isEmpty())
            continue;
        // One bad text does not spoil the list: it is set aside for reporting and the other keys
        // still count.
        if (const auto key = PublicKey::parse(text))
            policy.keys.push_back(*key);
        else
            policy.unreadable << text.trimmed();
    }
}
} // namespace

QStringList SigningPolicy::builtInKeys()
{
    return QString::fromLatin1(CV_SIGNING_KEYS).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

bool SigningPolicy::requiredByBuild()
{
    return CV_REQUIRE_SIGNATURES != 0;
}

SigningPolicy SigningPolicy::of(const IniFile& ini)
{
    SigningPolicy policy;
    addKeys(policy, builtInKeys());
    addKeys(policy,
            ini.readString(kPolicySection, QStringLiteral("Chaves")).split(QLatin1Char(';')));
    // NFC joins "a" and a combining tilde into a single "ã", so a decomposed "Não" matches as
    // well.
    const QString require = ini.readString(kPolicySection, QStringLiteral("Exigir"))
                                .trimmed()
                                .normalized(QString::NormalizationForm_C);
    const auto is = [&require](const QString& name) {
        return require.compare(name, Qt::CaseInsensitive) == 0;
    };
    if (require.isEmpty()) {
        policy.required = requiredByBuild();
    } else if (is(QStringLiteral("Nao")) || is(QStringLiteral("Não")) ||
               is(QStringLiteral("NÃ£o"))) { // "Não" saved as UTF-8 without a mark
        policy.required = false;
    } else {
        policy.required = true;
        if (!is(QStringLiteral("Sim")))
            policy.unknownRequire = require;
    }
    return policy;
}

// The pointer leads into keys, so it lasts only while the policy lives and that vector is
// unchanged.
const PublicKey* SigningPolicy::keyWithId(const QByteArray& id) const
{
    for (const PublicKey& key : keys)
        if (key.id == id)
            return &key;
    return nullptr;
}

} // namespace signing
