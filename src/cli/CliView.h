#pragma once

#include "common/OperationView.h"
#include "common/ProgressBarModel.h"

#include <QStringList>
#include <QTextStream>
#include <atomic>
#include <functional>

// The headless front end's view: keeps the StatusLog to print it when the operation ends,
// writes each message box as one line on stderr, and answers the questions itself.
class CliView : public OperationView
{
public:
    // stop: whether a stop signal has arrived (nothing: never).
    CliView(QTextStream& err, bool showProgress, std::function<bool()> stop = {});

    const QStringList& log() const { return m_log; }
    // Lines for stderr once the log is printed (an operation's own summary).
    void addClosingLine(const QString& line) { m_closingLines << line; }
    const QStringList& closingLines() const { return m_closingLines; }
    // The folder banco-offline was given; nothing means the dialog was cancelled.
    void setFolderAnswer(std::optional<QString> folder) { m_folder = std::move(folder); }
    // A scheduled run: how long an update waits for open programs (OperationView::programWait).
    void setProgramWait(std::chrono::seconds wait) { m_programWait = wait; }
    std::optional<std::chrono::seconds> programWait() const override { return m_programWait; }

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
    // Stops the operation at its next safe point, as a stop signal does.
    void requestStop() { m_stopAsked = true; }
    // Called when the operation made a folder (see OperationView::folderMade).
    void onFolderMade(std::function<void()> handler) { m_folderMade = std::move(handler); }
    void folderMade(const QString&) override
    {
        if (m_folderMade)
            m_folderMade();
    }
    // Whether the operation was told to stop: then it ended its work early. A stop that
    // came when nothing was left to stop at (the commit's end, say) was never heard.
    bool stopHeard() const { return m_heard; }

private:
    void message(const QString& kind, const QString& text);
    void showProgress();
    ProgressBarModel& model(Bar bar) { return bar == Bar::Current ? m_current : m_total; }

    QTextStream& m_err;
    bool m_showProgress;
    QStringList m_log;
    QStringList m_closingLines;
    ProgressBarModel m_current;
    ProgressBarModel m_total;
    QString m_currentCaption;
    QString m_totalCaption;
    std::optional<QString> m_folder;
    std::optional<std::chrono::seconds> m_programWait;
    std::function<bool()> m_stop;
    std::atomic<bool> m_stopAsked{false};
    std::function<void()> m_folderMade;
    mutable std::atomic<bool> m_heard{false};
};
