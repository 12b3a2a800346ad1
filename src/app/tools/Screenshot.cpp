// Renders the window as it looks when first started (run it in an empty folder) into the
// PNG file named by its one argument.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "platform/Terminal.h"

#include <QPixmap>
#include <QTextStream>
#include <QTimer>

int main(int argc, char* argv[])
{
    platform::ensureUtf8Locale();
    Application app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "uso: centralvelor-screenshot ARQUIVO.png\n";
        return 64;
    }
    MainWindow window;
    window.show();
    int status = 1;
    QTimer::singleShot(200, &window, [&] {
        if (window.grab().save(arguments[1], "PNG"))
            status = 0;
        window.close();
    });
    app.exec();
    return status;
}
