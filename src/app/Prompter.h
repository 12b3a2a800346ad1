#pragma once

#include "common/OperationView.h"

#include <QString>
#include <optional>

class QWidget;

// The window's modal questions and message boxes. The window shows real dialogs; tests
// answer through a substitute, so no test ever waits on a blocking dialog.
class Prompter
{
public:
    enum class Kind
    {
        Warning,
        Information,
        Error // the default error report
    };

    virtual ~Prompter() = default;

    // A message box with one OK button, titled with the application title.
    virtual void message(QWidget* parent, Kind kind, const QString& text) = 0;
    // The platform's folder selection dialog; nothing when cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& title,
                                                const QString& start) = 0;
    virtual OperationView::DamagedEntryAnswer askDamagedEntry(QWidget* parent, const QString& entry,
                                                              const QString& error) = 0;
};

// The real dialogs.
class DialogPrompter : public Prompter
{
public:
    void message(QWidget* parent, Kind kind, const QString& text) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& title,
                                        const QString& start) override;
    OperationView::DamagedEntryAnswer askDamagedEntry(QWidget* parent, const QString& entry,
                                                      const QString& error) override;
};

namespace app {

// The application title: task-bar entry and caption of the message boxes.
inline const QString title = QStringLiteral("Central de Downloads e Atualizações");

// Message texts use "\r" as line breaks, as the Windows boxes do.
QString messageText(const QString& text);

} // namespace app
