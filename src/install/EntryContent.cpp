/*
 * Decodes a ZIP entry's stored bytes in one pass, hashing them as they come. decodeEntry reads the
 * device in blocks of up to 256 KiB; a stored block goes straight to take, a deflated one through
 * inflate first. A failing step clears ok, which ends the loop, so that the zlib state is released
 * before the return.
 */
#include "install/EntryContent.h"

#include "signing/Sha256Stream.h"

#include <QIODevice>
#include <zlib.h>

namespace install {

namespace {

bool entryFailed(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

std::optional<EntryContent> decodeEntry(QIODevice& device, qint64 offset, qint64 length,
                                        quint16 method, qint64 size, bool keep, QString* why)
{
    if ((method != 0 && method != 8) || !device.seek(offset)) {
        entryFailed(why, QStringLiteral("método de compressão %1").arg(method));
        return std::nullopt;
    }
    signing::Sha256Stream hash;
    EntryContent result;
    qint64 produced = 0;
    // Counted before anything is hashed or kept: data that inflates past size stops at the first
    // block over it, and content never grows beyond size.
    const auto take = [&](const char* data, qint64 n) {
        produced += n;
        if (produced > size)
            return false;
        hash.add(data, n);
        if (keep)
            result.content.append(data, qsizetype(n));
        return true;
    };
    z_stream z{};
    // Negative window bits mean raw deflate: a ZIP entry has no zlib header or trailer.
    if (method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        entryFailed(why, QStringLiteral("zlib não iniciou"));
        return std::nullopt;
    }
    QByteArray in(256 * 1024, '\0');
    QByteArray out(256 * 1024, '\0');
    qint64 left = length;
    bool ended = method == 0;
    bool ok = true;
    while (ok && left > 0) {
        const qint64 n = device.read(in.data(), std::min<qint64>(left, in.size()));
        if (n <= 0) {
            ok = entryFailed(why, QStringLiteral("dados incompletos"));
            break;
        }
        left -= n;
        if (method == 0) {
            ok = take(in.constData(), n) || entryFailed(why, QStringLiteral("tamanho errado"));
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = uInt(n);
        // A full output buffer may hide more output even once the input is used up.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            const int status = inflate(&z, Z_NO_FLUSH);
            if (status == Z_BUF_ERROR && z.avail_in == 0)
                break; // wants more input
            if (status != Z_OK && status != Z_STREAM_END) {
                ok = entryFailed(why, QStringLiteral("dados comprimidos danificados"));
                break;
            }
            ok = take(out.constData(), out.size() - qint64(z.avail_out)) ||
                 entryFailed(why, QStringLiteral("tamanho errado"));
            ended = status == Z_STREAM_END;
        } while (ok && !ended && (z.avail_in > 0 || z.avail_out == 0));
        // The deflate stream must use up length exactly: input left after its end mark is refused.
        if (ended && (z.avail_in > 0 || left > 0))
            ok = entryFailed(why, QStringLiteral("bytes após o fim dos dados"));
    }
    if (method == 8)
        inflateEnd(&z);
    if (!ok)
        return std::nullopt;
    // Input may run out before the deflate end mark, or give too few bytes. With length 0 the loop
    // never runs: a stored entry of size 0 passes, a deflated one fails as not ended.
    if (!ended || produced != size) {
        entryFailed(why, QStringLiteral("tamanho errado"));
        return std::nullopt;
    }
    result.hash = hash.result();
    return result;
}

} // namespace install
