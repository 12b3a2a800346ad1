/*
 * Refuses a download by its preset cause, or else by comparing the SHA-256 of the received bytes
 * with the listed hash.
 */
#include "transfer/ManifestCheck.h"

namespace transfer {

std::optional<QString> ManifestCheck::refusalBeforeFetch() const
{
    if (m_cause.isEmpty())
        return std::nullopt;
    return m_cause;
}

std::optional<QString> ManifestCheck::refusal()
{
    if (!m_cause.isEmpty())
        return m_cause;
    if (m_stream.result() != m_hash)
        return mismatch;
    return std::nullopt;
}

} // namespace transfer
