#include "run/JournalView.h"

#include "common/Paths.h"
#include "common/SecretFilter.h"
#include "platform/UserName.h"
#include "run/JournalFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#ifndef CV_VERSION
#define CV_VERSION "desenvolvimento"
#endif

namespace {

// A record stays below 64 MB whatever the run: the lines past this are counted, not kept.
constexpr qsizetype kRecordLimit = 60 << 20;
// Characters of one line; with the limit above, a record stays below 64 MB (UTF-8 takes at
// most three bytes a character here).
constexpr qsizetype kLineLimit = 1 << 20;

QString outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Success:
        return QStringLiteral("0 (concluída sem falhas)");
    case Outcome::SomethingFailed:
        return QStringLiteral("1 (concluída com falhas)");
    case Outcome::EndedEarly:
        break;
    }
    return QStringLiteral("2 (encerrada antes do fim)");
}

QString answerText(OperationView::DamagedEntryAnswer answer)
{
    switch (answer) {
    case OperationView::DamagedEntryAnswer::Retry:
        return QStringLiteral("tentar de novo");
    case OperationView::DamagedEntryAnswer::Skip:
        return QStringLiteral("ignorar");
    case OperationView::DamagedEntryAnswer::Abort:
        break;
    }
    return QStringLiteral("anular");
}

} // namespace

JournalView::JournalView(OperationView& inner, const QString& mainFolder, const QString& operation,
                         const QStringList& fields)
    : m_inner(inner), m_mainFolder(mainFolder)
{
    const QDateTime now = QDateTime::currentDateTime();
    m_offsetMs = qint64(now.offsetFromUtc()) * 1000;
    m_elapsed.start();
    record("=== Operação: ", operation);
    record("Versão: ", versionText());
    record("Usuário: ", platform::userName());
    record("Máquina: ", QSysInfo::machineHostName());
    for (const QString& field : fields)
        record("Campo: ", field);
}

QString JournalView::versionText()
{
    return QStringLiteral(CV_VERSION);
}

bool JournalView::finish(Outcome outcome)
{
    m_ending = true; // the end is always kept
    record("Resultado: ", outcomeText(outcome));
    record("Falhas: ", QString::number(m_failures));
    record("Duração: ",
           QString::number(double(m_elapsed.elapsed()) / 1000.0, 'f', 3) + QStringLiteral(" s"));
    if (m_dropped > 0) {
        stamp();
        m_buffer += "Registro cortado: " + QByteArray::number(m_dropped) +
                    " linhas omitidas (limite de 64 MB)\n";
    }
    record("=== Fim", QString());
    m_buffer += '\n'; // a blank line between records
    writeOut();
    m_buffer = QByteArray();
    return m_written == journalfile::Written::Whole;
}

void JournalView::writeOut()
{
    // Where the main folder is at the end: an operation may have made it; the journal never.
    const QDate month = QDate::currentDate();
    m_path = journalfile::pathFor(m_mainFolder, month);
    m_written = journalfile::append(m_path, m_buffer, &m_problem);
    const QString fallback = journalfile::fallbackPath(month);
    if (m_written != journalfile::Written::Whole && !paths::samePath(m_path, fallback)) {
        // The user's own folder, once; a part already written stays where it is.
        QString why;
        if (journalfile::append(fallback, m_buffer, &why) == journalfile::Written::Whole) {
            m_path = fallback;
            m_written = journalfile::Written::Whole;
        }
    }
    if (m_written == journalfile::Written::Whole) {
        m_problem.clear();
        journalfile::prune(QFileInfo(m_path).absolutePath());
    }
}

void JournalView::stamp()
{
    // Local time from the offset taken at the start: a clock change during a run moves the
    // stamps of that run, which is cheaper than a time zone look-up per line.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch() + m_offsetMs;
    const qint64 second = ms / 1000;
    if (second != m_second) {
        m_second = second;
        m_secondText = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::UTC)
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."))
                           .toLatin1();
    }
    const int milli = int(ms % 1000);
    m_buffer += m_secondText;
    m_buffer += char('0' + milli / 100);
    m_buffer += char('0' + milli / 10 % 10);
    m_buffer += char('0' + milli % 10);
    m_buffer += ' ';
}

void JournalView::record(const char* mark, const QString& text)
{
    if (m_buffer.size() >= kRecordLimit && !m_ending) {
        ++m_dropped;
        return;
    }
    stamp();
    m_buffer += mark; // UTF-8 source text
    // One line never takes the record past its bound: a generated statement can be 60 MB.
    const bool cut = text.size() > kLineLimit;
    QString line = secretfilter::clean(cut ? text.left(kLineLimit + 4096) : text);
    if (cut)
        line = line.left(kLineLimit) +
               QStringLiteral("… (linha cortada: %1 caracteres)").arg(text.size());
    // One record line per call: message boxes break their text with CR.
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) {
        static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
        line.replace(breaks, QStringLiteral(" | "));
    }
    m_buffer += line.toUtf8();
    m_buffer += '\n';
}

void JournalView::appendLine(const QString& line)
{
    record("Log: ", line);
    m_inner.appendLine(line);
}

void JournalView::appendToLastLine(const QString& text)
{
    record("Log+: ", text);
    m_inner.appendToLastLine(text);
}

void JournalView::clearLog()
{
    m_inner.clearLog();
}

void JournalView::setBarCaption(Bar bar, const QString& caption)
{
    m_inner.setBarCaption(bar, caption);
}

void JournalView::setBarMax(Bar bar, int max)
{
    m_inner.setBarMax(bar, max);
}

void JournalView::setBarPosition(Bar bar, int position)
{
    m_inner.setBarPosition(bar, position);
}

void JournalView::stepBar(Bar bar)
{
    m_inner.stepBar(bar);
}

void JournalView::setStatusAtual(const QString& text, StatusColor color)
{
    m_inner.setStatusAtual(text, color);
}

void JournalView::warning(const QString& text)
{
    record("Aviso: ", text);
    m_inner.warning(text);
}

void JournalView::information(const QString& text)
{
    record("Informação: ", text);
    m_inner.information(text);
}

void JournalView::errorReport(const QString& text)
{
    ++m_failures;
    record("Erro: ", text);
    m_inner.errorReport(text);
}

std::optional<QString> JournalView::chooseFolder(const QString& title)
{
    const std::optional<QString> folder = m_inner.chooseFolder(title);
    record("Pergunta: ",
           title + QStringLiteral(" -> ") + (folder ? *folder : QStringLiteral("(cancelada)")));
    return folder;
}

OperationView::DamagedEntryAnswer JournalView::askDamagedEntry(const QString& entry,
                                                               const QString& error)
{
    const DamagedEntryAnswer answer = m_inner.askDamagedEntry(entry, error);
    record(
        "Pergunta: ",
        QStringLiteral("entrada danificada %1 (%2) -> %3").arg(entry, error, answerText(answer)));
    return answer;
}

bool JournalView::stopRequested() const
{
    return m_inner.stopRequested();
}

void JournalView::detail(const QString& text)
{
    record("Detalhe: ", text);
    m_inner.detail(text);
}

void JournalView::failure(const QString& text)
{
    ++m_failures;
    record("Falha: ", text);
    m_inner.failure(text);
}
