// One retrieval into a download's part file, FTP or HTTP: the transfer's callbacks, the
// attempt's outcome and the journal's words for a failure.

#include "common/OperationView.h"
#include "transfer/FileServerSessionImpl.h"
#include "transfer/ReceivedCheck.h"

#include <QDir>
#include <QFileInfo>

namespace transfer {

size_t Transfer::header(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<Transfer*>(self);
    t->silence.broken();
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    const bool goOn = t->ftpForm ? t->ftpReply(line) : t->httpHeader(line);
    return goOn ? size * count : 0;
}

bool Transfer::startOver()
{
    if (!file->restart()) {
        writeFailed = true;
        return false;
    }
    offset = 0;
    lastPosition = -1;
    if (check)
        check->start();
    return true;
}

void Transfer::setBar()
{
    barSet = true;
    view->setBarMax(OperationView::Bar::Current, static_cast<qint32>(size));
    view->setBarPosition(OperationView::Bar::Current, 0);
}

size_t Transfer::write(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<Transfer*>(self);
    t->silence.broken();
    const qint64 bytes = static_cast<qint64>(size * count);
    if (!t->file->write(data, bytes)) {
        t->writeFailed = true;
        return 0; // the disk refused: curl ends the transfer with a write error
    }
    if (t->check)
        t->check->feed(data, bytes);
    return static_cast<size_t>(bytes);
}

int Transfer::progress(void* self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(self);
    const qint64 position = t->offset + now;
    if (t->ftpForm && position != t->lastPosition) {
        t->lastPosition = position;
        t->view->setBarPosition(OperationView::Bar::Current, static_cast<qint32>(position));
    }
    return 0;
}

// Retrieves url into localFile through the download's part file, renamed onto it only
// when complete: a failed attempt leaves localFile as it was. An attempt that continues
// the part file was asked by its caller to skip the bytes kept (c.kept). FTP: knownSize
// is the file's size from its folder's listing (-1: the SIZE answer's).
Attempt FileServerSession::Impl::retrieve(CURLM* multi, CURL* handle, const QByteArray& url,
                                          Continuation& c, const QString& localFile,
                                          OperationView& view, bool ftpForm, ReceivedCheck* check,
                                          qint64 knownSize)
{
    // Beside the target, so that the rename stays on one file system. No fsync: a batch
    // of small files would spend most of its time there.
    pin.seen.clear();
    PartFile& file = c.file;
    if (!file.isOpen() && !file.open()) {
        // The folder is what refuses (permissions, a full disk): it is named.
        cause = diskFull(file) +
                QStringLiteral("não foi possível criar o arquivo temporário em \"%1\": ")
                    .arg(QDir::toNativeSeparators(QFileInfo(localFile).absolutePath())) +
                file.errorText();
        return Attempt::Failed;
    }
    if (c.kept == 0 && file.size() > 0 && !file.restart()) {
        cause =
            QStringLiteral("não foi possível esvaziar o arquivo temporário: ") + file.errorText();
        return Attempt::Failed;
    }
    Transfer t;
    t.file = &file;
    t.check = check;
    t.offset = c.kept;
    t.keptSize = c.size;
    t.keptValidator = c.validator;
    // The check has seen exactly the bytes kept; a new start is a new check.
    if (check && t.offset == 0)
        check->start();
    t.view = &view;
    t.ftpForm = ftpForm;
    if (ftpForm) {
        t.silence.pin = &pin;
        t.silence.handle = handle;
    }
    t.size = knownSize;
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    // A new connection (HTTP, or FTP again after a failure) has the login's limit.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.loginMs));
    curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &t);
    CURLcode code = CURLE_OK;
    error[0] = '\0';
    const Ending ending = perform(
        multi, handle, t.silence, limits.transferMs, [&view] { return view.stopRequested(); },
        &code);
    lastCode = code;
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, nullptr);
    if (ftpForm && !t.barSet)
        t.setBar(); // the exchange ended before the transfer began
    if (ending == Ending::Stopped)
        return Attempt::Stopped; // the part file goes with the download
    const Attempt result = outcome(ending, code, t, handle, url, localFile, check);
    if (result == Attempt::Failed)
        carryOver(c, t, handle);
    return result;
}

Attempt FileServerSession::Impl::outcome(Ending ending, CURLcode code, Transfer& t, CURL* handle,
                                         const QByteArray& url, const QString& localFile,
                                         ReceivedCheck* check)
{
    PartFile& file = *t.file;
    if (ending == Ending::Silent) {
        t.cutShort = true;
        cause = QStringLiteral("o servidor ficou mais de %1 s sem responder")
                    .arg(limits.transferMs / 1000.0);
        return Attempt::Failed;
    }
    if (t.writeFailed) {
        cause = diskFull(file) +
                QStringLiteral("não foi possível gravar o arquivo baixado em \"%1\": %2")
                    .arg(QFileInfo(localFile).absolutePath(), file.errorText());
        return Attempt::Failed;
    }
    if (!t.refused.isEmpty()) {
        cause = t.refused;
        return Attempt::Failed;
    }
    if (code != CURLE_OK) {
        t.cutShort = code != CURLE_HTTP_RETURNED_ERROR;
        cause = failureText(handle, code, t, t.ftpForm);
        if (code == CURLE_BAD_CONTENT_ENCODING)
            cause.prepend(QStringLiteral("o servidor enviou o arquivo numa codificação que "
                                         "não pode ser decodificada; "));
        else if (code == CURLE_UNSUPPORTED_PROTOCOL && isHttps(url))
            cause.prepend(QStringLiteral("o endereço https foi redirecionado para um "
                                         "protocolo sem criptografia (recusado); "));
        return Attempt::Failed;
    }
    if (t.ftpForm) {
        cause = sizeProblem(file.size(), t.size);
        t.cutShort = file.size() < t.size;
    } else {
        cause = httpProblem(handle, url, t);
    }
    if (!cause.isEmpty())
        return Attempt::Failed;
    if (const auto refused = check ? check->refusal() : std::nullopt) {
        cause = *refused;
        checkRefused = true;
        return Attempt::Failed;
    }
    if (!file.putInPlace()) {
        cause =
            diskFull(file) + QStringLiteral("o arquivo baixado não pôde ocupar o lugar de %1: %2")
                                 .arg(localFile, file.errorText());
        return Attempt::Failed;
    }
    return Attempt::Succeeded;
}

QString FileServerSession::Impl::diskFull(const PartFile& file)
{
    return file.diskFull() ? QStringLiteral("disco cheio: ") : QString();
}

QString FileServerSession::Impl::sizeProblem(qint64 received, qint64 expected)
{
    if (expected < 0 || received == expected)
        return {};
    return QStringLiteral("recebidos %1 de %2 bytes") // truncated (or grown) on the way
        .arg(QString::number(received), QString::number(expected));
}

// The server's answer or the transfer library's error, for the journal.
QString FileServerSession::Impl::failureText(CURL* handle, CURLcode code, const Transfer& t,
                                             bool ftpForm) const
{
    long response = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response);
    QString text;
    long tunnel = 0;
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &tunnel);
    if (tunnel >= 300)
        text = QStringLiteral("o proxy recusou o túnel: status HTTP %1; ").arg(tunnel);
    else if (response == 407)
        text = QStringLiteral("o proxy pede autenticação: ");
    if (ftpForm && !t.lastReply.isEmpty())
        text += QStringLiteral("resposta FTP \"%1\"; ").arg(shown(t.lastReply));
    else if (response > 0)
        text +=
            QStringLiteral("%1 %2; ")
                .arg(handle == ftp ? QStringLiteral("resposta FTP") : QStringLiteral("status HTTP"))
                .arg(response);
    const QString library = shown(QByteArray(error[0] ? error : curl_easy_strerror(code)));
    return tlsProblem(handle, code, pin, error) + text +
           QStringLiteral("curl %1: %2").arg(int(code)).arg(library);
}

} // namespace transfer
