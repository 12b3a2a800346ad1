#include "transfer/FolderServer.h"

#include "common/OperationView.h"
#include "common/SystemErrorText.h"
#include "transfer/PartFile.h"
#include "transfer/ReceivedCheck.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace transfer::folderserver {

namespace {

constexpr qint64 kChunk = 1024 * 1024;

// The folder's path as typed, or as a file: URL gives it.
QString folderPath(const QString& urlBase)
{
    const QString text = urlBase.trimmed();
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(text).toLocalFile();
    return text;
}

// The decoded path of a folder's address, or nothing when it is not one that may be read: a
// "." or ".." step (either separator, for Windows takes both), a ":" past a drive letter (an
// alternate stream, a second drive), or a NUL, CR or LF. The base came through baseUrl, which
// left none of them, so whatever has one came from a list entry or a name.
std::optional<QString> containedPath(const QString& address, QString* cause)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive)) {
        *cause = QStringLiteral("endereço de pasta inválido");
        return std::nullopt;
    }
    const QString path = url.path(QUrl::FullyDecoded);
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList steps = path.split(separators);
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:$"));
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        const bool driveStep = i == 1 && url.host().isEmpty() && drive.match(step).hasMatch();
        if (step == QLatin1String(".") || step == QLatin1String("..") ||
            (step.contains(QLatin1Char(':')) && !driveStep) || step.contains(QChar(0)) ||
            step.contains(QLatin1Char('\r')) || step.contains(QLatin1Char('\n'))) {
            *cause = QStringLiteral("o nome sai da pasta do servidor ou não é um nome de arquivo: "
                                    "\"%1\"")
                         .arg(path);
            return std::nullopt;
        }
    }
    // A list entry's "\" separates folders on either system, as in the mirror espelhar made.
    return url.toLocalFile().replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QByteArray versionOf(const QFileInfo& info)
{
    return QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

QString diskFull(const PartFile& part)
{
    return part.diskFull() ? QStringLiteral("disco cheio: ") : QString();
}

} // namespace

bool isFolder(const QString& urlBase)
{
    const QString text = urlBase.trimmed();
    static const QRegularExpression drivePath(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("\\\\")) || text.startsWith(QLatin1String("//")) ||
           text.startsWith(QLatin1Char('/')) || drivePath.match(text).hasMatch();
}

QString baseUrl(const QString& urlBase)
{
    // "\\server\share" is "//server/share" to Qt on Windows, a file: URL with a host.
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(folderPath(urlBase)));
    QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

bool isFolderUrl(const QString& address)
{
    return address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

QString localFile(const QString& address)
{
    return QDir::toNativeSeparators(QUrl(address).toLocalFile());
}

Copied copy(const QString& address, PartFile& part, Resume& resume, ReceivedCheck* check,
            OperationView& view, QString* cause)
{
    const std::optional<QString> path = containedPath(address, cause);
    if (!path)
        return Copied::Failed;
    const QString shown = QDir::toNativeSeparators(*path);
    const QFileInfo info(*path);
    if (!info.exists()) {
        *cause = QStringLiteral("o arquivo não está na pasta do servidor: %1").arg(shown);
        return Copied::Failed;
    }
    if (!info.isFile()) {
        *cause = QStringLiteral("%1 não é um arquivo").arg(shown);
        return Copied::Failed;
    }
    QFile source(*path);
    if (!source.open(QIODevice::ReadOnly)) {
        *cause =
            QStringLiteral("não foi possível ler %1: %2").arg(shown, systemerror::textOf(source));
        return Copied::Failed;
    }
    const qint64 size = source.size();
    const QByteArray version = versionOf(info);
    if (!part.isOpen() && !part.open()) {
        *cause = diskFull(part) + QStringLiteral("não foi possível criar o arquivo temporário: ") +
                 part.errorText();
        return Copied::Failed;
    }
    // Kept bytes continue only the same version of the file.
    const bool continues = resume.kept > 0 && resume.kept == part.size() && resume.size == size &&
                           resume.version == version && source.seek(resume.kept);
    if (!continues) {
        if (part.size() > 0 && !part.restart()) {
            *cause = QStringLiteral("não foi possível esvaziar o arquivo temporário: ") +
                     part.errorText();
            return Copied::Failed;
        }
        if (check)
            check->start();
    }
    resume = {};
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        if (view.stopRequested())
            return Copied::Stopped; // the part file goes with the download
        const qint64 n = source.read(chunk.data(), kChunk);
        if (n == 0)
            break;
        if (n < 0) {
            // The share went away mid-file: what came is kept for the next attempt.
            *cause = QStringLiteral("a leitura de %1 parou em %2 de %3 bytes: %4")
                         .arg(shown, QString::number(part.size()), QString::number(size),
                              systemerror::textOf(source));
            resume = {part.size(), size, version};
            return Copied::Failed;
        }
        if (!part.write(chunk.constData(), n)) {
            *cause = diskFull(part) +
                     QStringLiteral("não foi possível gravar o arquivo copiado: ") +
                     part.errorText();
            return Copied::Failed;
        }
        if (check)
            check->feed(chunk.constData(), n);
    }
    if (part.size() != size) {
        // Shorter: the file was being written (a refresh of the mirror under way) or the
        // share cut it; longer: it grew meanwhile. Either way not the file that was asked.
        *cause = QStringLiteral("copiados %1 de %2 bytes de %3")
                     .arg(QString::number(part.size()), QString::number(size), shown);
        if (part.size() < size)
            resume = {part.size(), size, version};
        return Copied::Failed;
    }
    if (const auto refused = check ? check->refusal() : std::nullopt) {
        *cause = *refused;
        return Copied::Failed;
    }
    if (!part.putInPlace()) {
        *cause = diskFull(part) +
                 QStringLiteral("o arquivo copiado não pôde ocupar o lugar do destino: ") +
                 part.errorText();
        return Copied::Failed;
    }
    return Copied::Done;
}

} // namespace transfer::folderserver
