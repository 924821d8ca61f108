// The decoder tests start their children through the task server, which must
// be forked before any thread starts: main starts it before GoogleTest.
#include "core/cs/ZUVCSTask.h"
#include "core/cs/ZUVCoreServices.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv) {
    zuvCS_initXPL();
    const ZUVErr err = zuvCSTaskServer_init();
    if (err) {
        fprintf(stderr, "zuvCSTaskServer_init failed: %08x\n", err);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
