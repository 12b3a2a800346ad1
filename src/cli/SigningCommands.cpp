/*
 * Carries out two commands: one creates a key pair protected by a password, the other writes
 * content maps for a folder tree and then signs it. runSigningCommand picks the command by the
 * first argument and answers requests for help. The commands and their helpers refuse by throwing
 * a Failure, which runSigningCommand turns into a line on err and an exit status. Both commands
 * get the password through readPassword. Checks come before writing, so a refused argument, key or
 * clock leaves the disk as it was.
 */
#include "cli/SigningCommands.h"

#include "common/InputFile.h"
#include "common/WholeFile.h"
#include "install/MapWriter.h"
#include "signing/PublicKey.h"
#include "signing/ReleaseSigner.h"
#include "signing/SecretKey.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cli {

namespace {

// The status of a well-formed command that could not be carried out; wrong arguments give
// exitUsage instead.
constexpr int kFailed = 2;
constexpr qint64 kKeyFileLimit = 4096;

// Ends a command from any depth of helper calls. The status also picks the prefix of the error
// line, so a Failure with exitUsage reads as a usage error and not as "Erro: ".
struct Failure
{
    int status;
    QString message;
};

// The password: typed without echo at a terminal, else the first line of stdin.
QByteArray readPassword(Streams& streams, const QString& prompt)
{
    // main sets readHidden only when standard input is a terminal; unset, the password is one line
    // of the input.
    if (streams.readHidden) {
        const platform::HiddenLine typed = streams.readHidden(prompt);
        // An interrupted or failed reading is not taken as an empty password.
        if (typed.status != platform::HiddenLine::Status::Read)
            throw Failure{kFailed, QStringLiteral("senha não informada")};
        return typed.text.toUtf8();
    }
    const QString line = streams.in.readLine();
    // A null line means the input has ended. A blank line is empty but not null, so it comes back
    // as an empty password: newKey refuses that itself, while signTree hands it on to the key.
    if (line.isNull())
        throw Failure{kFailed, QStringLiteral("senha não informada (a entrada padrão acabou)")};
    return line.toUtf8();
}

// A new key pair is whole or absent: both files are written before either takes its name,
// and a disk that refuses part of them leaves neither. An existing key is never overwritten.
void writeNewPair(const QString& secretPath, const QByteArray& secret, const QString& publicPath,
                  const QByteArray& publicText)
{
    WholeFile secretFile(QDir::toNativeSeparators(secretPath));
    WholeFile publicFile(QDir::toNativeSeparators(publicPath));
    // Only its owner may read the secret key, from the moment it exists.
    secretFile.setNewFileMode(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The public key may be read by others, but only its owner may write it.
    publicFile.setNewFileMode(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
    for (WholeFile* file : {&secretFile, &publicFile}) {
        // newKey has already found both names free, but a file can appear there while the password
        // is being typed.
        file->setKeepExisting(true);
        if (!file->write(file == &secretFile ? secret : publicText))
            throw Failure{kFailed, file->why()};
    }
    if (!secretFile.putInPlace())
        throw Failure{kFailed, secretFile.why()};
    // Taking the two names is two steps. When the second fails, the secret key already stands
    // under its own name and has to be removed, or half a pair would remain.
    if (!publicFile.putInPlace()) {
        QFile::remove(secretPath);
        throw Failure{kFailed, publicFile.why()};
    }
}

const char* const kNewKeyUsage =
    "Uso: centralvelor-cli chave-nova ARQUIVO\n"
    "Cria um par de chaves Ed25519: a secreta em ARQUIVO (protegida pela senha, pedida sem eco\n"
    "num terminal ou lida da entrada padrão) e a pública em ARQUIVO.pub; imprime a pública.\n"
    "Um nome que começa com \"-\" é escrito ./-nome.\n";
const char* const kSignUsage =
    "Uso: centralvelor-cli assinar --chave ARQUIVO PASTA\n"
    "     centralvelor-cli assinar --chave ARQUIVO --anteriores ANTERIORES PASTA\n"
    "Grava NOME.zip.mapa (o mapa de conteúdo) ao lado de cada arquivo .zip de PASTA, e\n"
    "SHA256SUMS e SHA256SUMS.minisig em cada pasta de PASTA que tem arquivos, com a\n"
    "chave secreta de ARQUIVO (a senha é pedida sem eco num terminal ou lida da entrada\n"
    "padrão). Com --anteriores, grava também, em NOME.zip.remendos, remendos (zstd) de cada\n"
    "entrada alterada a partir de cada versão dela nos arquivos de mesmo nome em ANTERIORES.\n"
    "Um nome que começa com \"-\" é escrito ./-nome.\n";

bool asksForHelp(const QStringList& args)
{
    // Help wins wherever it stands, even among arguments that would otherwise be refused.
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

// A file or folder named like an option is a typing slip, never a file to write or read.
bool looksLikeOption(const QString& arg)
{
    return arg.startsWith(QLatin1Char('-'));
}

int newKey(const QStringList& args, Streams& streams)
{
    // Checked before the ".pub" name is derived: an empty argument would otherwise give a file
    // called just ".pub".
    if (args.size() != 1 || args[0].isEmpty() || looksLikeOption(args[0]))
        throw Failure{exitUsage, QStringLiteral("uso: chave-nova ARQUIVO")};
    const QString path = args[0];
    const QString publicPath = path + QStringLiteral(".pub");
    // exists() follows links and is false for one whose target is gone, hence the separate
    // isSymLink test. Both names are checked before the password is asked for.
    for (const QString& file : {path, publicPath})
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
            throw Failure{kFailed, QStringLiteral("%1 já existe; nenhuma chave foi substituída")
                                       .arg(QDir::toNativeSeparators(file))};
    QByteArray password = readPassword(streams, QStringLiteral("Senha da nova chave: "));
    // Typing without echo hides slips, so a terminal is asked twice. Piped input gives its
    // password once, and a second read would fail at the end of the input.
    if (streams.readHidden && readPassword(streams, QStringLiteral("Repita a senha: ")) != password)
        throw Failure{kFailed, QStringLiteral("as senhas não conferem")};
    // Tested after the comparison, so two empty entries, which do match, are still refused here.
    if (password.isEmpty())
        throw Failure{kFailed, QStringLiteral("a senha não pode ser vazia")};

    const signing::SecretKey key = signing::SecretKey::generate();
    const QByteArray secretText = key.fileText(password);
    // The password has done its work once the secret text exists, so this buffer is zeroed before
    // the files are written.
    password.fill('\0');
    const signing::PublicKey publicKey = key.publicKey();
    writeNewPair(path, secretText, publicPath,
                 ("untrusted comment: minisign public key " + publicKey.idText() + "\n" +
                  publicKey.text() + "\n")
                     .toUtf8());
    // Only the key itself goes to out, so redirecting the output captures just that; the
    // explanation goes to err.
    streams.out << publicKey.text() << "\n";
    streams.out.flush();
    streams.err << "Chave " << publicKey.idText() << " criada; a pública está em "
                << QDir::toNativeSeparators(publicPath)
                << ". Para confiar nela: cmake -DCV_SIGNING_KEYS=" << publicKey.text()
                << " (ou [Assinatura] Chaves= no CentralVELOR.ini).\n";
    streams.err.flush();
    return 0;
}

// The order matters: arguments, folders, key and clock are checked first, then the maps are
// written, and the signing comes last because it covers the maps.
int signTree(const QStringList& args, Streams& streams)
{
    QString keyPath;
    QString earlier;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        // An option counts only with a value after it that does not begin with "-". In "--chave
        // --anteriores X P" the first word therefore falls through and is reported as unknown. A
        // repeated --chave replaces the earlier one, while a second --anteriores is refused.
        if (args[i] == QLatin1String("--chave") && i + 1 < args.size() &&
            !looksLikeOption(args[i + 1]))
            keyPath = args[++i];
        else if (args[i] == QLatin1String("--anteriores") && i + 1 < args.size() &&
                 !looksLikeOption(args[i + 1]) && earlier.isEmpty())
            earlier = args[++i];
        else if (looksLikeOption(args[i]))
            throw Failure{exitUsage, QStringLiteral("opção desconhecida: %1").arg(args[i])};
        else
            positional << args[i];
    }
    if (keyPath.isEmpty() || positional.size() != 1 || positional[0].isEmpty())
        throw Failure{exitUsage,
                      QStringLiteral("uso: assinar --chave ARQUIVO [--anteriores PASTA] PASTA")};
    const QString root = positional[0];
    // The earlier folder is optional; empty means it was not given and is not checked.
    for (const QString& folder : {root, earlier})
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            throw Failure{
                kFailed,
                QStringLiteral("a pasta %1 não existe").arg(QDir::toNativeSeparators(folder))};
    QString why;
    const auto text = inputfile::read(keyPath, kKeyFileLimit, &why);
    if (!text)
        throw Failure{kFailed,
                      QStringLiteral("chave %1: %2").arg(QDir::toNativeSeparators(keyPath), why)};
    // The password is handed over as a callback, so fromFileText decides whether and when it is
    // read.
    const auto key = signing::SecretKey::fromFileText(
        *text, [&] { return readPassword(streams, QStringLiteral("Senha da chave: ")); }, &why);
    if (!key)
        throw Failure{kFailed,
                      QStringLiteral("chave %1: %2").arg(QDir::toNativeSeparators(keyPath), why)};
    // Taken once, so the time compared with the newest signature is the very time passed to
    // signTree. With a newest timestamp of 1000, a clock at 999 is refused and one at 1000 goes
    // on.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A clock behind what this key already signed here would publish manifests older than
    // the ones customers took: every PC would refuse them as a downgrade.
    if (const auto newest = signing::ReleaseSigner::newestSigned(root, *key);
        newest && newest->timestamp > now) {
        const auto date = [](qint64 seconds) {
            return QDateTime::fromSecsSinceEpoch(seconds).toString(
                QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        };
        throw Failure{
            kFailed,
            QStringLiteral("o relógio deste computador (%1) está atrás da assinatura "
                           "mais recente desta chave em %2 (%3); confira a data e a "
                           "hora antes de assinar. Nada foi assinado.")
                .arg(date(now), QDir::toNativeSeparators(newest->folder), date(newest->timestamp))};
    }
    const auto progress = [&](const QString& folder, int files) {
        streams.out << "Assinada: " << QDir::toNativeSeparators(folder) << " (" << files
                    << (files == 1 ? " arquivo)\n" : " arquivos)\n");
        // Flushed for each folder, so that progress is seen during a long run even through a pipe.
        streams.out.flush();
    };
    // The content maps first, so that the manifests list them and they are signed.
    install::MapWriting maps;
    maps.mapped = [&](const QString& archive, int entries, int patches) {
        streams.out << "Mapa: " << QDir::toNativeSeparators(archive) << ".mapa"
                    << " (" << entries << (entries == 1 ? " entrada" : " entradas");
        if (patches > 0)
            streams.out << ", " << patches << (patches == 1 ? " remendo" : " remendos");
        streams.out << ")\n";
        streams.out.flush();
    };
    // A skipped archive is a warning only: signing goes on unless writeContentMaps itself reports
    // failure.
    maps.skipped = [&](const QString& archive, const QString& problem) {
        streams.err << "Aviso: " << QDir::toNativeSeparators(archive)
                    << " sem mapa (a atualização baixará o arquivo inteiro): " << problem << "\n";
        streams.err.flush();
    };
    if (!install::writeContentMaps(root, earlier, maps, &why))
        throw Failure{kFailed, why};
    if (!signing::ReleaseSigner::signTree(root, *key, now, progress, &why))
        throw Failure{kFailed, why};
    return 0;
}

} // namespace

std::optional<int> runSigningCommand(const QStringList& arguments, Streams& streams)
{
    // value(0) gives an empty name for an empty list, so a call without arguments falls through to
    // nullopt.
    const QString name = arguments.value(0);
    if (name != QLatin1String("chave-nova") && name != QLatin1String("assinar"))
        return std::nullopt;
    if (asksForHelp(arguments.mid(1))) {
        streams.out << (name == QLatin1String("chave-nova") ? kNewKeyUsage : kSignUsage);
        streams.out.flush();
        return 0;
    }
    try {
        return name == QLatin1String("chave-nova") ? newKey(arguments.mid(1), streams)
                                                   : signTree(arguments.mid(1), streams);
    } catch (const Failure& failure) {
        streams.err << (failure.status == exitUsage ? "centralvelor-cli: " : "Erro: ")
                    << failure.message << "\n";
        streams.err.flush();
        return failure.status;
    }
}

} // namespace cli
