/*
 * Opens a real MainWindow for GUI tests, answers its dialogs from a script, and reads back what it
 * logged and saved. Both open overloads give the window a ScriptedPrompter that shares the
 * harness's PromptLog, so a test queues folder answers before the action that asks and reads
 * messages and questions afterwards. The window pointer is null until open has run, and waitIdle
 * and logLines dereference it.
 */
#include "WindowHarness.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

void ScriptedPrompter::message(QWidget*, Kind kind, const QString& text)
{
    const char* prefix = kind == Kind::Warning       ? "Aviso: "
                         : kind == Kind::Information ? "Informação: "
                                                     : "Erro: ";
    m_log->messages << QString::fromUtf8(prefix) + text;
}

std::optional<QString> ScriptedPrompter::chooseFolder(QWidget*, const QString& title,
                                                      const QString&)
{
    m_log->questions << "pasta: " + title;
    // Answers are used up in order. An empty queue and a queued nullopt both come back as a
    // cancelled choice.
    if (m_log->folderAnswers.empty())
        return std::nullopt;
    auto answer = m_log->folderAnswers.front();
    m_log->folderAnswers.pop_front();
    return answer;
}

OperationView::DamagedEntryAnswer ScriptedPrompter::askDamagedEntry(QWidget*, const QString& entry,
                                                                    const QString&)
{
    m_log->questions << "danificado: " + entry;
    return OperationView::DamagedEntryAnswer::Retry;
}

MainWindow& WindowHarness::open(WindowOperations operations,
                                std::function<std::optional<QString>()> chooseProvider)
{
    MainWindow::Setup setup;
    setup.iniPath = iniPath();
    setup.prompter = std::make_unique<ScriptedPrompter>(prompts);
    setup.operations = std::move(operations);
    // Without a chooser from the test the window gets one that returns nullopt, so this member is
    // never an empty std::function here.
    setup.chooseProvider =
        chooseProvider ? std::move(chooseProvider) : [] { return std::optional<QString>(); };
    window = std::make_unique<MainWindow>(std::move(setup));
    window->show();
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
    return *window;
}

MainWindow& WindowHarness::open(const QString& path, WindowOperations operations)
{
    MainWindow::Setup setup;
    setup.iniPath = path;
    setup.prompter = std::make_unique<ScriptedPrompter>(prompts);
    setup.operations = std::move(operations);
    window = std::make_unique<MainWindow>(std::move(setup));
    window->show();
    QApplication::processEvents();
    return *window;
}

bool WindowHarness::waitIdle(int timeoutMs) const
{
    return QTest::qWaitFor([this] { return !window->busy(); }, timeoutMs);
}

QStringList WindowHarness::logLines() const
{
    return find<QPlainTextEdit>("vStatus")->toPlainText().split('\n');
}

// Reads the harness's own iniPath(), even when the window was opened on another path. A file that
// cannot be opened gives an empty list.
QStringList WindowHarness::iniLines() const
{
    QFile file(iniPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    for (QString& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    // The final line break would otherwise count as an extra line: "a\r\nb\r\n" gives a and b, not
    // a third, empty entry.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
