#pragma once

#include <QLabel>

class QThread;

// The status bar's note of how the last scheduled run went (centralvelor-cli agendar), read
// from the run journal on a thread of its own so that a long journal never holds up the
// window; empty while the journal holds none.
class ScheduledRunStatus : public QLabel
{
    Q_OBJECT
public:
    explicit ScheduledRunStatus(QWidget* parent);
    ~ScheduledRunStatus() override;

    // Reads the journal of mainFolder and shows what it says once read.
    void look(const QString& mainFolder);

private:
    QThread* m_reader = nullptr;
};
