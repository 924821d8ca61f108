// For test programs that show the local preview's movies: these play in the
// clip controllers' decoder children, which the task server starts. The
// server is forked before any thread exists, so it starts before main (after
// the libraries are loaded) and the program keeps its usual test main. The
// decoders are found in the main bundle: beside the test program.
#include "ZUVCSTask.h"
#include "ZUVCoreServices.h"

#include <cstdio>

namespace {
__attribute__((constructor)) void startTaskServerFirst() {
    zuvCS_initXPL();
    if (const ZUVErr err = zuvCSTaskServer_init())
        fprintf(stderr, "zuvCSTaskServer_init failed: %08x\n", err);
}
} // namespace
