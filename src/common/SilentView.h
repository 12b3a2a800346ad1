#pragma once

#include "common/OperationView.h"

// A view that shows nothing and asks nobody: for work the user is not shown as it happens (a
// manifest fetched on the way to the files, a batch entry kept until its turn, a benchmark).
// A damaged entry gets the answer given here; a stop is never asked for. Derive from it to
// keep or pass on what one of them needs.
class SilentView : public OperationView
{
public:
    explicit SilentView(DamagedEntryAnswer onDamagedEntry = DamagedEntryAnswer::Abort)
        : m_onDamagedEntry(onDamagedEntry)
    {
    }
    void appendLine(const QString&) override {}
    void appendToLastLine(const QString&) override {}
    void clearLog() override {}
    void setBarCaption(Bar, const QString&) override {}
    void setBarMax(Bar, int) override {}
    void setBarPosition(Bar, int) override {}
    void stepBar(Bar) override {}
    void setStatusAtual(const QString&, StatusColor) override {}
    void warning(const QString&) override {}
    void information(const QString&) override {}
    void errorReport(const QString&) override {}
    std::optional<QString> chooseFolder(const QString&) override { return std::nullopt; }
    DamagedEntryAnswer askDamagedEntry(const QString&, const QString&) override
    {
        return m_onDamagedEntry;
    }
    bool stopRequested() const override { return false; }

private:
    DamagedEntryAnswer m_onDamagedEntry;
};

// Work fetched on the way for an operation the user does see (a manifest, a content map): it
// shows nothing, but a stop still reaches it and the journal still hears its attempts' causes.
class QuietView : public SilentView
{
public:
    explicit QuietView(OperationView& view) : m_view(view) {}
    bool stopRequested() const override { return m_view.stopRequested(); }
    void detail(const QString& text) override { m_view.detail(text); }

private:
    OperationView& m_view;
};
