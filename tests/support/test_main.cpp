#include "platform/WorkerThreads.h"

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    platform::prepareWorkerThreads();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
