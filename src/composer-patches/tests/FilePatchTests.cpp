// The path watcher and the file and folder patches on real files in a
// temporary folder, with the main run loop served between frames.
#include "RunLoop.h"
#include "ZUVPatchRig.h"
#include "ZUVPathWatcherPlugIn.h"
#include "ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace zuv;
using namespace zuv::test;

// ---- path watcher ------------------------------------------------------------------------------

// A path watcher rendered frame by frame, the main loop served in between.
struct Watcher {
    PatchRig rig;
    double time = 0;
    explicit Watcher(const std::string &path, const std::optional<std::string> &composition = std::nullopt)
        : rig("ZUVPathWatcherPlugIn", {}, D{{"inputPath", Value(path)}}) {
        if (composition) rig.renderer->setUserInfoValue(Value(*composition), kCompositionUserInfoFileKey);
        EXPECT_EQ(frame(), false); // the first frame starts watching
    }
    bool frame() { return rig.at(time += 0.04, "outputUpdateSignal").toBool(); }
    // The signal over the frames while the main loop runs for a while:
    // "1" for true, "0" for false, only where it changes.
    std::string signals(double seconds = 0.5) {
        std::string seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        char last = '0';
        while (std::chrono::steady_clock::now() < end) {
            RunLoop::main()->run(RunLoop::DefaultMode, 0.01);
            const char now = frame() ? '1' : '0';
            if (now != last) seen += now;
            last = now;
        }
        return seen;
    }
};

void append(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::app) << text;
}

TEST(ZUVPathWatcher, WritesDeletesAndSavesByRenamingPulseOnce) {
    TempFolder folder;
    const std::string file = folder.file("trigger.txt");
    ASSERT_TRUE(writeFile(file, "1"));
    Watcher w(file);
    EXPECT_EQ(w.signals(0.1), "");
    append(file, "2");
    EXPECT_EQ(w.signals(), "10");

    // Deleting pulses; the file coming back pulses again.
    ASSERT_EQ(unlink(file.c_str()), 0);
    EXPECT_EQ(w.signals(), "10");
    ASSERT_TRUE(writeFile(file, "again"));
    EXPECT_EQ(w.signals(), "10");
    append(file, "3");
    EXPECT_EQ(w.signals(), "10");

    // Saved by writing a new file and renaming it over the old one.
    ASSERT_TRUE(writeFile(file + ".new", "saved"));
    std::filesystem::rename(file + ".new", file);
    EXPECT_EQ(w.signals(), "10");
    append(file, "4");
    EXPECT_EQ(w.signals(), "10");

    // Permissions only: nothing.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(w.signals(), "");
}

TEST(ZUVPathWatcher, AFolderPulsesForItsEntriesOnly) {
    TempFolder folder;
    ASSERT_TRUE(writeFile(folder.file("watched/file.txt"), "1"));
    ASSERT_TRUE(writeFile(folder.file("watched/sub/inner.txt"), "1"));
    Watcher w(folder.file("watched"));
    append(folder.file("watched/file.txt"), "2");
    EXPECT_EQ(w.signals(), "");
    ASSERT_TRUE(writeFile(folder.file("watched/sub/new.txt"), ""));
    EXPECT_EQ(w.signals(), "");
    ASSERT_TRUE(writeFile(folder.file("watched/added.txt"), ""));
    EXPECT_EQ(w.signals(), "10");
    std::filesystem::rename(folder.file("watched/added.txt"), folder.file("watched/renamed.txt"));
    EXPECT_EQ(w.signals(), "10");
}

TEST(ZUVPathWatcher, AMissingPathIsWaitedForAndRelativePathsFollowTheComposition) {
    TempFolder folder;
    Watcher w("data/trigger.txt", folder.file("main.qtz"));
    EXPECT_EQ(w.rig.plugIn<ZUVPathWatcherPlugIn>().watchedPath(), folder.file("data/trigger.txt"));
    EXPECT_EQ(w.signals(0.3), "");
    ASSERT_TRUE(writeFile(folder.file("data/trigger.txt"), "go"));
    EXPECT_EQ(w.signals(), "10");
    append(folder.file("data/trigger.txt"), "more");
    EXPECT_EQ(w.signals(), "10");

    Watcher none("data/trigger.txt"); // no composition file: nothing to watch
    EXPECT_EQ(none.rig.plugIn<ZUVPathWatcherPlugIn>().watchedPath(), std::nullopt);
}

// Patches made and dropped on another thread while their retries and
// notifications run on the main thread.
TEST(ZUVPathWatcher, PatchesGoWhileRetriesAndNotificationsRun) {
    TempFolder folder;
    const std::string file = folder.file("busy.txt");
    ASSERT_TRUE(writeFile(file, "1"));
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        for (int i = 0; i < 40; ++i) {
            Watcher present(file);
            Watcher missing(folder.file("missing.txt"));
            append(file, "x");
            for (int f = 0; f < 3; ++f) {
                present.frame();
                missing.frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(i % 5 == 0 ? 210 : 2));
            }
        }
        done = true;
    });
    while (!done) RunLoop::main()->run(RunLoop::DefaultMode, 0.005);
    renderer.join();
    RunLoop::main()->run(RunLoop::DefaultMode, 0.3);
}

} // namespace
