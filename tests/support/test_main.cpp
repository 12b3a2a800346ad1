#include "platform/WorkerThreads.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    platform::prepareWorkerThreads();
    // The user's own folders of the program (the journal of a run without a main folder),
    // for this run and the programs it starts, never the real ones.
    QTemporaryDir state;
    if (state.isValid()) {
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
        qputenv("LOCALAPPDATA", QFile::encodeName(state.path()));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
