#include "app/MainWindow.h"
#include "platform/Terminal.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    platform::ensureUtf8Locale();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(QStringLiteral("Central de Downloads e Atualizações"));
    MainWindow window;
    window.show();
    return app.exec();
}
