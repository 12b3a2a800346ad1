/*
 * Carries an operation's output from the worker thread to the widgets and its questions to the
 * user. Setters record a change in m_pending under m_mutex and then call changed(), which leads to
 * flush() on the GUI thread, directly, through a queued call or through the timer. Questions
 * travel the other way round: ask() queues the dialog and blocks the worker on m_answered until an
 * answer or abandonQuestions() releases it. The two mutexes are separate, so an open dialog does
 * not hold up pending updates.
 */
#include "app/WindowView.h"

#include "app/PercentBar.h"
#include "app/Prompter.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <memory>

namespace {
int index(OperationView::Bar bar)
{
    return bar == OperationView::Bar::Current ? 0 : 1;
}
} // namespace

WindowView::WindowView(Widgets widgets, Prompter& prompter)
    : m_widgets(widgets), m_prompter(prompter)
{
    m_barTimer.setSingleShot(true);
    m_barTimer.setInterval(coalesceMs);
    // The flag falls before flush() takes the pending data. Cleared afterwards, it could swallow a
    // change arriving in between, which would then stay undrawn until another one came.
    connect(&m_barTimer, &QTimer::timeout, this, [this] {
        m_timerPosted = false;
        flush();
    });
}

WindowView::~WindowView() = default;

bool WindowView::onGuiThread() const
{
    return QThread::currentThread() == thread();
}

// Call with m_mutex released: on the GUI thread this runs flush(), which locks the same
// non-recursive mutex.
void WindowView::changed(bool urgent)
{
    if (onGuiThread()) {
        flush();
        return;
    }
    if (urgent) {
        // exchange() lets only the first change post a call; later ones find the flag set and are
        // picked up by that same flush.
        if (!m_urgentPosted.exchange(true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_urgentPosted = false;
                    flush();
                },
                Qt::QueuedConnection);
    } else if (!m_timerPosted.exchange(true)) {
        // A QTimer can only be started from its own thread, hence the queued call.
        QMetaObject::invokeMethod(
            this, [this] { m_barTimer.start(); }, Qt::QueuedConnection);
    }
}

void WindowView::flush()
{
    // The data is taken out under the lock and drawn after it is released, so the worker never
    // waits for a layout pass.
    Pending pending;
    {
        std::lock_guard lock(m_mutex);
        pending.log.swap(m_pending.log);
        for (int i = 0; i < 2; ++i) {
            pending.captions[i] = std::exchange(m_pending.captions[i], std::nullopt);
            // Bars are copied, not emptied: the pending model is the running state that the next
            // step or position builds on.
            pending.bars[i] = m_pending.bars[i];
        }
        pending.status = std::exchange(m_pending.status, std::nullopt);
        pending.barsChanged = std::exchange(m_pending.barsChanged, false);
    }
    show(pending.log);
    if (!pending.log.empty()) {
        QScrollBar* scroll = m_widgets.log->verticalScrollBar();
        scroll->setValue(scroll->maximum());
    }
    QLabel* captions[2] = {m_widgets.currentCaption, m_widgets.totalCaption};
    for (int i = 0; i < 2; ++i)
        if (pending.captions[i])
            captions[i]->setText(*pending.captions[i]);
    if (pending.barsChanged) {
        m_widgets.currentBar->showModel(pending.bars[0]);
        m_widgets.totalBar->showModel(pending.bars[1]);
    }
    if (pending.status) {
        QLabel* label = m_widgets.statusAtual;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, pending.status->second == StatusColor::Green
                                                   ? QColor(0x00, 0x80, 0x00)
                                                   : QColor(Qt::black));
        label->setPalette(palette);
        label->setText(pending.status->first);
    }
}

void WindowView::show(const std::vector<LogChange>& changes)
{
    // Everything gathered since the last flush goes in as one insertion: a long batch adds
    // thousands of lines and one layout pass per flush keeps up with it.
    QPlainTextEdit* log = m_widgets.log;
    QString chunk;
    for (const LogChange& change : changes) {
        if (change.kind == LogChange::Clear) {
            chunk.clear();
            log->clear();
            m_shownLines = 0;
            continue;
        }
        // Line by line: an empty first line must stay a line of its own.
        if (change.kind == LogChange::Line && m_shownLines > 0)
            chunk += QChar::ParagraphSeparator;
        chunk += change.text;
        // Text appended to an empty log opens its first line, so it counts as one. Line "a",
        // Append "b", Line "c" on an empty log give "ab", a separator and "c", with m_shownLines
        // at 2.
        if (change.kind == LogChange::Line || m_shownLines == 0)
            ++m_shownLines;
    }
    // A lone empty first line also ends here: it is counted, and the empty document already shows
    // it.
    if (chunk.isEmpty())
        return;
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(chunk);
}

void WindowView::appendLine(const QString& line)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.log.push_back({LogChange::Line, line});
    }
    changed(false);
}

void WindowView::appendToLastLine(const QString& text)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.log.push_back({LogChange::Append, text});
    }
    changed(false);
}

void WindowView::clearLog()
{
    {
        std::lock_guard lock(m_mutex);
        // Lines not yet drawn would be wiped anyway, so they are dropped; the Clear entry removes
        // those already on screen.
        m_pending.log.clear();
        m_pending.log.push_back({LogChange::Clear, QString()});
    }
    changed(true);
}

void WindowView::setBarCaption(Bar bar, const QString& caption)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.captions[index(bar)] = caption;
    }
    changed(true);
}

void WindowView::setBarMax(Bar bar, int max)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.bars[index(bar)].setMax(max);
        m_pending.barsChanged = true;
    }
    changed(false);
}

void WindowView::setBarPosition(Bar bar, int position)
{
    {
        std::lock_guard lock(m_mutex);
        // When the model reports no change, no redraw is scheduled.
        if (!m_pending.bars[index(bar)].setPosition(position))
            return;
        m_pending.barsChanged = true;
    }
    changed(false);
}

void WindowView::stepBar(Bar bar)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending.bars[index(bar)].step())
            return;
        m_pending.barsChanged = true;
    }
    changed(false);
}

void WindowView::setStatusAtual(const QString& text, StatusColor color)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.status = std::make_pair(text, color);
    }
    changed(true);
}

void WindowView::abandonQuestions()
{
    {
        // Setting the flag under m_askMutex keeps it from slipping between the worker's check and
        // its wait, where the notification would be lost.
        std::lock_guard lock(m_askMutex);
        m_abandoned = true;
    }
    m_answered.notify_all();
}

bool WindowView::stopRequested() const
{
    const bool stop = m_stop;
    // Records that the operation has seen the request, which stopHeard() reports later.
    if (stop)
        m_heard = true;
    return stop;
}

// Returns the user's answer, or whenStopped if stopping or closing comes first. The question must
// capture its data by value, because it can still be queued or running after the worker has been
// released.
template <class T> T WindowView::ask(std::function<T()> question, T whenStopped)
{
    if (onGuiThread())
        return question();
    // Nobody is there to answer once the window is closing.
    if (m_stop || m_abandoned) {
        m_heard = true;
        return whenStopped;
    }
    struct Answer
    {
        std::optional<T> value;
    };
    // Shared ownership keeps the slot alive for a dialog that closes after an abandoned worker has
    // already returned.
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        this,
        [this, answer, question] {
            flush(); // the log shows what led to the question
            // The dialog runs without the lock, so abandonQuestions() can get in while it is open.
            T value = question();
            {
                std::lock_guard lock(m_askMutex);
                answer->value = std::move(value);
            }
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_askMutex);
    // The predicate guards against spurious wake-ups, and an answer already given wins over
    // abandonment.
    m_answered.wait(lock, [&] { return answer->value.has_value() || m_abandoned; });
    return answer->value ? *answer->value : whenStopped;
}

void WindowView::warning(const QString& text)
{
    ask<bool>(
        [this, text] {
            m_prompter.message(m_widgets.dialogParent, Prompter::Kind::Warning, text);
            return true;
        },
        true);
}

void WindowView::information(const QString& text)
{
    ask<bool>(
        [this, text] {
            m_prompter.message(m_widgets.dialogParent, Prompter::Kind::Information, text);
            return true;
        },
        true);
}

void WindowView::errorReport(const QString& text)
{
    ask<bool>(
        [this, text] {
            m_prompter.message(m_widgets.dialogParent, Prompter::Kind::Error, text);
            return true;
        },
        true);
}

// A stopped operation gets the same empty result as a cancelled dialog.
std::optional<QString> WindowView::chooseFolder(const QString& title)
{
    return ask<std::optional<QString>>(
        [this, title] { return m_prompter.chooseFolder(m_widgets.dialogParent, title, {}); },
        std::nullopt);
}

OperationView::DamagedEntryAnswer WindowView::askDamagedEntry(const QString& entry,
                                                              const QString& error)
{
    // With nobody left to answer, the damaged entry ends the extraction instead of being retried
    // or skipped.
    return ask<DamagedEntryAnswer>(
        [this, entry, error] {
            return m_prompter.askDamagedEntry(m_widgets.dialogParent, entry, error);
        },
        DamagedEntryAnswer::Abort);
}
