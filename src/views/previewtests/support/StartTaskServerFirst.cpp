// For test programs that show the local preview's movies: these play in the
// clip controllers' decoder children, which the task server starts. The
// server is forked before any thread exists, so it starts before main (after
// the libraries are loaded) and the program keeps its usual test main. The
// decoders are found in the main bundle: beside the test program.
//
// A program built with ZUV_TASK_SERVER_WITH_METADATA_PIPES also makes the
// pipes of the movie metadata child (lengths, poster frames) before the fork,
// so that the metadata child, started later, inherits them.
#include "core/cs/ZUVCSTask.h"
#include "core/cs/ZUVCoreServices.h"
#ifdef ZUV_TASK_SERVER_WITH_METADATA_PIPES
#include "model/ZUVMovieMetadataServer.h"
#endif

#include <cstdio>

namespace {
__attribute__((constructor)) void startTaskServerFirst() {
    zuvCS_initXPL();
#ifdef ZUV_TASK_SERVER_WITH_METADATA_PIPES
    ZUVMovieMetadataServer::startTaskServer();
#else
    if (const ZUVErr err = zuvCSTaskServer_init())
        fprintf(stderr, "zuvCSTaskServer_init failed: %08x\n", err);
#endif
}
} // namespace
