#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class OperationView;

namespace transfer {

class FileServerSession;
class ReceivedCheck;

// Fetches the entries of a batch on up to N connections at once, each entry with
// DownloadWithRetry on a thread of its connection, while the StatusLog, the counters and the
// total bar see the entries one after another in list order, as a one-at-a-time run shows
// them. FTP: the session's connection plus its spare ones (FileServerSession::standBy), made
// here when the lists came without them; a login the server refuses only leaves fewer
// connections. HTTP: one keep-alive connection each.
class BatchFetcher
{
public:
    enum class Outcome
    {
        Uncounted,
        Succeeded,
        Failed,
        Stopped // cut by the user's stop: neither fetched nor failed
    };
    struct Fetch
    {
        QString source; // FTP: the remote path; HTTP: the address
        QString target;
        std::shared_ptr<ReceivedCheck> check; // the signed manifest's, when its folder has one
    };
    // Entry i in list order, just before its fetch may start: does what comes before the
    // fetch, logs to log, and gives the fetch to make or, without one, sets the outcome.
    using Prepare =
        std::function<std::optional<Fetch>(int index, OperationView& log, Outcome* outcome)>;
    // Entry i's local target, or empty when it fetches nothing: two entries for one target
    // are not in flight together. Asked on the batch's thread right before entry i is
    // prepared, and again after its turn was put off.
    using TargetOf = std::function<QString(int index)>;
    // Called in list order once an entry is done, after its lines are logged.
    using Count = std::function<void(Outcome)>;

    BatchFetcher(FileServerSession& first, bool ftp, Clock& clock, int connections);

    // Returns false when the view asked to stop: the entries in flight are aborted, the
    // others after them are not tried.
    bool run(int entries, const TargetOf& targetOf, const Prepare& prepare, const Count& count,
             OperationView& view);

private:
    FileServerSession& m_first;
    bool m_ftp;
    Clock& m_clock;
    int m_connections;
};

} // namespace transfer
