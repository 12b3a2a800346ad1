#include "support/SigningKit.h"

#include "common/IniFile.h"
#include "signing/ReleaseSigner.h"
#include "signing/SecretKey.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace signingkit {

namespace {
int runMinisign(const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(minisign(), arguments);
    if (!process.waitForFinished(60000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
} // namespace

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

QString minisign()
{
    return QStandardPaths::findExecutable(QStringLiteral("minisign"));
}

std::optional<MinisignKey> MinisignKey::make(const QString& folder)
{
    MinisignKey key;
    key.secretFile = folder + QStringLiteral("/minisign.key");
    key.publicFile = folder + QStringLiteral("/minisign.pub");
    if (minisign().isEmpty() ||
        runMinisign({"-G", "-W", "-f", "-p", key.publicFile, "-s", key.secretFile}) != 0)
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
    return runMinisign(QStringList{"-S", "-s", secretFile, "-m", file} + extra) == 0;
}

bool minisignVerifies(const signing::PublicKey& key, const QString& file)
{
    return runMinisign({"-V", "-q", "-P", key.text(), "-m", file}) == 0;
}

} // namespace signingkit
