#include "support/StoredPasswords.h"
#include "transfer/KeychainCredentialStore.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

#include <windows.h>

#include <wincred.h>

namespace {

// The Credential Manager's entries whose target names begin with name. Asked by name: Wine's
// list of every entry has broken names once it holds two or more.
QStringList credentialsNaming(const QString& name)
{
    QStringList targets;
    DWORD count = 0;
    PCREDENTIALW* credentials = nullptr;
    const QString filter = name + QLatin1Char('*');
    if (CredEnumerateW(reinterpret_cast<LPCWSTR>(filter.utf16()), 0, &count, &credentials)) {
        for (DWORD i = 0; i < count; ++i)
            targets << QString::fromWCharArray(credentials[i]->TargetName);
        targets = targets.filter(name);
        CredFree(credentials);
    }
    return targets;
}

} // namespace

TEST(WindowsCredentials, PasswordRoundTripThroughTheCredentialManager)
{
    int argc = 1;
    char name[] = "unit_platform";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv); // the store answers through the event loop
    const QString section = "ServidorTesteWine";
    const QString password = QString::fromUtf8("s3nh@ ção;{x}");
    transfer::KeychainCredentialStore store;
    forgetStoredPasswords({section}); // left by a run that ended in the middle
    ASSERT_TRUE(store.storePassword(section, password));
    EXPECT_EQ(store.password(section), password);
    const QStringList stored = credentialsNaming(section);
    EXPECT_EQ(stored.size(), 1) << stored.join(", ").toStdString();

    // A second store replaces the first.
    ASSERT_TRUE(store.storePassword(section, "outra"));
    EXPECT_EQ(store.password(section), "outra");
    EXPECT_EQ(credentialsNaming(section).size(), 1);

    for (const QString& target : stored)
        CredDeleteW(reinterpret_cast<LPCWSTR>(target.utf16()), CRED_TYPE_GENERIC, 0);
    EXPECT_EQ(store.password(section), std::nullopt);
}
