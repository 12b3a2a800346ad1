#include "platform/WorkerThreads.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Window tests run with a real QApplication on the offscreen platform.
int main(int argc, char* argv[])
{
    platform::prepareWorkerThreads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home of their own: windows left on the default main folder write their run journals
    // there, never into the real home.
    QTemporaryDir home;
    if (home.isValid()) {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_STATE_HOME", home.path().toLocal8Bit() + "/estado");
        qputenv("LOCALAPPDATA", home.path().toLocal8Bit() + "/estado");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
