// Renders the window into the PNG file named by its first argument: as it looks when first
// started (run it in an empty folder), or, given a button's name such as Botao03, as it
// looks when that button's operation has ended.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/Prompter.h"
#include "platform/Terminal.h"
#include "platform/WorkerThreads.h"

#include <QDir>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>

int main(int argc, char* argv[])
{
    platform::prepareWorkerThreads();
    platform::ensureUtf8Locale();
    Application app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2 && arguments.size() != 3) {
        QTextStream(stderr) << "uso: centralvelor-screenshot ARQUIVO.png [BotaoNN]\n";
        return 64;
    }
    // The window's own settings file, whatever this tool is called.
    MainWindow::Setup setup;
    setup.iniPath = QDir::current().filePath(QStringLiteral("CentralVELOR.ini"));
    MainWindow window(std::move(setup));
    window.show();
    int status = 1;
    const auto grab = [&] {
        if (window.grab().save(arguments[1], "PNG"))
            status = 0;
        window.close();
    };
    const QByteArray slot = (arguments.value(2) + QStringLiteral("Click")).toLatin1();
    if (arguments.size() == 2) {
        QTimer::singleShot(200, &window, grab);
    } else {
        QObject::connect(&window, &MainWindow::operationFinished, &window,
                         [&] { QTimer::singleShot(200, &window, grab); });
        QTimer::singleShot(200, &window, [&] {
            if (!QMetaObject::invokeMethod(&window, slot.constData()))
                window.close();
        });
    }
    app.exec();
    return status;
}
