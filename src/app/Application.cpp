#include "app/Application.h"

#include "app/Prompter.h"
#include "common/OperationError.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(app::title);
    // No suffix after the window captions.
    setApplicationDisplayName(QString());
    // Qt's own texts (standard buttons, the folder dialog) in Portuguese where Qt's
    // translations are installed (beside the program on Windows).
    auto* translator = new QTranslator(this);
    if (translator->load(QStringLiteral("qtbase_pt_BR"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    QString error;
    try {
        return QApplication::notify(receiver, event);
    } catch (const OperationError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    DialogPrompter().message(activeWindow(), Prompter::Kind::Error, error);
    return false;
}
