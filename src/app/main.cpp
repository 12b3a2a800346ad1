#include "app/Application.h"
#include "app/MainWindow.h"
#include "platform/StopSignals.h"
#include "platform/Terminal.h"
#include "platform/WorkerThreads.h"

int main(int argc, char* argv[])
{
    platform::prepareWorkerThreads();
    platform::ensureUtf8Locale();
    Application app(argc, argv);
    MainWindow window; // creates the provider dialog, hidden
    // A logout, a shutdown or kill closes the window as its close button does.
    platform::closeOnStopRequests(
        &window, [&window] { window.close(); }, [&window] { return !window.isVisible(); });
    window.show();
    return app.exec();
}
