#include "app/Application.h"

#include "app/ExceptionText.h"
#include "app/Prompter.h"
#include "common/OperationError.h"
#include "common/QtTranslations.h"

#include <QMessageBox>

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(app::title);
    // No suffix after the window captions.
    setApplicationDisplayName(QString());
    qttranslations::install();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    QString error;
    try {
        return QApplication::notify(receiver, event);
    } catch (const OperationError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = app::exceptionText(e);
    }
    DialogPrompter().message(activeWindow(), Prompter::Kind::Error, error);
    return false;
}
