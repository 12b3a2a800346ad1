// The maker's commands through the real centralvelor-cli: the password piped on stdin.
#include "install/ContentMap.h"
#include "signing/Manifest.h"
#include "signing/PublicKey.h"
#include "signing/SecretKey.h"
#include "signing/Signature.h"
#include "support/SigningKit.h"
#include "support/TempDir.h"
#include "support/ZipMaker.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString kCli = QStringLiteral(CV_BIN_DIR "/centralvelor-cli");

struct CliRun
{
    // Stays -1 when the program does not start or finish in time, which matches none of the
    // statuses the tests expect (0, 2 and 64).
    int status = -1;
    QString out;
    QString err;
};

// Runs the program in folder with input as the whole of its stdin, and waits up to three minutes,
// since a key at full scrypt cost can be slow. If the wait fails, the result has status -1 and
// both streams empty.
CliRun cli(const QStringList& arguments, const QString& folder, const QByteArray& input)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(kCli, arguments);
    process.write(input);
    // Gives the command an end of input, so that a case with no password at all ends instead of
    // waiting for one.
    process.closeWriteChannel();
    CliRun run;
    if (!process.waitForFinished(180000))
        return run;
    run.status = process.exitCode();
    // Windows' console ends lines with CR LF and shows folders with "\\".
    run.out = QString::fromUtf8(process.readAllStandardOutput()).remove('\r').replace('\\', '/');
    // Backslashes are kept here, unlike in stdout, so a test that looks for a folder in an error
    // message converts them itself.
    run.err = QString::fromUtf8(process.readAllStandardError()).remove('\r');
    return run;
}

} // namespace

// One real key (scrypt at minisign's cost takes a while on a busy machine): its files, its
// printed key, and no second key over it.
TEST(SigningCommands, NewKeyIsAProtectedMinisignPairThatIsNeverOverwritten)
{
    TempDir dir;
    const CliRun made = cli({"chave-nova", "velor.key"}, dir.path(), "uma senha\n");
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QByteArray secret = readAll(dir.file("velor.key"));
    EXPECT_TRUE(secret.startsWith("untrusted comment: minisign encrypted secret key\n"));
    // The second line of the file is the key in base64; decoded, it has to begin with the
    // algorithm identifiers of a minisign secret key.
    EXPECT_TRUE(QByteArray::fromBase64(secret.split('\n')[1]).startsWith("EdScB2"));
    EXPECT_FALSE(secret.contains("uma senha"));
    if (!QFileInfo(dir.file("velor.key")).permissions().testFlag(QFile::ReadOther)) {
        // The mask drops Qt's separate owner flags and keeps those of user, group and others, so
        // any access for group or others makes the comparison fail.
        EXPECT_EQ(QFileInfo(dir.file("velor.key")).permissions() & 0x0FFF,
                  QFile::ReadUser | QFile::WriteUser);
    }
    // The public key comes out twice, on stdout and in velor.key.pub. Both are parsed on their own
    // and compared as text, so the two forms must be readable and hold the same key.
    const auto printed = signing::PublicKey::parse(made.out.trimmed());
    ASSERT_TRUE(printed) << made.out.toStdString();
    const auto file =
        signing::PublicKey::parse(QString::fromLatin1(readAll(dir.file("velor.key.pub"))));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->text(), printed->text());

    // A different password is given on purpose: if the command did write, the bytes of the secret
    // file could not stay equal to those read before.
    const CliRun again = cli({"chave-nova", "velor.key"}, dir.path(), "outra\n");
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(readAll(dir.file("velor.key")), secret);
    // A wrong number of file arguments is a usage error, 64. An empty password line and a stdin
    // that ends without one both give 2.
    const struct
    {
        QStringList arguments;
        QByteArray input;
        int status;
    } refused[] = {
        {{"chave-nova"}, "x\n", 64},
        {{"chave-nova", "a.key", "b.key"}, "x\n", 64},
        {{"chave-nova", "vazia.key"}, "\n", 2},
        {{"chave-nova", "sem.key"}, "", 2},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(cli(c.arguments, dir.path(), c.input).status, c.status)
            << c.arguments.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.file("vazia.key")));
    }
}

TEST(SigningCommands, SignTreeWritesWhatMinisignAndWeVerify)
{
    TempDir dir;
    const signing::SecretKey key = signing::SecretKey::generate();
    // A cheap scrypt cost: the file carries it, the command reads it.
    dir.write("velor.key", key.fileText("senha", {1 << 10, 1 << 20}));
    dir.write("publicacao/downloads/ListaACBrNFe.txt", "a.xsd\r\n");
    dir.write("publicacao/downloads/ACBrNFe/a.xsd", "<a/>");

    // The wrong password is tried first, while the tree has no manifests yet, so the missing
    // SHA256SUMS below shows that nothing was written before the key was opened.
    const CliRun wrong =
        cli({"assinar", "--chave", "velor.key", "publicacao"}, dir.path(), "errada\n");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "Erro: chave velor.key: senha errada ou chave secreta danificada\n");
    EXPECT_FALSE(QFileInfo::exists(dir.file("publicacao/SHA256SUMS")));

    const CliRun run =
        cli({"assinar", "--chave", "velor.key", "publicacao"}, dir.path(), "senha\n");
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The counts take in subfolders but not the manifests: the root has no file of its own and
    // still counts 2, the list and a.xsd, while ACBrNFe counts only a.xsd.
    EXPECT_EQ(run.out, "Assinada: . (2 arquivos)\n"
                       "Assinada: downloads (2 arquivos)\n"
                       "Assinada: downloads/ACBrNFe (1 arquivo)\n");
    for (const char* folder :
         {"publicacao", "publicacao/downloads", "publicacao/downloads/ACBrNFe"}) {
        const QString manifest = dir.file(QString(folder) + "/SHA256SUMS");
        const auto signature = signing::Signature::parse(readAll(manifest + ".minisig"));
        ASSERT_TRUE(signature) << folder;
        EXPECT_TRUE(signature->verify(key.publicKey(), readAll(manifest))) << folder;
        EXPECT_TRUE(signature->timestamp()) << folder;
        // The external minisign program is a second opinion where it is installed; elsewhere the
        // check through signing::Signature stands alone.
        if (signingkit::hasMinisign()) {
            EXPECT_TRUE(signingkit::minisignVerifies(key.publicKey(), manifest)) << folder;
        }
    }
    // A missing --chave, a missing folder or a second folder is a usage error, 64. Well-formed
    // arguments that name a folder or key file that does not exist give 2.
    const struct
    {
        QStringList arguments;
        int status;
    } refused[] = {
        {{"assinar", "publicacao"}, 64},
        {{"assinar", "--chave", "velor.key"}, 64},
        {{"assinar", "--chave", "velor.key", "publicacao", "outra"}, 64},
        {{"assinar", "--chave", "velor.key", "nao-existe"}, 2},
        {{"assinar", "--chave", "falta.key", "publicacao"}, 2},
    };
    for (const auto& c : refused)
        EXPECT_EQ(cli(c.arguments, dir.path(), "senha\n").status, c.status)
            << c.arguments.join(' ').toStdString();
}

// Each archive gets its content map before the manifests are made, so the map is signed; an
// archive that cannot be mapped loses a map it had and is said to be fetched whole.
TEST(SigningCommands, SignTreeMapsEachArchiveBeforeSigning)
{
    TempDir dir;
    const signing::SecretKey key = signing::SecretKey::generate();
    dir.write("velor.key", key.fileText("senha", {1 << 10, 1 << 20}));
    const QString folder = "publicacao/downloads/Atualizacoes/Sistemas/";
    QDir().mkpath(dir.file(folder));
    ASSERT_TRUE(makeZip(dir.file(folder + "Caudal.zip"),
                        {{"Caudal.exe", "programa"}, {"Relatorios/caixa.rpt", "relatório"}}));
    // Plain text under a .zip name, with a map beside it left from another archive: the command
    // has to warn, delete that map and still end with status 0.
    dir.write(folder + "Velho.zip", "não é mais um zip");
    dir.write(folder + "Velho.zip.mapa", "mapa de outro arquivo");

    const CliRun run =
        cli({"assinar", "--chave", "velor.key", "publicacao"}, dir.path(), "senha\n");
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("Mapa: downloads/Atualizacoes/Sistemas/Caudal.zip.mapa "
                                   "(2 entradas)\n"))
        << run.out.toStdString();
    // QString::replace changes the string in place, so it works on a copy; run is const and its
    // text is still needed for the failure message.
    EXPECT_TRUE(QString(run.err).replace('\\', '/').startsWith(
        "Aviso: downloads/Atualizacoes/Sistemas/Velho.zip sem mapa"))
        << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file(folder + "Velho.zip.mapa")));
    const QByteArray map = readAll(dir.file(folder + "Caudal.zip.mapa"));
    // The map is worked out again from the archive and compared byte for byte with the file the
    // command wrote.
    const auto expected = install::ContentMap::ofArchive(dir.file(folder + "Caudal.zip"), nullptr);
    ASSERT_TRUE(expected);
    EXPECT_EQ(map, expected->text());
    const auto manifest =
        signing::Manifest::parse(readAll(dir.file(folder + "SHA256SUMS")), nullptr);
    ASSERT_TRUE(manifest);
    // Being listed in the signed manifest is what puts the map under the signature, so the map
    // must exist before the folder's manifest is made.
    EXPECT_TRUE(manifest->hashOf("Caudal.zip.mapa"));
}

// With the earlier releases at hand, a changed entry gets a patch from each earlier content,
// listed in the map and signed; one changed through and through gets none (its range costs
// no more), and the patches of a former signing that no longer apply go.
TEST(SigningCommands, SignTreeWritesPatchesFromEarlierReleases)
{
    TempDir dir;
    const signing::SecretKey key = signing::SecretKey::generate();
    dir.write("velor.key", key.fileText("senha", {1 << 10, 1 << 20}));
    // Builds the same text on every run, hexadecimal words that begin "0 1eef 3dde". It comes to
    // just under 100,000 bytes, far above the 200 allowed for its patch further down.
    QByteArray exe;
    for (int i = 0; i < 20000; ++i)
        exe += QByteArray::number(i * 7919 % 65536, 16) + ' ';
    // A small generator of repeatable noise: the unsigned arithmetic wraps modulo 2^32 and the top
    // byte of each state is kept. Seed 1 first becomes 1015568748, which gives byte 60. Reports
    // made from two seeds have next to nothing in common for a patch to reuse.
    const auto noise = [](quint32 seed) {
        QByteArray bytes(5000, '\0');
        for (char& c : bytes) {
            seed = seed * 1664525u + 1013904223u;
            c = char(seed >> 24);
        }
        return bytes;
    };
    const QByteArray report = noise(1);
    const QByteArray newReport = noise(2);
    QDir().mkpath(dir.file("anteriores/4.50"));
    std::vector<ZipEntry> old{{"Caudal.exe", exe}, {"caixa.rpt", report}};
    old[1].stored = true;
    ASSERT_TRUE(makeZip(dir.file("anteriores/4.50/Caudal.zip"), old));
    const QString folder = "publicacao/downloads/Atualizacoes/Sistemas/";
    QDir().mkpath(dir.file(folder));
    QByteArray newExe = exe;
    // "versão" takes 7 bytes in UTF-8 and replaces 6, so everything after it moves by one byte.
    // The patch has to cope with shifted content, not only with bytes changed in place.
    newExe.replace(1000, 6, "versão");
    std::vector<ZipEntry> now{{"Caudal.exe", newExe}, {"caixa.rpt", newReport}};
    now[1].stored = true;
    ASSERT_TRUE(makeZip(dir.file(folder + "Caudal.zip"), now));
    // A leftover patch whose name holds two made-up hashes, so it fits no entry of the new
    // archive. The listing of the folder below must no longer show it.
    dir.write(folder + "Caudal.zip.remendos/" + QString(64, 'a') + "-" + QString(64, 'b') + ".zst",
              "remendo de uma assinatura anterior");

    const CliRun run =
        cli({"assinar", "--chave", "velor.key", "--anteriores", "anteriores", "publicacao"},
            dir.path(), "senha\n");
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("Mapa: downloads/Atualizacoes/Sistemas/Caudal.zip.mapa "
                                   "(2 entradas, 1 remendo)\n"))
        << run.out.toStdString();
    const auto map =
        install::ContentMap::parse(readAll(dir.file(folder + "Caudal.zip.mapa")), nullptr);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->patches.size(), 1u);
    // Entry 0 is Caudal.exe; with exactly one patch in the map, this also shows that caixa.rpt got
    // none.
    EXPECT_EQ(map->patches[0].entry, 0);
    // A patch file is named after the hash of the earlier content and that of the new one, so the
    // name expected on disk is built from the map itself.
    const QString name = install::ContentMap::patchName(map->patches[0].from, map->entries[0].hash);
    const QStringList patches =
        QDir(dir.file(folder + "Caudal.zip.remendos")).entryList({"*.zst"}, QDir::Files);
    EXPECT_EQ(patches, QStringList{name});
    EXPECT_LT(map->patches[0].size, 200);
    const auto manifest =
        signing::Manifest::parse(readAll(dir.file(folder + "SHA256SUMS")), nullptr);
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->hashOf("Caudal.zip.remendos/" + name));

    // A folder of earlier releases that does not exist is an error, not a signing without patches.
    const CliRun missing =
        cli({"assinar", "--chave", "velor.key", "--anteriores", "nao-ha", "publicacao"}, dir.path(),
            "senha\n");
    EXPECT_EQ(missing.status, 2);
}

// A signing machine whose clock is behind what this key already signed in the tree (it ran
// ahead when that was signed) would publish manifests every PC refuses as a downgrade: the
// command refuses and leaves the tree as it was. Another key's signatures do not count.
TEST(SigningCommands, SignTreeRefusesAClockBehindItsNewestSignature)
{
    TempDir dir;
    const signing::SecretKey key = signing::SecretKey::generate();
    dir.write("velor.key", key.fileText("senha", {1 << 10, 1 << 20}));
    dir.write("publicacao/downloads/ListaACBrNFe.txt", "a.xsd\r\n");
    dir.write("publicacao/downloads/ACBrNFe/a.xsd", "<a/>");
    // A year ahead, so the clock the command reads is certainly behind it however long the test
    // takes.
    const qint64 ahead = QDateTime::currentSecsSinceEpoch() + 365 * 86400;
    // The other key's signature is a day newer still and lies inside the tree, so the run that
    // follows would be refused if signatures were compared without regard to the key.
    signingkit::signTree(dir.file("publicacao/downloads/ACBrNFe"), signing::SecretKey::generate(),
                         ahead + 86400);
    const CliRun other =
        cli({"assinar", "--chave", "velor.key", "publicacao"}, dir.path(), "senha\n");
    EXPECT_EQ(other.status, 0) << other.err.toStdString();

    // Has to come after the successful run: from here on, this key's own newest signature in the
    // tree lies in the future. That earlier run also made the root signature that is kept next for
    // comparison.
    signingkit::signTree(dir.file("publicacao/downloads"), key, ahead);
    const QByteArray before = readAll(dir.file("publicacao/SHA256SUMS.minisig"));
    const CliRun behind =
        cli({"assinar", "--chave", "velor.key", "publicacao"}, dir.path(), "senha\n");
    EXPECT_EQ(behind.status, 2);
    EXPECT_TRUE(behind.err.startsWith("Erro: o relógio deste computador ("))
        << behind.err.toStdString();
    // The message has to name the folder that holds the newest signature and its time, formatted
    // here in the local time zone.
    EXPECT_TRUE(behind.err.contains(
        ") está atrás da assinatura mais recente desta chave em downloads (" +
        QDateTime::fromSecsSinceEpoch(ahead).toString("dd/MM/yyyy HH:mm:ss") + ")"))
        << behind.err.toStdString();
    // With no "Assinada" line printed, the refusal came before the first folder was signed.
    EXPECT_EQ(behind.out, "");
    EXPECT_EQ(readAll(dir.file("publicacao/SHA256SUMS.minisig")), before);
}

// --help answers with the command's usage; an argument that looks like an option is never a
// file to write or read.
TEST(SigningCommands, HelpAndOptionLikeArgumentsWriteNothing)
{
    // Help wins over arguments still missing, as in "assinar --chave k -h", which has no folder.
    // After --chave, "-x" is not taken as the name of a key file but ends as a usage error.
    const struct
    {
        QStringList arguments;
        int status;
        const char* out; // a piece of stdout
    } cases[] = {
        {{"chave-nova", "--help"}, 0, "Uso: centralvelor-cli chave-nova ARQUIVO"},
        {{"chave-nova", "-h"}, 0, "Uso: centralvelor-cli chave-nova ARQUIVO"},
        {{"assinar", "--help"}, 0, "Uso: centralvelor-cli assinar --chave ARQUIVO PASTA"},
        {{"assinar", "--chave", "k", "-h"}, 0, "Uso: centralvelor-cli assinar"},
        {{"chave-nova", "-x"}, 64, ""},
        {{"assinar", "--chave", "-x", "pasta"}, 64, ""},
        {{"assinar", "--chave", "k", "-x"}, 64, ""},
    };
    for (const auto& c : cases) {
        // A new folder for each case, holding only "pasta", so whatever else is found afterwards
        // was written by that one command.
        TempDir dir;
        QDir().mkpath(dir.file("pasta"));
        const CliRun run = cli(c.arguments, dir.path(), "senha\n");
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.status, c.status) << what << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(c.out)) << what << run.out.toStdString();
        // Hidden entries are listed too, so a file whose name starts with a dot would also be
        // noticed.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"pasta"})
            << what;
        EXPECT_TRUE(QDir(dir.file("pasta")).isEmpty()) << what;
    }
}
