/*
 * Checks two C interfaces: turning a clock into a value and back, and creating sample buffers with
 * zero, one or two timing entries. A clock value only names its clock and does not keep it alive,
 * so the lookup works just as long as the clock exists. Sample buffers report how many entries
 * they were given and take their presentation time from the first.
 */
#include "platform/media/ZUVMediaClock.h"
#include "platform/media/ZUVSampleBuffer.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockValue, NamesALiveClockAndNothingElse) {
    ZUVClockRef clock = ZUVManualClockCreate(kZUVMediaTimeZero);
    ZUVValueRef value = ZUVClockCopyAsValue(clock);
    ASSERT_NE(value, nullptr);
    ZUVClockRef found = ZUVClockCopyFromValue(value);
    EXPECT_EQ(found, clock);
    // The lookup returned a reference of its own. Both references must go before the clock ends,
    // since the value holds none.
    ZUVClockRelease(found);
    ZUVClockRelease(clock); // gone: its value names nothing any more
    EXPECT_EQ(ZUVClockCopyFromValue(value), nullptr);
    ZUVValueRelease(value);

    ZUVValueRef host = ZUVClockCopyAsValue(ZUVClockGetHostTimeClock());
    EXPECT_EQ(ZUVClockCopyFromValue(host), ZUVClockGetHostTimeClock());
    ZUVValueRelease(host);

    // A plain number, a dictionary with a negative identifier and one whose identifier is a string
    // are all turned down.
    for (const zuv::Value &other : {zuv::Value(5), zuv::Value(zuv::Value::Dictionary{{"ZUVClockID", zuv::Value(-3)}}),
                                    zuv::Value(zuv::Value::Dictionary{{"ZUVClockID", zuv::Value("1")}})})
        EXPECT_EQ(zuv::media::copyClockFromValue(other), nullptr);
    EXPECT_EQ(ZUVClockCopyAsValue(nullptr), nullptr);
}

TEST(SampleBufferTiming, CountsItsTimingEntries) {
    ZUVBlockBufferRef block = nullptr;
    ASSERT_EQ(ZUVBlockBufferCreateWithMemoryBlock(nullptr, 16, nullptr, nullptr, &block), ZUVBlockBufferSuccess);
    const ZUVSampleTimingInfo entries[2] = {
        {ZUVMediaTimeMake(1, 48000), ZUVMediaTimeMake(7, 1), kZUVMediaTimeInvalid},
        {ZUVMediaTimeMake(1, 48000), ZUVMediaTimeMake(8, 1), kZUVMediaTimeInvalid},
    };
    ZUVSampleBufferRef two = nullptr, none = nullptr, one = nullptr;
    ASSERT_EQ(ZUVSampleBufferCreateWithTimingEntries(block, 1, nullptr, 4, 2, entries, &two), ZUVSampleBufferSuccess);
    EXPECT_EQ(ZUVSampleBufferGetTimingEntryCount(two), 2);
    EXPECT_EQ(ZUVMediaTimeCompare(ZUVSampleBufferGetPresentationTimeStamp(two), ZUVMediaTimeMake(7, 1)), 0);
    // A null entry array is accepted with a count of 0 but refused below with a count of 1.
    ASSERT_EQ(ZUVSampleBufferCreateWithTimingEntries(block, 1, nullptr, 4, 0, nullptr, &none), ZUVSampleBufferSuccess);
    EXPECT_EQ(ZUVSampleBufferGetTimingEntryCount(none), 0);
    EXPECT_EQ(ZUVSampleBufferCreateWithTimingEntries(block, 1, nullptr, 4, 1, nullptr, &one),
              ZUVSampleBufferInvalidArgument);
    // This call takes a single entry, so of the array passed here only the first element counts.
    ASSERT_EQ(ZUVSampleBufferCreate(block, 1, nullptr, 4, entries, &one), ZUVSampleBufferSuccess);
    EXPECT_EQ(ZUVSampleBufferGetTimingEntryCount(one), 1);
    ZUVSampleBufferRelease(one);
    ZUVSampleBufferRelease(none);
    ZUVSampleBufferRelease(two);
    ZUVBlockBufferRelease(block);
}

} // namespace
