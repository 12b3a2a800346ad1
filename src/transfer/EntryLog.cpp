/*
 * Keeps one entry's output until the batch can show it. Line calls queue up in m_lines in order of
 * arrival and replayLines passes them on; that list has no lock, so the replay must wait until the
 * entry's thread has finished writing. Bar values are atomics, which lets showBar read them during
 * the fetch.
 */
#include "transfer/EntryLog.h"

namespace transfer {

// The flag is held by reference, so it must outlive this log.
EntryLog::EntryLog(const std::atomic<bool>& stop) : m_stop(stop)
{
}

void EntryLog::appendLine(const QString& line)
{
    m_lines.push_back({Line::Kind::Whole, line});
}

void EntryLog::appendToLastLine(const QString& text)
{
    m_lines.push_back({Line::Kind::Appended, text});
}

void EntryLog::detail(const QString& text)
{
    m_lines.push_back({Line::Kind::Detail, text});
}

void EntryLog::failure(const QString& text)
{
    m_lines.push_back({Line::Kind::Failure, text});
}

void EntryLog::setBarMax(Bar bar, int max)
{
    // Values for any other bar are dropped.
    if (bar == Bar::Current)
        m_barMax.store(max);
}

void EntryLog::setBarPosition(Bar bar, int position)
{
    if (bar == Bar::Current)
        m_barPosition.store(position);
}

void EntryLog::replayLines(OperationView& view) const
{
    for (const Line& line : m_lines) {
        switch (line.kind) {
        case Line::Kind::Whole:
            view.appendLine(line.text);
            break;
        case Line::Kind::Appended:
            view.appendToLastLine(line.text);
            break;
        case Line::Kind::Detail:
            view.detail(line.text);
            break;
        case Line::Kind::Failure:
            view.failure(line.text);
            break;
        }
    }
}

void EntryLog::showBar(OperationView& view)
{
    const int max = m_barMax.load();
    const int position = m_barPosition.load();
    if (max >= 0 && max != m_shownMax) {
        view.setBarMax(Bar::Current, max);
        m_shownMax = max;
        // With 40 shown and the maximum going from 100 to 200, a position still at 40 is sent
        // again.
        m_shownPosition = -1; // a new maximum resets the position
    }
    if (position >= 0 && position != m_shownPosition) {
        view.setBarPosition(Bar::Current, position);
        m_shownPosition = position;
    }
}

} // namespace transfer
