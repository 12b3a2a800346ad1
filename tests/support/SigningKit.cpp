/*
 * Signs trees with the program's own signer, writes trusted keys into a settings file, and runs
 * the minisign command on the host. The minisign helpers go through runMinisign() and take exit
 * status 0 as success. File paths handed to the command pass through hostPath(), while Qt opens
 * the same files by their unconverted paths.
 */
#include "support/SigningKit.h"

#include "common/IniFile.h"
#include "signing/ReleaseSigner.h"
#include "signing/SecretKey.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace signingkit {

// A failed ASSERT_TRUE leaves only this function: the test is marked as failed, but its caller
// carries on.
void signTree(const QString& root, const signing::SecretKey& key, qint64 timestamp)
{
    QString why;
    ASSERT_TRUE(signing::ReleaseSigner::signTree(root, key, timestamp, {}, &why))
        << why.toStdString();
}

void trust(const QString& iniPath, const QList<signing::PublicKey>& keys, bool require)
{
    QStringList texts;
    for (const signing::PublicKey& key : keys)
        texts << key.text();
    IniFile ini(iniPath);
    ini.write(QStringLiteral("Assinatura"), QStringLiteral("Chaves"), texts.join(QLatin1Char(';')));
    ini.write(QStringLiteral("Assinatura"), QStringLiteral("Exigir"),
              require ? QStringLiteral("Sim") : QStringLiteral("Nao"));
}

HostRun runMinisign(const QStringList& arguments, const QByteArray& input)
{
    // The run's files live in this folder, which goes when the function returns.
    const QTemporaryDir folder;
    return runOnHost(QStringLiteral("minisign"), arguments, folder.path() + "/run", input);
}

bool hasMinisign()
{
    // Asked once per process; later calls reuse the answer.
    static const bool installed = runMinisign({"-v"}).status == 0;
    return installed;
}

std::optional<MinisignKey> MinisignKey::make(const QString& folder)
{
    MinisignKey key;
    key.secretFile = folder + QStringLiteral("/minisign.key");
    key.publicFile = folder + QStringLiteral("/minisign.pub");
    // -W makes the key without a password, so signing never waits for one, and -f overwrites a
    // pair already in the folder.
    if (!hasMinisign() || runMinisign({"-G", "-W", "-f", "-p", hostPath(key.publicFile), "-s",
                                       hostPath(key.secretFile)})
                                  .status != 0)
        return std::nullopt;
    QFile pub(key.publicFile);
    if (!pub.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto parsed = signing::PublicKey::parse(QString::fromLatin1(pub.readAll()));
    if (!parsed)
        return std::nullopt;
    key.publicKey = *parsed;
    return key;
}

bool MinisignKey::sign(const QString& file, const QStringList& extra) const
{
    return runMinisign(QStringList{"-S", "-s", hostPath(secretFile), "-m", hostPath(file)} + extra)
               .status == 0;
}

bool minisignVerifies(const signing::PublicKey& key, const QString& file)
{
    // The key goes on the command line as text, so no public key file is needed.
    return runMinisign({"-V", "-q", "-P", key.text(), "-m", hostPath(file)}).status == 0;
}

} // namespace signingkit
