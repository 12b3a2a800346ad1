#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace transfer {

// What a download's bytes must be before they may replace its target (the signed manifest's
// hash): fed while the bytes arrive, asked once the transfer is complete and before the part
// file is renamed onto the target. One per download: a batch's downloads run at once.
class ReceivedCheck
{
public:
    virtual ~ReceivedCheck() = default;
    // A file that no attempt could make acceptable (its folder refused, no line for it):
    // the cause, and nothing is fetched.
    virtual std::optional<QString> refusalBeforeFetch() const { return std::nullopt; }
    virtual void start() = 0; // a new attempt
    virtual void feed(const char* data, qint64 size) = 0;
    // The cause when the complete transfer may not replace the target.
    virtual std::optional<QString> refusal() = 0;
};

} // namespace transfer
