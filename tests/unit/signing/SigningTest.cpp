// The signing room on its own: minisign's formats (read and written, checked with the real
// minisign tool), manifests, trusted keys, the freshness store and the streaming hash.
#include "common/IniFile.h"
#include "signing/Manifest.h"
#include "signing/SecretKey.h"
#include "signing/Sha256Stream.h"
#include "signing/Signature.h"
#include "signing/SigningPolicy.h"
#include "support/SigningKit.h"
#include "support/TempDir.h"
#include "transfer/Freshness.h"
#include "transfer/ManifestCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

using namespace signing;
using namespace transfer;

namespace {

// Cheap scrypt for tests; the product uses minisign's own cost.
const SecretKey::Cost kCheap{1 << 10, 1 << 20};

// Feeds everything in one add() and gives the digest as lower-case hex. It runs on the same
// Sha256Stream that the tests check, so by itself it proves only consistency; the two literal
// digests in the first test tie it to SHA-256 proper.
QByteArray sha256Hex(const QByteArray& bytes)
{
    Sha256Stream s;
    s.add(bytes.constData(), bytes.size());
    return s.result().toHex();
}

} // namespace

TEST(Sha256Stream, PiecesGiveTheHashOfTheWhole)
{
    // The digest of no bytes at all: an add() of size 0 must leave the stream in its starting
    // state. This literal and the one for "abc" are the standard's known values, so the later
    // comparisons against sha256Hex() rest on something outside this code.
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const QByteArray text = "abc";
    EXPECT_EQ(sha256Hex(text), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256Stream pieces;
    pieces.add("a", 1);
    pieces.add("bc", 2);
    // size() counts the bytes fed so far, over all pieces: 1 + 2 = 3.
    EXPECT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces.result().toHex(), sha256Hex(text));
    pieces.restart(); // a new attempt starts from nothing
    pieces.add("abc", 3);
    EXPECT_EQ(pieces.result().toHex(), sha256Hex(text));
}

TEST(Signature, OursVerifiesOnlyWithItsKeyAndUntouched)
{
    const SecretKey key = SecretKey::generate();
    // A second, unrelated key serves two refusals below: its public key must not verify the
    // signature, and its id must not pass when put on a signature made by the first key.
    const SecretKey other = SecretKey::generate();
    const QByteArray message = "abc  x.txt\n";
    const Signature s = key.sign(message, "timestamp:1700000000\tfile:SHA256SUMS");
    // All checks run on the parsed text and not on the object that sign() returned, so writing and
    // reading are both covered. The accent shows that the untrusted comment may hold more than
    // ASCII.
    const auto parsed = Signature::parse(s.fileText("comentário"));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->prehashed);
    // The time is taken from the "timestamp:" field of the trusted comment, which a tab separates
    // from the "file:" field after it.
    EXPECT_EQ(parsed->timestamp(), 1700000000);
    EXPECT_TRUE(parsed->verify(key.publicKey(), message));
    EXPECT_FALSE(parsed->verify(other.publicKey(), message));
    EXPECT_FALSE(parsed->verify(key.publicKey(), message + " "));
    // Only the comment changes in this copy. The message's own signature still matches, so a
    // verify() that skipped the global signature would accept a later date that nobody signed.
    Signature comment = *parsed; // the trusted comment is covered by the global signature
    comment.trustedComment = "timestamp:1900000000\tfile:SHA256SUMS";
    EXPECT_FALSE(comment.verify(key.publicKey(), message));
    // The signature bytes stay right for the key and the message here, and minisign's global
    // signature doesn't cover the id. Only an explicit comparison of ids in verify() can refuse
    // this copy.
    Signature borrowed = *parsed; // another key's id on the signature picks no key of ours
    borrowed.keyId = other.publicKey().id;
    EXPECT_FALSE(borrowed.verify(key.publicKey(), message));
}

TEST(Signature, MalformedFilesAreNotSignatures)
{
    const SecretKey key = SecretKey::generate();
    const QByteArray good = key.sign("m", "timestamp:1").fileText("c");
    // minisign's four lines: untrusted comment, signature in base64, trusted comment, global
    // signature. The cases below put them together again with one of them damaged.
    const QList<QByteArray> lines = good.split('\n');
    // Each text breaks the format in its own way. The replacement of "trusted comment: " touches
    // both comment lines, since "untrusted comment: " contains it. "RX" alters the algorithm bytes
    // at the start of the signature but keeps its length. Twenty base64 characters decode to 15
    // bytes, far short of the 74 needed (2 algorithm, 8 id, 64 signature). A fifth line with
    // content is refused too.
    const QByteArray cases[] = {
        "",
        "untrusted comment: x\n",
        good.left(good.size() / 2),
        QByteArray(good).replace("trusted comment: ", "trusted: "),
        QByteArray(good).replace("untrusted comment:", "comment:"),
        lines[0] + "\n" + "RX" + lines[1].mid(2) + "\n" + lines[2] + "\n" + lines[3] + "\n",
        lines[0] + "\n" + lines[1].left(20) + "\n" + lines[2] + "\n" + lines[3] + "\n",
        good + "extra\n",
    };
    for (const QByteArray& text : cases)
        EXPECT_FALSE(Signature::parse(text)) << text.toStdString();
    EXPECT_TRUE(Signature::parse(QByteArray(good).replace("\n", "\r\n"))); // CR LF is fine
}

TEST(Signature, MinisignAndOursVerifyEachOther)
{
    TempDir dir;
    // Without the tool there is no key, and the test is skipped instead of failed, so a machine
    // without minisign doesn't check this compatibility at all.
    const auto tool = signingkit::MinisignKey::make(dir.path());
    if (!tool)
        GTEST_SKIP() << "minisign is not installed here";
    const QByteArray message = "0123  a.txt\n";
    const QString file = dir.write("SHA256SUMS", message);
    // minisign puts the signature beside the signed file, under the same name plus ".minisig".
    // Both directions of the test depend on this path.
    const QString signatureFile = file + ".minisig";
    // minisign's both forms, read by us.
    for (const QStringList& form : {QStringList{}, QStringList{"-l"}}) {
        ASSERT_TRUE(tool->sign(file, form));
        const auto s = Signature::parse(readAll(signatureFile));
        ASSERT_TRUE(s) << form.join(' ').toStdString();
        // With no extra option minisign signs a hash of the file; "-l" asks for the legacy form,
        // which signs the content itself. parse() has to tell them apart, because verify() needs
        // to know which of the two was signed.
        EXPECT_EQ(s->prehashed, form.isEmpty());
        EXPECT_TRUE(s->verify(tool->publicKey, message));
        EXPECT_FALSE(s->verify(tool->publicKey, message + "x"));
        EXPECT_TRUE(s->timestamp());
    }
    // Ours, read by minisign.
    const SecretKey key = SecretKey::generate();
    // The tool's last signature goes away first, so what minisign checks next at this path can
    // only be ours.
    QFile::remove(signatureFile);
    dir.write("SHA256SUMS.minisig",
              key.sign(message, "timestamp:5\tfile:SHA256SUMS").fileText("c"));
    EXPECT_TRUE(signingkit::minisignVerifies(key.publicKey(), file));
    // The same file and signature with the wrong public key: shows that the helper can answer no,
    // and that the success above means something.
    EXPECT_FALSE(signingkit::minisignVerifies(tool->publicKey, file));
    // Only the content changes; the signature beside it stays as it was, so minisign must now
    // refuse the pair.
    dir.write("SHA256SUMS", message + "x");
    EXPECT_FALSE(signingkit::minisignVerifies(key.publicKey(), file));
}

TEST(SecretKey, FileRoundTripNeedsItsPassword)
{
    const SecretKey key = SecretKey::generate();
    // The key is encrypted with the cheap cost. The cost is stored in the key file itself, so
    // reading it back takes no cost argument.
    const QByteArray text = key.fileText("certa", kCheap);
    EXPECT_TRUE(text.startsWith("untrusted comment: minisign encrypted secret key\n"));
    QString why;
    // The password comes from a callback, not as a plain value, and a failure is explained through
    // the last argument.
    const auto back = SecretKey::fromFileText(
        text, [] { return QByteArray("certa"); }, &why);
    ASSERT_TRUE(back) << why.toStdString();
    EXPECT_EQ(back->publicKey().text(), key.publicKey().text());
    EXPECT_FALSE(SecretKey::fromFileText(
        text, [] { return QByteArray("errada"); }, &why));
    // One message covers both causes. In minisign's format the checksum lies under the encryption,
    // so a wrong password and damaged bytes both show up as the same checksum mismatch.
    EXPECT_EQ(why, "senha errada ou chave secreta danificada");
    EXPECT_FALSE(SecretKey::fromFileText(
        "not a key", [] { return QByteArray(); }, &why));
}

TEST(SecretKey, MinisignKeysSignWithUsAndOursWithMinisign)
{
    TempDir dir;
    const auto tool = signingkit::MinisignKey::make(dir.path());
    if (!tool)
        GTEST_SKIP() << "minisign is not installed here";
    QString why;
    // No password callback is given, so this succeeds only while the tool's key file can be read
    // without a password.
    const auto theirs = SecretKey::fromFileText(readAll(tool->secretFile), {}, &why);
    ASSERT_TRUE(theirs) << why.toStdString();
    EXPECT_EQ(theirs->publicKey().text(), tool->publicKey.text());
    // Our encrypted key file, used by minisign with its password on stdin.
    const SecretKey key = SecretKey::generate();
    const QString keyFile = dir.write("ours.key", key.fileText("senha", kCheap));
    const QString file = dir.write("f.txt", "conteúdo");
    // minisign asks for the password and reads it from stdin up to the line break. It takes the
    // scrypt cost from the key file, which is why a file written with kCheap works with it too.
    const HostRun sign =
        signingkit::runMinisign({"-S", "-s", hostPath(keyFile), "-m", hostPath(file)}, "senha\n");
    EXPECT_EQ(sign.status, 0) << sign.output.toStdString();
    EXPECT_TRUE(signingkit::minisignVerifies(key.publicKey(), file));
}

TEST(PublicKey, TextFormsAndIds)
{
    const SecretKey key = SecretKey::generate();
    const PublicKey pub = key.publicKey();
    EXPECT_TRUE(pub.text().startsWith("RW"));
    // 2 algorithm bytes + 8 of id + 32 of key = 42 bytes, and 42 / 3 * 4 = 56 base64 characters,
    // with no padding.
    EXPECT_EQ(pub.text().size(), 56);
    EXPECT_EQ(PublicKey::parse(pub.text())->key, pub.key);
    // parse() takes the bare text and also the whole two-line file, whose comment line it passes
    // over.
    EXPECT_EQ(PublicKey::parse("untrusted comment: x\n" + pub.text() + "\n")->id, pub.id);
    EXPECT_FALSE(PublicKey::parse(pub.text().left(50)));
    // The length is right, 2 + 54 = 56, but "RWA" decodes to the bytes 0x45 0x60 where a key
    // starts with "Ed", 0x45 0x64. The prefix "RW" alone must not be enough.
    EXPECT_FALSE(PublicKey::parse(QStringLiteral("RW") + QString(54, 'A')));
    // Shown as minisign shows it: the id's bytes little-endian, in hex.
    EXPECT_EQ(PublicKey::idText(QByteArray::fromHex("a20acef81aa5f8c9")), "C9F8A51AF8CE0AA2");
}

TEST(Manifest, LinesPathsAndRefusals)
{
    const QByteArray a(64, 'a');
    const QByteArray b(64, 'B');
    QString why;
    // Three entries out of four lines. The first has a leading "./", which is dropped, and a CR
    // LF; the second has an upper-case hash and "*", the binary mark of sha256sum, which is no
    // part of the name; then comes an empty line, which is skipped; the last has a blank inside
    // its path.
    const auto m =
        Manifest::parse(a + "  ./x/Arq.txt\r\n" + b + " *y.bin\n\n" + a + "  z z.txt\n", &why);
    ASSERT_TRUE(m) << why.toStdString();
    EXPECT_EQ(m->size(), 3);
    EXPECT_EQ(m->hashOf("x/Arq.txt")->toHex(), a);
    EXPECT_EQ(m->hashOf("x\\Arq.txt")->toHex(), a); // a list's "\" is the manifest's "/"
    EXPECT_FALSE(m->hashOf("x/arq.txt"));           // case counts
    // The hash is kept as bytes, so the case of its digits in the manifest is lost and toHex()
    // gives lower case.
    EXPECT_EQ(m->hashOf("y.bin")->toHex(), b.toLower());
    EXPECT_TRUE(m->hashOf("z z.txt"));
    EXPECT_FALSE(m->hashOf("w.txt"));

    // One bad line refuses the whole manifest, even after good ones: in the fifth case the first
    // line is valid by itself, but the second gives "x" another hash.
    const QByteArray refused[] = {
        a.left(63) + "  x",          // short hash
        a + " x",                    // one blank
        QByteArray(64, 'g') + "  x", // not hex
        a + "  ",                    // no path
        a + "  x\n" + b + "  x",     // one path, two hashes
        a + "  \xff\xfe",            // not UTF-8
    };
    for (const QByteArray& text : refused)
        EXPECT_FALSE(Manifest::parse(text, &why)) << text.toStdString();
    EXPECT_TRUE(Manifest::parse(a + "  x\n" + a + "  x\n", &why)); // a repeated line is harmless
}

TEST(ManifestCheck, HashOfTheBytesFedDecides)
{
    const QByteArray body = "corpo do arquivo";
    Sha256Stream s;
    s.add(body.constData(), body.size());
    // The check is built from the expected hash; feed() then hashes what arrives, and refusal()
    // compares the two at the end.
    ManifestCheck check = ManifestCheck::expecting(s.result());
    EXPECT_FALSE(check.refusalBeforeFetch());
    check.start();
    // The body comes in two pieces, 5 and 11 of its 16 bytes, as a download would deliver it.
    // Where the pieces are cut must not change the result.
    check.feed(body.constData(), 5);
    check.feed(body.constData() + 5, body.size() - 5);
    EXPECT_FALSE(check.refusal());
    check.start(); // a retry fed a truncated body
    check.feed(body.constData(), 5);
    EXPECT_EQ(check.refusal(), mismatch);
    // A refusal known in advance is given before the fetch, so a file that isn't listed need not
    // be downloaded to be turned down.
    EXPECT_EQ(ManifestCheck::refusing(notListed).refusalBeforeFetch(), notListed);
}

TEST(SigningPolicy, BuildKeysIniKeysAndExigir)
{
    TempDir dir;
    const QString ini = dir.file("CentralVELOR.ini");
    const PublicKey one = SecretKey::generate().publicKey();
    const PublicKey two = SecretKey::generate().publicKey();
    // The INI file doesn't exist yet, so the build's own default decides.
    EXPECT_EQ(SigningPolicy::of(IniFile(ini)).required, SigningPolicy::requiredByBuild());
    IniFile(ini).write("Assinatura", "Chaves", one.text() + " ; lixo;" + two.text() + ";");
    // Only Nao/Não turns the requirement off; anything else that is not Sim is named.
    struct Case
    {
        QByteArray line; // as written into the file, UTF-8 with its mark
        bool required;
        // The value as written, kept so that it can be named to the user; empty when the value was
        // understood or blank.
        QString unknown;
    } cases[] = {
        {"Sim", true, {}},
        {"sim", true, {}},
        {"SIM", true, {}},
        {"Nao", false, {}},
        {"NAO", false, {}},
        {"Não", false, {}},
        {"NÃO", false, {}},
        {"  não\t", false, {}},
        {"Na\xCC\x83o", false, {}}, // "Não" decomposed
        {"", SigningPolicy::requiredByBuild(), {}},
        {"   ", SigningPolicy::requiredByBuild(), {}},
        {"S", true, "S"},
        {"Yes", true, "Yes"},
        {"1", true, "1"},
        {"true", true, "true"},
        {"\"Sim\"", true, "\"Sim\""},
        {"\"Nao\"", true, "\"Nao\""},
        {"N", true, "N"},
        {"talvez", true, "talvez"},
    };
    for (const Case& c : cases) {
        // The file is written byte by byte, not through IniFile, so that blanks, quotes and the
        // decomposed accent reach the reader exactly as an editor would leave them.
        const QByteArray text = "\xEF\xBB\xBF[Assinatura]\r\nChaves=" + one.text().toUtf8() +
                                " ; lixo;" + two.text().toUtf8() + ";\r\nExigir=" + c.line + "\r\n";
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        const SigningPolicy policy = SigningPolicy::of(IniFile(ini));
        EXPECT_EQ(policy.required, c.required) << c.line.toStdString();
        EXPECT_EQ(policy.unknownRequire, c.unknown) << c.line.toStdString();
        // The two INI keys are added to the built-in ones. "lixo" is no key and is reported apart,
        // and the final ";" makes no extra entry in either list.
        EXPECT_EQ(policy.keys.size(), SigningPolicy::builtInKeys().size() + 2);
        EXPECT_EQ(policy.unreadable, QStringList{"lixo"});
        ASSERT_TRUE(policy.keyWithId(two.id));
        EXPECT_EQ(policy.keyWithId(two.id)->key, two.key);
        EXPECT_FALSE(policy.keyWithId(QByteArray(8, 'x')));
    }
    // "Não" saved as UTF-8 by an editor that writes no mark reads as ANSI, and still is Não.
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Assinatura]\r\nExigir=N\xC3\xA3o\r\n");
    file.close();
    // The bytes C3 A3 read as ANSI give the two characters "Ã£", so the value arrives as "NÃ£o"
    // and has to be recognised in that shape as well.
    EXPECT_FALSE(SigningPolicy::of(IniFile(ini)).required);
}

// Times are kept per key and folder, never per address; an earlier version's file keyed by
// server still counts for its folder, loses its accounts at the first record, and its times
// dated past this PC's clock (left by a manifest dated in the future) count for nothing.
TEST(Freshness, NewestTimePerKeyAndFolderWithoutAddresses)
{
    TempDir dir;
    const QString folder = dir.file("estado/sub");
    const qint64 now = 1700000000;
    const QString keyA = "0123456789ABCDEF";
    const QString keyB = "FEDCBA9876543210";
    Freshness store(folder);
    EXPECT_FALSE(store.newest(keyA, "downloads/", now));
    QString why;
    ASSERT_TRUE(store.record(keyA, "downloads/", 200, now, &why)) << why.toStdString();
    // Recording 100 after 200 succeeds but changes nothing: the stored time never goes back.
    ASSERT_TRUE(store.record(keyA, "downloads/", 100, now, &why)); // an older one keeps the newest
    EXPECT_EQ(store.newest(keyA, "downloads/", now), 200);
    EXPECT_EQ(store.newest(keyA.toLower(), "downloads/", now), 200);
    // The folder must match exactly: a time for "downloads/" says nothing about a folder below it.
    EXPECT_FALSE(store.newest(keyA, "downloads/ACBrNFe/", now));
    EXPECT_FALSE(store.newest(keyB, "downloads/", now));
    // "=", ";" and brackets have a meaning in an INI file, so a folder name that holds them must
    // be escaped on writing and found again on reading.
    ASSERT_TRUE(store.record(keyB, "pasta=x;[y]/", 300, now, &why));
    // A new store on the same folder, so the time must come from the disk and not from the memory
    // of the first one.
    EXPECT_EQ(Freshness(folder).newest(keyB, "pasta=x;[y]/", now), 300);
    EXPECT_EQ(Freshness(folder).newest(keyA, "downloads/", now), 200);
    EXPECT_TRUE(QFileInfo::exists(folder + "/Assinaturas.ini"));

    // What an earlier version wrote: the server (with a technician's account) and the folder.
    TempDir old;
    // Builds the older entry name: server, one blank, folder, all percent-encoded.
    const auto legacy = [](const QString& server, const QString& remoteFolder) {
        return QString::fromLatin1(QUrl::toPercentEncoding(server + " " + remoteFolder));
    };
    IniFile ini(old.file("Assinaturas.ini"));
    // Two servers hold times for the same folder, 500 and 400, and the newer one must win. The
    // third entry lies 400 days (34560000 seconds) past `now`, so it must count as no time at all.
    ini.write("Assinaturas",
              {{legacy("http://tecnico:se nha@127.0.0.1:8080/", "downloads/ACBrNFe/"), "500"},
               {legacy("ftp://127.0.0.1:21", "downloads/ACBrNFe/"), "400"},
               {legacy("ftp://127.0.0.1:21", "downloads/"), QString::number(now + 400 * 86400)},
               {legacy("ftp://127.0.0.1:21", "downloads/AsxNFe/"), "450"}});
    Freshness upgraded(old.path());
    EXPECT_EQ(upgraded.newest(keyA, "downloads/ACBrNFe/", now), 500);
    // The older entries name no key, so their time counts for whichever key is asked about.
    EXPECT_EQ(upgraded.newest(keyB, "downloads/ACBrNFe/", now), 500);
    EXPECT_FALSE(upgraded.newest(keyA, "downloads/", now));
    ASSERT_TRUE(upgraded.record(keyA, "downloads/ACBrNFe/", 600, now, &why));
    EXPECT_EQ(upgraded.newest(keyA, "downloads/ACBrNFe/", now), 600);
    // The new record raises only keyA to 600. The 500 from the older file must survive for keyB,
    // now without its server.
    EXPECT_EQ(upgraded.newest(keyB, "downloads/ACBrNFe/", now), 500);
    EXPECT_EQ(upgraded.newest(keyB, "downloads/AsxNFe/", now), 450);
    const QByteArray text = readAll(old.file("Assinaturas.ini"));
    EXPECT_FALSE(text.contains("tecnico")) << text.toStdString();
    // The password holds a blank, which is written as "%20". Searching for the part after it finds
    // the password whether it was left encoded or not.
    EXPECT_FALSE(text.contains("nha")) << text.toStdString();
    EXPECT_FALSE(text.contains(QByteArray::number(now + 400 * 86400))) << text.toStdString();
}

TEST(ReleaseSigner, EveryFolderWithFilesBelowGetsItsSignedManifest)
{
    TempDir tree;
    tree.write("downloads/Lista.txt", "a.xsd\r\n");
    tree.write("downloads/ACBrNFe/a.xsd", "<a/>");
    tree.write("downloads/ACBrNFSe/Prov/b.xsd", "<b/>");
    QDir().mkpath(tree.file("vazia"));
    tree.write("downloads/SHA256SUMS", "stale"); // an old manifest is no file of the release
    const SecretKey key = SecretKey::generate();
    signingkit::signTree(tree.path(), key, 1234567890);

    struct Case
    {
        QString folder;
        // Paths relative to `folder`, so the same file is listed under a different path in each
        // manifest above it.
        QStringList listed;
    } cases[] = {
        {".", {"downloads/ACBrNFSe/Prov/b.xsd", "downloads/ACBrNFe/a.xsd", "downloads/Lista.txt"}},
        {"downloads", {"ACBrNFSe/Prov/b.xsd", "ACBrNFe/a.xsd", "Lista.txt"}},
        {"downloads/ACBrNFSe", {"Prov/b.xsd"}},
        {"downloads/ACBrNFSe/Prov", {"b.xsd"}},
        {"downloads/ACBrNFe", {"a.xsd"}},
    };
    for (const Case& c : cases) {
        const QString folder = tree.file(c.folder);
        const QByteArray manifestText = readAll(folder + "/SHA256SUMS");
        QString why;
        const auto manifest = Manifest::parse(manifestText, &why);
        ASSERT_TRUE(manifest) << c.folder.toStdString() << why.toStdString();
        // An equal count shows that nothing else got in: neither the stale manifest nor the
        // manifests and signatures that signing itself puts into the folders below.
        EXPECT_EQ(manifest->size(), c.listed.size()) << c.folder.toStdString();
        for (const QString& path : c.listed)
            EXPECT_EQ(manifest->hashOf(path)->toHex(), sha256Hex(readAll(folder + "/" + path)))
                << path.toStdString();
        const auto signature = Signature::parse(readAll(folder + "/SHA256SUMS.minisig"));
        ASSERT_TRUE(signature);
        // The signature is checked over the exact bytes read from the disk, not over a list
        // rebuilt from the parsed entries.
        EXPECT_TRUE(signature->verify(key.publicKey(), manifestText));
        EXPECT_EQ(signature->timestamp(), 1234567890);
        // The signed comment names the folder, which ties the manifest to its place: one copied
        // into another folder still verifies but carries the wrong name.
        EXPECT_TRUE(signature->trustedComment.endsWith("\tpasta:" + c.folder.toUtf8()));
        if (signingkit::hasMinisign()) {
            EXPECT_TRUE(signingkit::minisignVerifies(key.publicKey(), folder + "/SHA256SUMS"));
        }
    }
    // A folder with no file anywhere below it gets no manifest.
    EXPECT_FALSE(QFileInfo::exists(tree.file("vazia/SHA256SUMS")));
}
