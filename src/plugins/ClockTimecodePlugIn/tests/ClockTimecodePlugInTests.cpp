// The ClockTimecodePlugIn bundle loaded by the plug-in engine: today's date
// and the time of day at the core's current frame rate.
#include "plugins/ClockTimecodePlugIn/ClockTimecodePlugIn.h"
#include "core/tests/PlugInTestSupport.h"

#include <gtest/gtest.h>

using namespace zuv::test;

namespace {

// Checks a clock reading by taking it between two readings made directly through the core, since
// the exact time cannot be known in advance. current() asks the loaded plug-in, and dateOf and
// framesSinceMidnight split the value into the parts that are compared. The frame rate is set in
// the core and not on the instance, so it outlives a test; TearDown puts index 2 back for whatever
// runs next.
class ClockTimecode : public BuiltPlugInTest {
  protected:
    void SetUp() override { loadInstance({"ClockTimecodePlugIn"}, "ClockTimecodePlugIn"); }
    void TearDown() override {
        BuiltPlugInTest::TearDown();
        zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(2));
    }
    ZUVCSTimecodeValue current() {
        SelectorBlock<ClockTimecodeGetCurrentParams> b;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so only
        // work in void functions.
        EXPECT_EQ(call(kClockTimecodeGetCurrent, b), ZUVPLUGIN_NOERR);
        return copyOf(b.p.m_timecode);
    }
};

// The cast keeps the low 32 bits of the 8-byte value and drops the rest. At 25 frames per second,
// one o'clock in the morning is 3600 * 25 = 90000.
uint32_t framesSinceMidnight(ZUVCSTimecodeValue value) { return uint32_t(value); }

std::array<uint32_t, 3> dateOf(ZUVCSTimecodeValue value) {
    std::array<uint32_t, 3> date{};
    zuvCSTimecode_getDay(&value, &date[0]);
    zuvCSTimecode_getMonth(&value, &date[1]);
    zuvCSTimecode_getYear(&value, &date[2]);
    return date;
}

} // namespace

TEST_F(ClockTimecode, DescribesItself) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "ClockTimecodePlugIn", &plugIn), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, plugIn,
                   {"ClockTimecodePlugIn", nullptr, ZUV_FOURCC('T', 'I', 'M', 'E'), ZUV_FOURCC('C', 'M', 'T', 'C'), 0,
                    0, "E7A04B3F-1AC4-4273-9C68-3C4D93711696"},
                   {{kClockTimecodeGetCurrent, 8}});
}

TEST_F(ClockTimecode, AnswersTodaysDateAndTheTimeOfDayInFramesOfTheCurrentRate) {
    struct Reading {
        uint32_t fps;
        ZUVCSTimecodeValue before, value, after;
    };
    std::vector<Reading> readings;
    // Pairs of the core's rate index and the frames per second expected from it.
    for (auto [index, fps] : {std::pair{2, 25u}, std::pair{4, 30u}}) {
        ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(index)), ZUVPLUGIN_NOERR);
        Reading r{fps, 0, 0, 0};
        ASSERT_EQ(zuvCSTimecode_initWithNow(&r.before), ZUVPLUGIN_NOERR);
        r.value = current();
        ASSERT_EQ(zuvCSTimecode_initWithNow(&r.after), ZUVPLUGIN_NOERR);
        EXPECT_EQ(zuvCSTimecode_checkValidTimecode(&r.value), ZUVPLUGIN_NOERR);
        // The day may change between the calls, so the date may match either neighbour. The frame
        // count restarts at midnight, which is why it is bracketed only when both neighbours share
        // a date.
        EXPECT_TRUE(dateOf(r.value) == dateOf(r.before) || dateOf(r.value) == dateOf(r.after)) << "today";
        if (dateOf(r.before) == dateOf(r.after)) { // not across midnight
            EXPECT_GE(framesSinceMidnight(r.value), framesSinceMidnight(r.before));
            EXPECT_LE(framesSinceMidnight(r.value), framesSinceMidnight(r.after));
        }
        uint32_t frames = 0;
        ASSERT_EQ(zuvCSTimecode_getFrames(&r.value, &frames), ZUVPLUGIN_NOERR);
        EXPECT_LT(frames, fps);
        readings.push_back(r);
    }
    // the same moment of the day, counted in frames of each rate
    const double at25 = framesSinceMidnight(readings[0].value) / 25.0;
    // Dividing by the rate gives seconds: ten o'clock is 900000 frames at 25 and 1080000 at 30,
    // both 36000 seconds. The one-second tolerance covers the time between the two readings.
    const double at30 = framesSinceMidnight(readings[1].value) / 30.0;
    EXPECT_NEAR(at25, at30, 1.0);
    EXPECT_NE(framesSinceMidnight(readings[0].value), framesSinceMidnight(readings[1].value));
}
