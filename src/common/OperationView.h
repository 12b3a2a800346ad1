#pragma once

#include <QString>
#include <chrono>
#include <optional>

// Everything an operation may do to the screen. The window implements it (queued to the
// GUI thread), the CLI implements it, tests record it. Operations never touch a widget.
class OperationView
{
public:
    enum class Bar
    {
        Current, // lBarraAtual / pBarraAtual
        Total    // lBarraGeral / pBarraGeral
    };
    enum class StatusColor
    {
        Black,
        Green
    };
    enum class DamagedEntryAnswer
    {
        Retry,
        Skip,
        Abort
    };

    virtual ~OperationView() = default;

    // StatusLog (vStatus)
    virtual void appendLine(const QString& line) = 0;
    virtual void appendToLastLine(const QString& text) = 0;
    virtual void clearLog() = 0;

    // The two percent bars and their captions; the rules of ProgressBarModel apply.
    virtual void setBarCaption(Bar bar, const QString& caption) = 0;
    virtual void setBarMax(Bar bar, int max) = 0;
    virtual void setBarPosition(Bar bar, int position) = 0;
    virtual void stepBar(Bar bar) = 0; // Position := Position + 1

    // StatusAtual, the bold phase label above the current bar.
    virtual void setStatusAtual(const QString& text, StatusColor color) = 0;

    // Message boxes with one OK button; they return when the user has answered.
    virtual void warning(const QString& text) = 0;
    virtual void information(const QString& text) = 0;
    virtual void errorReport(const QString& text) = 0; // the default error report

    // Questions asked on behalf of an operation.
    virtual std::optional<QString> chooseFolder(const QString& title) = 0;
    virtual DamagedEntryAnswer askDamagedEntry(const QString& entry, const QString& error) = 0;

    // True once the window is closing: stop at the next safe point.
    virtual bool stopRequested() const = 0;

    // A run nobody watches (a scheduled one): how long an update waits for the programs that
    // use the files it replaces to be closed, before it leaves the application as it is.
    // Nothing: someone is there, and the update goes on as the system lets it.
    virtual std::optional<std::chrono::seconds> programWait() const { return std::nullopt; }

    // For the run journal only (the screen never shows them): the causes the StatusLog leaves
    // out. detail() is why one attempt went wrong (a server's reply to one try of a download);
    // the item may still succeed, or fails later on a line of its own.
    virtual void detail(const QString& text) { (void)text; }
    // An item the operation could not complete, and why: a file not fetched after its
    // attempts, a failing batch, an entry left out or refused, a file or folder that could not
    // be made, moved or deleted. The journal counts these as the run's failures.
    virtual void failure(const QString& text) { (void)text; }

    // The operation made a folder (with its parents): the front end takes its operation lock
    // in a main folder the operation itself made, before anything is written there.
    virtual void folderMade(const QString& folder) { (void)folder; }
};
