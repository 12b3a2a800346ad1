/*
 * Keeps the operation's log lines in memory for the caller to print at the end, while messages
 * and, when asked for, a one-line progress display go to the error stream at once. Bar calls
 * update one of two models, and a new position is drawn only if the model returns true. Questions
 * are answered without asking: with the folder set beforehand, or by abandoning the installation.
 */
#include "cli/CliView.h"

CliView::CliView(QTextStream& err, bool showProgress, std::function<bool()> stop)
    : m_err(err), m_showProgress(showProgress), m_stop(std::move(stop))
{
}

bool CliView::stopRequested() const
{
    // Only a positive answer is remembered: m_heard tells the caller afterwards that the operation
    // learned of the stop, not merely that one was raised.
    const bool stop = m_stopAsked || (m_stop && m_stop());
    if (stop)
        m_heard = true;
    return stop;
}

void CliView::appendLine(const QString& line)
{
    m_log << line;
}

void CliView::appendToLastLine(const QString& text)
{
    // With an empty log, last() would have no line to extend, so one is started.
    if (m_log.isEmpty())
        m_log << QString();
    m_log.last() += text;
}

void CliView::clearLog()
{
    m_log.clear();
}

void CliView::setBarCaption(Bar bar, const QString& caption)
{
    (bar == Bar::Current ? m_currentCaption : m_totalCaption) = caption;
}

void CliView::setBarMax(Bar bar, int max)
{
    model(bar).setMax(max);
}

void CliView::setBarPosition(Bar bar, int position)
{
    if (model(bar).setPosition(position))
        showProgress();
}

void CliView::stepBar(Bar bar)
{
    if (model(bar).step())
        showProgress();
}

void CliView::setStatusAtual(const QString&, StatusColor)
{
}

void CliView::message(const QString& kind, const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (m_showProgress)
        m_err << "\r\033[K";
    m_err << kind << line << "\n";
    m_err.flush();
}

void CliView::warning(const QString& text)
{
    message(QStringLiteral("Aviso: "), text);
}

void CliView::information(const QString& text)
{
    message(QStringLiteral("Informação: "), text);
}

void CliView::errorReport(const QString& text)
{
    message(QStringLiteral("Erro: "), text);
}

std::optional<QString> CliView::chooseFolder(const QString&)
{
    return m_folder;
}

// Nobody is there to answer: the installation is abandoned and left as it was.
OperationView::DamagedEntryAnswer CliView::askDamagedEntry(const QString& entry,
                                                           const QString& error)
{
    errorReport(QStringLiteral("A entrada \"%1\" do arquivo compactado está danificada (%2). "
                               "Instalação abandonada.")
                    .arg(entry, error));
    return DamagedEntryAnswer::Abort;
}

void CliView::showProgress()
{
    if (!m_showProgress)
        return;
    // Returning to column one and erasing first lets a shorter text replace a longer one without
    // leftovers.
    m_err << "\r\033[K" << m_currentCaption << ' ' << m_current.text() << "  " << m_totalCaption
          << ' ' << m_total.text();
    m_err.flush();
}
