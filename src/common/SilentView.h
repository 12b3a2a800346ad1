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
