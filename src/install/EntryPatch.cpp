/*
 * Makes and applies zstd patches held wholly in memory. makePatch compresses the new content with
 * the old one as prefix, and applyPatch needs that same old content to decode it. Both chain the
 * zstd status, so the first error skips the remaining steps and its name becomes the reason.
 */
#include "install/EntryPatch.h"

#include <memory>
#include <zstd.h>

namespace install {

namespace {

// Both contents must fit in the window: the old one is the prefix the new one refers to.
int patchWindowLog(qint64 from, qint64 to)
{
    // Two contents of 3 MiB need 6 MiB: 2^22 is too small, so the result is 23. Two at
    // patchedEntryLimit give 29, below the cap of 30.
    int log = 10;
    while (log < 30 && (qint64(1) << log) < from + to)
        ++log;
    return log;
}

bool patchFailed(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

struct FreeCCtx
{
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct FreeDCtx
{
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

} // namespace

std::optional<QByteArray> makePatch(const QByteArray& from, const QByteArray& to, QString* why)
{
    std::unique_ptr<ZSTD_CCtx, FreeCCtx> c(ZSTD_createCCtx());
    if (!c || from.size() > patchedEntryLimit || to.size() > patchedEntryLimit) {
        patchFailed(why, QStringLiteral("conteúdo grande demais para um remendo"));
        return std::nullopt;
    }
    const int window = patchWindowLog(from.size(), to.size());
    size_t status = ZSTD_CCtx_setParameter(c.get(), ZSTD_c_compressionLevel, 19);
    if (!ZSTD_isError(status))
        status = ZSTD_CCtx_setParameter(c.get(), ZSTD_c_enableLongDistanceMatching, 1);
    if (!ZSTD_isError(status))
        status = ZSTD_CCtx_setParameter(c.get(), ZSTD_c_windowLog, window);
    // The frame then carries a checksum of the new content, which lets decoding against another
    // old content be noticed.
    if (!ZSTD_isError(status))
        status = ZSTD_CCtx_setParameter(c.get(), ZSTD_c_checksumFlag, 1);
    // The prefix is referenced, not copied, and serves one frame only: from must stay unchanged
    // until ZSTD_compress2 returns.
    if (!ZSTD_isError(status))
        status = ZSTD_CCtx_refPrefix(c.get(), from.constData(), size_t(from.size()));
    QByteArray patch;
    if (!ZSTD_isError(status)) {
        // Room for the worst case; on success status is the number of bytes written, to which the
        // patch is cut below.
        patch.resize(qsizetype(ZSTD_compressBound(size_t(to.size()))));
        status = ZSTD_compress2(c.get(), patch.data(), size_t(patch.size()), to.constData(),
                                size_t(to.size()));
    }
    if (ZSTD_isError(status)) {
        patchFailed(why, QString::fromUtf8(ZSTD_getErrorName(status)));
        return std::nullopt;
    }
    patch.resize(qsizetype(status));
    return patch;
}

std::optional<QByteArray> applyPatch(const QByteArray& from, const QByteArray& patch, qint64 size,
                                     QString* why)
{
    // Checked before the content is allocated. An unknown or unreadable frame size comes back as a
    // huge value, which no size from zero up can match.
    const unsigned long long declared =
        ZSTD_getFrameContentSize(patch.constData(), size_t(patch.size()));
    if (size > patchedEntryLimit || declared != static_cast<unsigned long long>(size)) {
        patchFailed(why, QStringLiteral("o remendo não é do tamanho da entrada"));
        return std::nullopt;
    }
    std::unique_ptr<ZSTD_DCtx, FreeDCtx> d(ZSTD_createDCtx());
    if (!d) {
        patchFailed(why, QStringLiteral("zstd não iniciou"));
        return std::nullopt;
    }
    // By default the decoder refuses windows above 2^27, and patchWindowLog can ask for up to
    // 2^29.
    size_t status = ZSTD_DCtx_setParameter(d.get(), ZSTD_d_windowLogMax, 31);
    if (!ZSTD_isError(status))
        status = ZSTD_DCtx_refPrefix(d.get(), from.constData(), size_t(from.size()));
    QByteArray content(qsizetype(size), '\0');
    if (!ZSTD_isError(status))
        status = ZSTD_decompressDCtx(d.get(), content.data(), size_t(content.size()),
                                     patch.constData(), size_t(patch.size()));
    if (ZSTD_isError(status) || status != size_t(size)) {
        patchFailed(why, ZSTD_isError(status) ? QString::fromUtf8(ZSTD_getErrorName(status))
                                              : QStringLiteral("tamanho errado"));
        return std::nullopt;
    }
    return content;
}

} // namespace install
