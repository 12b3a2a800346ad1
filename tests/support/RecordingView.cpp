/*
 * Turns each call an operation makes on its view into recorded state plus one entry in events, so
 * a test can check both the final picture and the order of calls. Messages are also kept apart
 * with their Portuguese prefix. Questions are answered at once from queues the test fills
 * beforehand, one answer per question, so nothing waits for a user.
 */
#include "support/RecordingView.h"

void RecordingView::appendLine(const QString& line)
{
    log << line;
    events << "line: " + line;
}

void RecordingView::appendToLastLine(const QString& text)
{
    // last() needs a non-empty list, so text appended to an empty log starts its first line.
    if (log.isEmpty())
        log << QString();
    log.last() += text;
    events << "append: " + text;
}

void RecordingView::clearLog()
{
    // Only the log is emptied; events keeps what was shown before, followed by "clear".
    log.clear();
    events << "clear";
}

void RecordingView::setBarCaption(Bar bar, const QString& caption)
{
    (bar == Bar::Current ? currentCaption : totalCaption) = caption;
    events << "caption " + name(bar) + ": " + caption;
}

void RecordingView::setBarMax(Bar bar, int max)
{
    // The model is updated and the event keeps the number as passed in, such as "max Total: 5".
    model(bar).setMax(max);
    events << "max " + name(bar) + ": " + QString::number(max);
}

void RecordingView::setBarPosition(Bar bar, int position)
{
    model(bar).setPosition(position);
    events << "position " + name(bar) + ": " + QString::number(position);
}

void RecordingView::stepBar(Bar bar)
{
    model(bar).step();
    events << "step " + name(bar);
}

void RecordingView::setStatusAtual(const QString& text, StatusColor color)
{
    statusAtual = text;
    statusColor = color;
    events << "status: " + text + (color == StatusColor::Green ? " (verde)" : " (preto)");
}

void RecordingView::warning(const QString& text)
{
    messages << "Aviso: " + text;
    events << "warning: " + text;
}

void RecordingView::information(const QString& text)
{
    messages << "Informação: " + text;
    events << "information: " + text;
}

void RecordingView::errorReport(const QString& text)
{
    messages << "Erro: " + text;
    events << "error: " + text;
}

std::optional<QString> RecordingView::chooseFolder(const QString& title)
{
    events << "folder dialog: " + title;
    // An empty queue means cancelled. A queued nullopt does too, which lets a test cancel one
    // dialog and answer the next.
    if (folderAnswers.empty())
        return std::nullopt;
    auto answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

OperationView::DamagedEntryAnswer RecordingView::askDamagedEntry(const QString& entry,
                                                                 const QString& error)
{
    // Recorded before an answer is picked, so the question shows in events even when the default
    // Skip is used.
    events << "damaged entry: " + entry + " (" + error + ")";
    if (damagedAnswers.empty())
        return DamagedEntryAnswer::Skip;
    const DamagedEntryAnswer answer = damagedAnswers.front();
    damagedAnswers.pop_front();
    return answer;
}

QStringList RecordingView::eventsStartingWith(const QString& prefix) const
{
    QStringList result;
    for (const QString& event : events)
        if (event.startsWith(prefix))
            result << event;
    return result;
}
