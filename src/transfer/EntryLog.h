#pragma once

#include "common/SilentView.h"

#include <QString>
#include <atomic>
#include <vector>

namespace transfer {

// What one entry of a batch shows while other entries are in flight: its StatusLog lines,
// and the causes for the run journal, kept until its turn in list order comes, and its current bar,
// shown while it is the earliest entry in flight. Written by one thread at a time; the bar may be
// read meanwhile.
class EntryLog : public SilentView
{
public:
    explicit EntryLog(const std::atomic<bool>& stop);

    void appendLine(const QString& line) override;
    void appendToLastLine(const QString& text) override;
    void setBarMax(Bar bar, int max) override;
    void setBarPosition(Bar bar, int position) override;
    bool stopRequested() const override { return m_stop.load(); }
    void detail(const QString& text) override;
    void failure(const QString& text) override;

    // Writes the kept lines to view, as they were written here.
    void replayLines(OperationView& view) const;
    // Shows the current bar on view when it changed since the last call.
    void showBar(OperationView& view);

private:
    struct Line
    {
        enum class Kind
        {
            Whole,    // a line of its own
            Appended, // text appended to the last line
            Detail,   // an attempt's cause for the run journal
            Failure   // a failed item for the run journal
        } kind;
        QString text;
    };
    const std::atomic<bool>& m_stop;
    std::vector<Line> m_lines;
    std::atomic<int> m_barMax{-1};
    std::atomic<int> m_barPosition{-1};
    int m_shownMax = -1;
    int m_shownPosition = -1;
};

} // namespace transfer
