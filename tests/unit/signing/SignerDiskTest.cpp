// The maker's commands on a disk that refuses what they write: the real centralvelor-cli on a
// small disk that is really full, and with write and close errors injected.
#include "signing/SecretKey.h"
#include "support/CliRun.h"
#include "support/FaultyDisk.h"
#include "support/SigningKit.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>

namespace {

// Every file below folder with its bytes.
std::map<QString, QByteArray> contentsOf(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files[QDir(folder).relativeFilePath(file)] = readAll(file);
    }
    return files;
}

// A case of the table: a small disk that is really full, or a disk whose calls fail.
struct Disk
{
    const char* faults; // nullptr: the full disk
    const char* reason;
};

constexpr Disk kDisks[] = {
    {nullptr, "disco cheio"},
    {"write=EIO", "erro de leitura ou gravação no disco"},
    {"close=EIO", "erro de leitura ou gravação no disco"},
};

// The folder to work in for a case, with the environment the command runs in; nothing when
// the case cannot run here.
struct Place
{
    QString folder;
    std::unique_ptr<SmallDisk> disk;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    bool prepare(const TempDir& work, const Disk& d)
    {
        folder = work.file("disco");
        QDir().mkpath(folder);
        if (!d.faults) {
            disk = std::make_unique<SmallDisk>(folder, 256);
            if (!disk->mounted())
                std::cout << "skipped: " << disk->reason().toStdString() << "\n";
            return disk->mounted();
        }
        if (!faultydisk::available()) {
            std::cout << "skipped: no fault shim here\n";
            return false;
        }
        environment = faultydisk::with(environment, folder, QString::fromLatin1(d.faults));
        return true;
    }
    // After the files were prepared: the disk fills up (the faults apply from the start).
    bool refuse() { return !disk || disk->fill(); }
};

} // namespace

// A tree signed before keeps its signed pairs as they were: assinar fails, says why, and
// writes no "Assinada" for a folder it could not sign.
TEST(SignerDisk, ASignatureTheDiskRefusesKeepsTheOldPair)
{
    const signing::SecretKey key = signing::SecretKey::generate();
    for (const Disk& d : kDisks) {
        SCOPED_TRACE(d.faults ? d.faults : "full disk");
        TempDir work;
        Place place;
        if (!place.prepare(work, d))
            continue;
        const QString tree = place.folder + "/publicacao";
        work.write("disco/velor.key", key.fileText("senha", {1 << 10, 1 << 20}));
        work.write("disco/publicacao/downloads/ListaACBrNFe.txt", "a.xsd\r\n");
        work.write("disco/publicacao/downloads/ACBrNFe/a.xsd", "<a/>");
        signingkit::signTree(tree, key, 1700000000);
        // A new release of the same size: the old manifests no longer match it.
        work.write("disco/publicacao/downloads/ACBrNFe/a.xsd", "<b/>");
        const auto before = contentsOf(tree);
        ASSERT_TRUE(place.refuse());

        const CliResult run = runCliProgram({"assinar", "--chave", "velor.key", "publicacao"},
                                            place.folder, "senha\n", place.environment);
        EXPECT_EQ(run.status, 2) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.startsWith("Erro: Não foi possível gravar o arquivo \""))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString("\": ") + d.reason + "\n")) << run.err.toStdString();
        EXPECT_EQ(contentsOf(tree), before);
    }
}

// A key pair the disk refuses leaves no key file at all, so that chave-nova can run again.
TEST(SignerDisk, AKeyTheDiskRefusesLeavesNoFile)
{
    // Each key costs its scrypt at full strength: a full disk and a lost close are enough.
    for (const Disk& d : {kDisks[0], kDisks[2]}) {
        SCOPED_TRACE(d.faults ? d.faults : "full disk");
        TempDir work;
        Place place;
        if (!place.prepare(work, d))
            continue;
        ASSERT_TRUE(place.refuse());
        const CliResult run =
            runCliProgram({"chave-nova", "velor.key"}, place.folder, "senha\n", place.environment);
        EXPECT_EQ(run.status, 2) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.startsWith("Erro: Não foi possível gravar o arquivo \""))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString("\": ") + d.reason + "\n")) << run.err.toStdString();
        QStringList left = QDir(place.folder).entryList(QDir::Files | QDir::Hidden);
        left.removeAll("cheio");
        EXPECT_EQ(left, QStringList{});
    }
}
