#pragma once

#include "app/MainWindow.h"
#include "app/Prompter.h"
#include "support/TempDir.h"

#include <QStringList>
#include <deque>
#include <memory>

// What the window asked and showed through its message boxes, shared with the test so it
// outlives the window.
struct PromptLog
{
    QStringList messages; // "Aviso: ...", "Informação: ...", "Erro: ..."
    QStringList questions;
    std::deque<std::optional<QString>> folderAnswers; // empty: cancelled
};

// Answers the window's dialogs without showing any.
class ScriptedPrompter : public Prompter
{
public:
    explicit ScriptedPrompter(std::shared_ptr<PromptLog> log) : m_log(std::move(log)) {}

    void message(QWidget*, Kind kind, const QString& text) override;
    std::optional<QString> chooseFolder(QWidget*, const QString& title,
                                        const QString& start) override;
    OperationView::DamagedEntryAnswer askDamagedEntry(QWidget*, const QString& entry,
                                                      const QString& error) override;

private:
    std::shared_ptr<PromptLog> m_log;
};

// A real window in a sandbox folder, its settings file inside it.
struct WindowHarness
{
    TempDir dir;
    std::shared_ptr<PromptLog> prompts = std::make_shared<PromptLog>();
    std::unique_ptr<MainWindow> window;

    QString iniPath() const { return dir.file("CentralVELOR.ini"); }
    // Creates and shows the window; operations left empty do nothing.
    MainWindow& open(WindowOperations operations = {},
                     std::function<std::optional<QString>()> chooseProvider = {});
    MainWindow& open(const QString& iniPath, WindowOperations operations = {});

    template <class T> T* find(const QString& name) const { return window->findChild<T*>(name); }
    // Waits for the running operation to end; false on a time-out.
    bool waitIdle(int timeoutMs = 10000) const;
    QStringList logLines() const;
    QStringList iniLines() const;
};
