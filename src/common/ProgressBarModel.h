#pragma once

#include <QString>

// The percent bar's numbers: Min is always 0; a Position outside [0, Max] or equal to the
// current one is ignored; setting Max leaves Position alone.
class ProgressBarModel
{
public:
    int max() const { return m_max; }
    int position() const { return m_position; }

    void setMax(int max) { m_max = max; }
    // Returns true when the position changed.
    bool setPosition(int position);
    bool step() { return setPosition(m_position + 1); }

    // Position / Max x 100, rounded half to even, then " %". A Max of 0 or below shows "0 %".
    QString text() const;
    // Filled fraction in [0, 1]; 0 when Max is 0 or below.
    double fraction() const;

private:
    int m_max = 100;
    int m_position = 0;
};
