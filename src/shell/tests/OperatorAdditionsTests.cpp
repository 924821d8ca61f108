#include "ZUVOperatorAdditions.h"

#include <gtest/gtest.h>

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
