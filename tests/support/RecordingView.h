#pragma once

#include "common/OperationView.h"
#include "common/ProgressBarModel.h"

#include <QStringList>
#include <deque>

// An OperationView that keeps everything an operation shows, for assertions:
// the StatusLog as the window would show it, the bars' state, and one event per call.
class RecordingView : public OperationView
{
public:
    QStringList log;      // the StatusLog lines
    QStringList events;   // "caption Current: X", "max Total: 5", "warning: ...", ...
    QStringList messages; // "Aviso: ...", "Informação: ...", "Erro: ..."
    QStringList details;  // what the journal would get beside the screen: attempts' causes
    QStringList failures; // and failed items
    ProgressBarModel current;
    ProgressBarModel total;
    QString currentCaption;
    QString totalCaption;
    QString statusAtual;
    StatusColor statusColor = StatusColor::Black;

    // Answers to the questions, in order; when empty: folder cancelled, damaged entry skipped.
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<DamagedEntryAnswer> damagedAnswers;
    bool stop = false;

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
    bool stopRequested() const override { return stop; }
    void detail(const QString& text) override { details << text; }
    void failure(const QString& text) override { failures << text; }

    // Events whose text starts with prefix, e.g. "caption " or "max Total".
    QStringList eventsStartingWith(const QString& prefix) const;

private:
    ProgressBarModel& model(Bar bar) { return bar == Bar::Current ? current : total; }
    static QString name(Bar bar) { return bar == Bar::Current ? "Current" : "Total"; }
};
