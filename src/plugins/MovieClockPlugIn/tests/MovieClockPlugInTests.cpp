// The MovieClockPlugIn bundle loaded by the plug-in engine: a microsecond
// clock on the host's clock, shared by every instance.
#include "plugins/MovieClockPlugIn/MovieClockPlugIn.h"
#include "core/tests/PlugInTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace zuv::test;
using namespace std::chrono;

namespace {

class MovieClock : public BuiltPlugInTest {
  protected:
    void SetUp() override { loadInstance({"MovieClockPlugIn"}, "MovieClockPlugIn"); }
    // Takes the instance as an argument so that a test can compare the readings of two instances.
    // A failed call is reported here, at the shared helper.
    int64_t time(ZUVPlugInEntry *of) {
        SelectorBlock<MovieClockTimeParams> b;
        EXPECT_EQ(callSelector(&engine.engine, of, kMovieClockGetTime, b), ZUVPLUGIN_NOERR);
        return copyOf(b.p.m_time);
    }
};

// The steady clock serves as the outside reference, in the same unit as the plug-in's time.
int64_t steadyMicroseconds() { return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count(); }

} // namespace

TEST_F(MovieClock, DescribesItself) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "MovieClockPlugIn", &plugIn), ZUVPLUGIN_NOERR);
    // The 16 is the size of the globals, two pointers, and the 0 after it says that there are no
    // locals.
    expectIdentity(&engine.engine, plugIn,
                   {"MovieClockPlugIn", nullptr, ZUV_FOURCC('C', 'L', 'C', 'K'), ZUV_FOURCC('Q', 'T', 'C', 'K'), 16, 0,
                    "E474A7C4-4177-4295-ABD5-F768EC912967"},
                   {{kMovieClockGetTime, 8}, {kMovieClockGetScale, 8}});
}

TEST_F(MovieClock, AnswersAScaleOfAMillionInAllSixtyFourBits) {
    SelectorBlock<MovieClockScaleParams> b;
    // All 64 bits start as ones. If only the lower 32 were written, the result would be
    // 0xFFFFFFFF000F4240 instead of 1,000,000.
    b.p.m_scale = -1;
    ASSERT_EQ(call(kMovieClockGetScale, b), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(b.p.m_scale), int64_t(1000000));
}

TEST_F(MovieClock, TimeRunsInMicrosecondsWithTheHostClockForEveryInstance) {
    // a and b enclose the first reading, c and d the second. The true distance between the
    // readings therefore lies between c - b and d - a, however slowly the test runs.
    const int64_t a = steadyMicroseconds();
    const int64_t first = time(instance);
    const int64_t b = steadyMicroseconds();
    std::this_thread::sleep_for(milliseconds(150));
    ZUVPlugInEntry *other = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "MovieClockPlugIn", &other), ZUVPLUGIN_NOERR);
    const int64_t c = steadyMicroseconds();
    const int64_t second = time(other); // another instance reads the same clock
    const int64_t d = steadyMicroseconds();
    // the clock advanced by what passed between the readings (1 ms for rounding)
    EXPECT_GE(second - first, c - b - 1000);
    EXPECT_LE(second - first, d - a + 1000);
    // Going back to the first instance must not go back in time, which a separate time base for
    // each instance could do.
    EXPECT_GE(time(instance), second);
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, other), ZUVPLUGIN_NOERR);
}
