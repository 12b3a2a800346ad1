/*
 * Loads a file through checks in a fixed order (existence, kind, opening, size, read error); the
 * first one that fails ends the call with its reason and no bytes.
 */
#include "common/InputFile.h"

#include "common/SystemErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace inputfile {

namespace {

std::optional<QByteArray> refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> read(const QString& path, qint64 limit, QString* why)
{
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(why, systemerror::text(ENOENT));
    // Checked before opening: opening a FIFO for reading blocks until a writer comes.
    if (!info.isFile())
        return refuse(why, QStringLiteral("não é um arquivo comum"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(why, systemerror::textOf(file));
    // One byte more than allowed is requested, so an oversized file shows itself without being
    // read whole: with a limit of 10, a file of 11 bytes or more gives 11 and is refused.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return refuse(why, QStringLiteral("arquivo maior que o limite de %1 bytes").arg(limit));
    // A failed read and an empty file can both give an empty array; error() tells them apart.
    if (file.error() != QFileDevice::NoError)
        return refuse(why, systemerror::textOf(file));
    return bytes;
}

} // namespace inputfile
