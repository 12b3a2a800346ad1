/*
 * Carries the provider dialog's state to and from its ini section, with restore() checking the
 * stored index against the current provider list.
 */
#include "fiscal/NFSeProviderStorage.h"

#include "common/IniFile.h"
#include "fiscal/NFSeProviders.h"

namespace providerform {

namespace {
const QString kFormVersion = QStringLiteral("FormVersion");
const QString kTodos = QStringLiteral("lTodos_Checked");
const QString kEspecifico = QStringLiteral("lEspecifico_Checked");
const QString kProvedor = QStringLiteral("vProvedor_ItemIndex");

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace

void restore(const IniFile& ini, ProviderChoice& choice)
{
    // A missing FormVersion reads as 0 and passes; only a negative one leaves the choice
    // untouched.
    if (ini.readInt(section, kFormVersion, 0) < 0)
        return;
    // The two radio buttons share one group: checking one unchecks the other.
    if (const auto checked = ini.readBool(section, kTodos)) {
        choice.todos = *checked;
        if (*checked)
            choice.especifico = false;
    }
    if (const auto checked = ini.readBool(section, kEspecifico)) {
        choice.especifico = *checked;
        if (*checked)
            choice.todos = false;
    }
    // Without the key the index already in choice is the default, yet it goes through the same
    // range check. With 10 entries, 9 is kept, while 10 or -5 becomes -1.
    const int index = ini.readInt(section, kProvedor, choice.index);
    const int count = static_cast<int>(fiscal::nfseProviderEntries().size());
    choice.index = index >= 0 && index < count ? index : -1;
}

bool save(IniFile& ini, const ProviderChoice& choice, QString* why)
{
    return ini.write(section,
                     {{kFormVersion, QStringLiteral("0")},
                      {kTodos, boolText(choice.todos)},
                      {kEspecifico, boolText(choice.especifico)},
                      {kProvedor, QString::number(choice.index)}},
                     why);
}

} // namespace providerform
