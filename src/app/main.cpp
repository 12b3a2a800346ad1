#include "app/Application.h"
#include "app/MainWindow.h"
#include "platform/Terminal.h"
#include "platform/WorkerThreads.h"

int main(int argc, char* argv[])
{
    platform::prepareWorkerThreads();
    platform::ensureUtf8Locale();
    Application app(argc, argv);
    MainWindow window; // creates the provider dialog, hidden
    window.show();
    return app.exec();
}
