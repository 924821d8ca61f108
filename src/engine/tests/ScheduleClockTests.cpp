// The schedule's time base over clocks the test moves: the wall clock's steps
// (either way, small and large, and a change of the local zone's offset) are
// followed as a whole, a slew within a frame by slips, and neither counts as
// the engine's own drift, which is measured on the monotonic clock.
#include "engine/ZUVScheduleClock.h"
#include "engine/ZUVMasterClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kFramesPerSecond = 25;
constexpr double kFrame = 1 / kFramesPerSecond;
constexpr double kAtOnceSeconds = 60;

// A monotonic clock and a wall clock that the test sets; the wall runs at its
// own rate against the monotonic one.
struct TestClocks {
    double monotonic = 1000;
    double wallAtStart = 700000000, rate = 1, wallStep = 0, zoneOffset = 3600;
    ZUVScheduleClock::Clocks clocks() {
        return {[this] { return monotonic; },
                [this] {
                    return ZUVScheduleClock::WallTime{wallAtStart + (monotonic - 1000) * rate + wallStep, zoneOffset};
                }};
    }
};

// The output stage's frames: a reading after each slot; the render line's
// frames go out one per slot, moved by what the schedule clock asks for.
struct Output {
    TestClocks time;
    ZUVScheduleClock schedule{time.clocks(), kAtOnceSeconds};
    int64_t position = 0;
    Output() { schedule.start(kFramesPerSecond); }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            time.monotonic += kFrame;
            ++position;
            schedule.observe();
        }
    }
    // Decode stage and output stage at once: the render line takes the step.
    void takeStep() {
        const ZUVScheduleClock::Step step = schedule.pendingStep();
        schedule.stepTaken(step.frames);
        position += step.frames;
        schedule.movedOnAir(step.frames, 0);
    }
};

struct StepCase {
    const char *name;
    double wallStep, zoneChange;
    int64_t frames;
    bool atOnce;
};

class ScheduleClockStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(ScheduleClockStep, IsFollowedAsAWholeAndIsNotTheEnginesDrift) {
    const StepCase &c = GetParam();
    Output output;
    output.frames(50);
    EXPECT_EQ(output.schedule.pendingStep().frames, 0);
    output.time.wallStep += c.wallStep;
    output.time.zoneOffset += c.zoneChange;
    output.frames(10);

    const ZUVScheduleClock::Step step = output.schedule.pendingStep();
    EXPECT_EQ(step.frames, c.frames);
    EXPECT_EQ(step.atOnce, c.atOnce);
    // The output has not fallen behind: a step of the wall clock is not drift, and no slip is asked for.
    EXPECT_EQ(output.schedule.driftFrames(output.position), 0);
    EXPECT_EQ(output.schedule.takeSlip(), 0);

    // Taken by the render line and on air, nothing is left to follow and the drift is still none.
    output.takeStep();
    output.frames(25);
    EXPECT_EQ(output.schedule.pendingStep().frames, 0);
    EXPECT_EQ(output.schedule.driftFrames(output.position), 0);
    EXPECT_EQ(output.schedule.takeSlip(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    WallClock, ScheduleClockStep,
    ::testing::Values(StepCase{"Forward8s", 8, 0, 200, false}, StepCase{"Back8s", -8, 0, -200, false},
                      StepCase{"ForwardAnHour", 3600, 0, 90000, true},
                      StepCase{"JustUnderTheSetting", 59.96, 0, 1499, false},
                      StepCase{"AtTheSetting", 60, 0, 1500, true},
                      // Daylight saving time: the wall clock goes on, the local zone's offset moves.
                      StepCase{"ClocksGoForward", 0, 3600, 90000, true},
                      StepCase{"ClocksGoBack", 0, -3600, -90000, true}),
    [](const ::testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });

TEST(ScheduleClock, TwoStepsBeforeACutAddUp) {
    Output output;
    output.frames(5);
    output.time.wallStep = 8;
    output.frames(5);
    output.time.wallStep = 5;
    output.frames(5);
    EXPECT_EQ(output.schedule.pendingStep().frames, 125);
}

// An NTP slew of 500 ppm for 200 s: the schedule stays within a frame of the
// wall clock all along by skipping single frames, and nothing is a step.
TEST(ScheduleClock, FollowsASlewWithinAFrame) {
    Output output;
    output.time.rate = 1.0005;
    int slips = 0;
    for (int frame = 0; frame < 200 * 25; ++frame) {
        output.frames(1);
        const int32_t slip = output.schedule.takeSlip();
        ASSERT_GE(slip, 0);
        slips += slip;
        output.position += slip;
        output.schedule.movedOnAir(0, slip);
        const double wallAhead = (output.time.rate - 1) * (output.time.monotonic - 1000) * kFramesPerSecond;
        ASSERT_LT(std::fabs(wallAhead - slips), 1.0) << "at frame " << frame;
        ASSERT_EQ(output.schedule.pendingStep().frames, 0);
        ASSERT_EQ(output.schedule.driftFrames(output.position), 0);
    }
    EXPECT_EQ(slips, 2); // 0.1 s = 2.5 frames
    // A slew back is followed by repeats.
    output.time.rate = 0.999;
    int repeats = 0;
    for (int frame = 0; frame < 100 * 25; ++frame) {
        output.frames(1);
        const int32_t slip = output.schedule.takeSlip();
        repeats += slip < 0;
        output.position += slip;
        output.schedule.movedOnAir(0, slip);
    }
    EXPECT_GT(repeats, 0);
}

// The drift rule's measure: an output line that falls behind the monotonic
// clock (slots passed with no frame) is drift, whatever the wall clock did.
TEST(ScheduleClock, AnOutputThatFallsBehindIsDrift) {
    Output output;
    output.frames(25);
    output.time.wallStep = -8;
    output.time.monotonic += 2.0; // two seconds of slots with no frame out
    output.frames(1);
    EXPECT_EQ(output.schedule.driftFrames(output.position), -50);
}

// The master clock's render line moves by a step either way across midnight.
TEST(ScheduleClock, TheRenderLineMovesAcrossMidnight) {
    ZUVProjectTimecode::fps25();
    ZUVProjectTimecode time = ZUVProjectTimecode::withString("31.12.2024 23:59:58:00");
    const ZUVProjectTimecode start = time;
    ZUVMasterClock::addSignedFrames(time, 90000);
    EXPECT_EQ(time.ticks(), ZUVProjectTimecode::withString("1.1.2025 00:59:58:00").ticks());
    ZUVMasterClock::addSignedFrames(time, -90000);
    EXPECT_EQ(time.ticks(), start.ticks());
}

} // namespace
