// The controllers start their decoder children through the task server,
// which must be forked before any thread starts: main starts it first. The
// children are found in the main bundle's resources: a bundle made here holds
// the built decoders, with the scripted test decoder as ZUVMovieDecoder.
#include "core/cs/ZUVCSTask.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char **argv) {
    zuvCS_initXPL();
    if (const ZUVErr err = zuvCSTaskServer_init()) {
        fprintf(stderr, "zuvCSTaskServer_init failed: %08x\n", err);
        return 1;
    }
    namespace fs = std::filesystem;
    const fs::path built = fs::read_symlink("/proc/self/exe").parent_path();
    zuv::test::TempFolder folder;
    const fs::path resources = fs::path(folder.path()) / "Tests.bundle/Contents/Resources";
    fs::create_directories(resources);
    fs::create_symlink(built / "ZUVBeamDecoder", resources / "ZUVBeamDecoder");
    fs::create_symlink(built / "ZUVAVFoundationDecoder", resources / "ZUVAVFoundationDecoder");
    fs::create_symlink(built / "ZUVScriptedTestDecoder", resources / "ZUVMovieDecoder");
    setenv("ZUV_MAIN_BUNDLE", (fs::path(folder.path()) / "Tests.bundle").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
