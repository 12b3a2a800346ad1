// DownloadWithRetry: the attempts of one download, FTP or HTTP, with a pause between them,
// and what an attempt cut short hands on to the next, so that it asks only for the rest.

#include "common/Clock.h"
#include "common/OperationView.h"
#include "common/SecretFilter.h"
#include "transfer/FileServerSessionImpl.h"
#include "transfer/ReceivedCheck.h"

namespace transfer {

namespace {

constexpr int kAttempts = 3;
constexpr int kPauseMs = 500;
const QString kFirstPrefix = QStringLiteral("      ...");

// The journal's failure for a file that every attempt failed to fetch; the attempts' causes
// are on the lines before it. A checked file names the last cause: the check's refusal.
QString notFetched(const QString& source, const QString& lastCause = {})
{
    const QString text = QStringLiteral("%1: não baixado após %2 tentativas")
                             .arg(source, QString::number(kAttempts));
    return lastCause.isEmpty() ? text : text + QStringLiteral(": ") + lastCause;
}

// A file its check refuses before any transfer: one failed attempt, and nothing fetched.
bool refusedUnfetched(const QString& source, const ReceivedCheck* check, OperationView& view)
{
    const auto refused = check ? check->refusalBeforeFetch() : std::nullopt;
    if (!refused)
        return false;
    view.appendLine(kFirstPrefix + QStringLiteral(" Falhou 1"));
    view.failure(QStringLiteral("%1: não baixado: %2").arg(source, *refused));
    return true;
}

} // namespace

// What the attempt after a failed one may continue: the bytes received when the transfer
// was only cut short (a broken or silent connection, fewer bytes than the file has) and
// the server can name the same file again (FTP: its SIZE; HTTP: a validator, no
// Content-Encoding); otherwise nothing, and the next attempt starts from the first byte.
void FileServerSession::Impl::carryOver(Continuation& c, const Transfer& t, CURL* handle)
{
    const qint64 have = c.file.size();
    bool same = false;
    qint64 whole = -1;
    QByteArray validator = c.validator;
    if (t.ftpForm) {
        same = t.dataBegun && t.size >= 0;
        whole = t.size;
    } else {
        const bool continued = t.answer.status == 206 && t.offset > 0;
        if (t.offset == 0)
            validator = t.answer.validator();
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        whole = continued ? t.total : length;
        // Without the whole length a part answer's could not be checked against it.
        same = (t.answer.status == 200 || continued) && !validator.isEmpty() &&
               !t.answer.encoded() && whole >= 0;
    }
    if (t.cutShort && !t.writeFailed && t.refused.isEmpty() && same && have > 0 &&
        (whole < 0 || have < whole)) {
        c.kept = have;
        c.size = whole;
        c.validator = validator;
        return;
    }
    c.kept = 0; // the next attempt empties the part file first
    c.size = -1;
    c.validator.clear();
    c.modified.clear();
    c.modifiedAsked = false;
}

bool FileServerSession::stoppedBy(OperationView& view)
{
    // Cut by the user: not a failed attempt, so neither "Falhou" nor a failure.
    m_impl->stopped = true;
    view.appendToLastLine(QStringLiteral(" .. Interrompido"));
    return false;
}

bool FileServerSession::downloadFtp(const QString& remotePath, const QString& localFile,
                                    OperationView& view, Clock& clock, ReceivedCheck* check)
{
    m_impl->stopped = false;
    if (refusedUnfetched(remotePath, check, view))
        return false;
    QString prefix = kFirstPrefix;
    Continuation continuation(localFile);
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const Attempt result = view.stopRequested() ? Attempt::Stopped
                                                    : m_impl->ftpAttempt(remotePath, continuation,
                                                                         localFile, view, check);
        if (result == Attempt::Succeeded) {
            view.appendToLastLine(QStringLiteral(" .. Concluído"));
            return true;
        }
        if (result == Attempt::Stopped)
            return stoppedBy(view);
        view.appendLine(prefix + QStringLiteral(" Falhou ") + QString::number(attempt));
        view.detail(QStringLiteral("%1: tentativa %2 falhou: %3")
                        .arg(remotePath, QString::number(attempt), m_impl->cause));
        prefix += QStringLiteral("   ");
        clock.sleepMs(kPauseMs);
    }
    view.failure(notFetched(remotePath, check ? m_impl->cause : QString()));
    return false;
}

bool FileServerSession::downloadHttp(const QString& url, const QString& localFile,
                                     OperationView& view, Clock& clock, ReceivedCheck* check,
                                     Caching caching)
{
    m_impl->stopped = false;
    // What the journal is told: a URLBase may carry an account.
    const QString shown = secretfilter::shownUrl(url);
    if (refusedUnfetched(shown, check, view))
        return false;
    QString prefix = kFirstPrefix;
    Continuation continuation(localFile);
    continuation.pastCaches = caching == Caching::Revalidate;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        const Attempt result = view.stopRequested()
                                   ? Attempt::Stopped
                                   : m_impl->httpAttempt(url, continuation, localFile, view, check);
        if (result == Attempt::Succeeded) {
            if (attempt == 1)
                view.appendToLastLine(QStringLiteral(" .. Concluído"));
            else
                view.appendLine(prefix + QStringLiteral(" Concluído"));
            view.setBarPosition(OperationView::Bar::Current, 1);
            return true;
        }
        if (result == Attempt::Stopped)
            return stoppedBy(view);
        view.appendLine(prefix + QStringLiteral(" Falhou ") + QString::number(attempt));
        view.detail(QStringLiteral("%1: tentativa %2 falhou: %3")
                        .arg(shown, QString::number(attempt), m_impl->cause));
        prefix += QStringLiteral("   ");
        clock.sleepMs(kPauseMs);
    }
    view.failure(notFetched(shown, check ? m_impl->cause : QString()));
    return false;
}

} // namespace transfer
