#pragma once

// Signed trees and keys for tests: our signer over a served tree, and the real minisign tool
// (Debian's package) where the build machine has it, run there also for a test under Wine.
//
//   const signing::SecretKey key = signing::SecretKey::generate();
//   signingkit::signTree(root, key);                    // every folder, time now
//   signingkit::trust(iniPath, key.publicKey(), true);  // [Assinatura] Chaves=, Exigir=Sim
//   auto ms = signingkit::MinisignKey::make(dir);       // minisign -G -W
//   ms->sign(file, {"-l"});                             // minisign -S (legacy with -l)

#include "signing/PublicKey.h"
#include "support/HostProcess.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace signing {
class SecretKey;
}

namespace signingkit {

// Signs every folder with files below root, as `assinar` does.
void signTree(const QString& root, const signing::SecretKey& key,
              qint64 timestamp = QDateTime::currentSecsSinceEpoch());
// Writes [Assinatura] Chaves= (the keys, ";"-separated) and Exigir= into the settings file.
void trust(const QString& iniPath, const QList<signing::PublicKey>& keys, bool require);

// Whether the build machine has the minisign command.
bool hasMinisign();
// minisign with arguments (paths as hostPath gives them) and input on its standard input.
HostRun runMinisign(const QStringList& arguments, const QByteArray& input = {});

struct MinisignKey
{
    QString secretFile;
    QString publicFile;
    signing::PublicKey publicKey;

    // An unencrypted key pair made by minisign -G -W in folder.
    static std::optional<MinisignKey> make(const QString& folder);
    // minisign -S of file into file.minisig (extra arguments, e.g. "-l" for the legacy form).
    bool sign(const QString& file, const QStringList& extra = {}) const;
};

// minisign -V of file with its file.minisig against the public key.
bool minisignVerifies(const signing::PublicKey& key, const QString& file);

} // namespace signingkit
