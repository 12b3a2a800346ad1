#pragma once

#include "common/OperationView.h"
#include "common/ProgressBarModel.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class PercentBar;
class Prompter;
class QLabel;
class QPlainTextEdit;
class QWidget;

// The window's OperationView. Operations call it from the worker thread: updates are kept
// here and shown on the GUI thread (labels at once; log lines and bars coalesced by a short
// timer), and questions are asked on the GUI thread while the worker waits for the answer.
// Called on the GUI thread (the frame), it shows everything at once.
class WindowView : public QObject, public OperationView
{
    Q_OBJECT
public:
    struct Widgets
    {
        QPlainTextEdit* log;    // vStatus
        QLabel* currentCaption; // lBarraAtual
        QLabel* totalCaption;   // lBarraGeral
        PercentBar* currentBar; // pBarraAtual
        PercentBar* totalBar;   // pBarraGeral
        QLabel* statusAtual;    // StatusAtual
        QWidget* dialogParent;  // the window
    };

    WindowView(Widgets widgets, Prompter& prompter);
    ~WindowView() override;

    // Stopping: set when the window closes during an operation, cleared before the next.
    void requestStop() { m_stop = true; }
    void resetStop()
    {
        m_stop = false;
        m_heard = false;
    }
    // Called on the worker thread when the operation made a folder (OperationView::folderMade).
    void onFolderMade(std::function<void()> handler) { m_folderMade = std::move(handler); }
    void folderMade(const QString&) override
    {
        if (m_folderMade)
            m_folderMade();
    }
    // The window is going away: waiting questions get their cancelling answer at once.
    void abandonQuestions();
    // Shows every pending update now (GUI thread).
    void flush();

    void appendLine(const QString& line) override;
    void appendToLastLine(const QString& text) override;
    void clearLog() override;
    void setBarCaption(Bar bar, const QString& caption) override;
    void setBarMax(Bar bar, int max) override;
    void setBarPosition(Bar bar, int position) override;
    void stepBar(Bar bar) override;
    void setStatusAtual(const QString& text, StatusColor color) override;
    void warning(const QString& text) override;
    void information(const QString& text) override;
    void errorReport(const QString& text) override;
    std::optional<QString> chooseFolder(const QString& title) override;
    DamagedEntryAnswer askDamagedEntry(const QString& entry, const QString& error) override;
    bool stopRequested() const override;
    // Whether the operation was told to stop (it asked, or a question got its cancelling
    // answer): then it ended its work early. Cleared with resetStop().
    bool stopHeard() const { return m_heard; }

    // How long log lines and bar updates are gathered before they are drawn: five times a
    // second still reads as live, and each drawing lays out the log's visible lines anew.
    static constexpr int coalesceMs = 200;

private:
    struct LogChange
    {
        enum Kind
        {
            Line,
            Append,
            Clear
        } kind;
        QString text;
    };
    struct Pending
    {
        std::vector<LogChange> log;
        std::optional<QString> captions[2];
        std::optional<std::pair<QString, StatusColor>> status;
        ProgressBarModel bars[2]; // the bars' state; the rules are applied here
        bool barsChanged = false;
    };

    bool onGuiThread() const;
    void changed(bool urgent);
    template <class T> T ask(std::function<T()> question, T whenStopped);
    void show(const std::vector<LogChange>& changes);

    Widgets m_widgets;
    Prompter& m_prompter;
    std::atomic<bool> m_stop{false};
    mutable std::atomic<bool> m_heard{false};
    std::atomic<bool> m_abandoned{false};
    std::function<void()> m_folderMade;
    std::atomic<bool> m_urgentPosted{false};
    std::atomic<bool> m_timerPosted{false};
    QTimer m_barTimer;

    mutable std::mutex m_mutex;
    Pending m_pending;
    int m_shownLines = 0; // lines in vStatus (GUI thread only)

    // Questions: the GUI thread answers, the worker waits on m_answered.
    std::mutex m_askMutex;
    std::condition_variable m_answered;
};
