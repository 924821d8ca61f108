#include "shell/ZUVOperatorAdditions.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

// A timer in all modes keeps firing while a menu is tracked and while a modal panel runs.
TEST(OperatorAdditions, ATimerInAllModesFiresInTheTrackingAndModalModes) {
    std::thread([] {
        const std::shared_ptr<zuv::RunLoop> loop = zuv::RunLoop::current();
        int fired = 0;
        auto timer = zuv::RunLoopTimer::create(ZUVAbsoluteTimeGetCurrent(), 0.001,
                                               [&](zuv::RunLoopTimer &) { ++fired; });
        loop->addTimer(timer, zuv::RunLoop::DefaultMode);
        loop->run(zuv::RunLoop::EventTrackingMode, 0.05, true);
        EXPECT_EQ(fired, 0); // the default mode alone does not reach a tracked menu
        zuv::addTimerToAllModesInCurrentRunLoop(timer);
        for (const std::string &mode :
             {zuv::RunLoop::EventTrackingMode, zuv::RunLoop::ModalPanelMode, zuv::RunLoop::DefaultMode}) {
            const int before = fired;
            loop->run(mode, 1.0, true);
            EXPECT_GT(fired, before) << mode;
        }
    }).join();
}

// A program is found by name under the applications root first, then on PATH,
// and gets exactly the arguments given; a name with a folder part is refused.
// (The second stand-in's name is none of the suite's programs, which the
// folder of the test program, searched before PATH, holds.)
TEST(OperatorAdditions, AProgramStartsByNameUnderTheApplicationsRootFirstThenOnPath) {
    zuv::test::TempFolder root, path;
    const std::string record = root.file("started");
    const auto standIn = [&](const zuv::test::TempFolder &folder, const std::string &name, const std::string &tag) {
        ASSERT_TRUE(zuv::test::writeFile(folder.file(name), "#!/bin/sh\necho \"" + tag + ":$#:$*\" >> '" + record +
                                                                "'\n"));
        chmod(folder.file(name).c_str(), 0755);
    };
    standIn(root, "Cendro", "root");
    standIn(path, "Cendro", "path");
    standIn(path, "OperatorStandIn", "path");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (path.path() + ":" + oldPath).c_str(), 1);
    setenv("ZUV_APPLICATIONS_ROOT", root.path().c_str(), 1);
    EXPECT_GT(zuv::startApplicationWithName("Cendro", {}), 0);
    EXPECT_GT(zuv::startApplicationWithName("OperatorStandIn", {"autoconnect"}), 0);
    std::string error;
    EXPECT_EQ(zuv::startApplicationWithName("../Cendro", {}, &error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(zuv::startApplicationWithName("NoSuchProgram", {}, &error), -1);
    unsetenv("ZUV_APPLICATIONS_ROOT");
    setenv("PATH", oldPath.c_str(), 1);
    std::string started;
    for (int i = 0; i < 200 && std::count(started.begin(), started.end(), '\n') < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25)); // polling the detached programs' record
        started = zuv::test::readFile(record);
    }
    EXPECT_NE(started.find("root:0:\n"), std::string::npos) << started;
    EXPECT_NE(started.find("path:1:autoconnect\n"), std::string::npos) << started;
    EXPECT_EQ(started.size(), std::string("root:0:\npath:1:autoconnect\n").size()) << started;
}
