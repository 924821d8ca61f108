/*
 * Checks rational media times, each a value over a timescale with flags and an epoch, for their
 * order, their arithmetic and their behaviour at the limits of 64 bits. Infinite, indefinite and
 * invalid times are told apart by their flags, so those results are compared by flags alone.
 */
#include "platform/media/ZUVMediaTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

ZUVMediaTime make(int64_t value, int32_t timescale) {
    return ZUVMediaTimeMake(value, timescale);
}

TEST(MediaTime, TotalOrder) {
    // Listed in ascending order, so comparing the indices predicts each result, in both directions
    // and for a time with itself. The epoch outranks the value: 0 in epoch 1 comes after 1/3 in
    // epoch 0. Invalid sorts last, even after positive infinity.
    const ZUVMediaTime ordered[] = {kZUVMediaTimeNegativeInfinity,
                                    make(-5, 1),
                                    make(1, 3),
                                    ZUVMediaTimeMakeWithEpoch(0, 1, 1),
                                    kZUVMediaTimeIndefinite,
                                    kZUVMediaTimePositiveInfinity,
                                    kZUVMediaTimeInvalid};
    for (size_t i = 0; i < std::size(ordered); ++i)
        for (size_t j = 0; j < std::size(ordered); ++j)
            EXPECT_EQ(ZUVMediaTimeCompare(ordered[i], ordered[j]), i < j ? -1 : (i > j ? 1 : 0))
                << i << " " << j;
    EXPECT_EQ(ZUVMediaTimeCompare(make(1, 3), make(2, 6)), 0);
}

TEST(MediaTime, NonNumericArithmetic) {
    auto flags = [](ZUVMediaTime t) { return t.flags; };
    EXPECT_EQ(flags(ZUVMediaTimeAdd(kZUVMediaTimePositiveInfinity, make(1, 1))),
              flags(kZUVMediaTimePositiveInfinity));
    // Opposite infinities have no meaningful sum, so the result is indefinite.
    EXPECT_EQ(flags(ZUVMediaTimeAdd(kZUVMediaTimePositiveInfinity, kZUVMediaTimeNegativeInfinity)),
              flags(kZUVMediaTimeIndefinite));
    EXPECT_EQ(flags(ZUVMediaTimeSubtract(make(1, 1), kZUVMediaTimePositiveInfinity)),
              flags(kZUVMediaTimeNegativeInfinity));
    // An invalid operand wins over a numeric one, and an invalid time has no flag set.
    EXPECT_EQ(flags(ZUVMediaTimeAdd(kZUVMediaTimeInvalid, make(1, 1))), 0u);
    EXPECT_EQ(flags(ZUVMediaTimeMultiply(kZUVMediaTimeNegativeInfinity, -2)),
              flags(kZUVMediaTimePositiveInfinity));
    EXPECT_TRUE(std::isnan(ZUVMediaTimeGetSeconds(kZUVMediaTimeInvalid)));
    EXPECT_EQ(ZUVMediaTimeGetSeconds(kZUVMediaTimeNegativeInfinity), -INFINITY);
}

TEST(MediaTime, OverflowHalvesTheTimescaleThenBecomesInfinite) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    // The value is 2^62, so doubling it would give 2^63, one more than fits. Halving the timescale
    // from 1000 to 500 and keeping 2^62 expresses the same time.
    ZUVMediaTime doubled = ZUVMediaTimeMultiply(make(max / 2 + 1, 1000), 2);
    EXPECT_EQ(doubled.timescale, 500);
    EXPECT_EQ(doubled.value, max / 2 + 1);
    // A timescale of 1 cannot be halved, so the overflow becomes infinity, with the sign of the
    // product.
    EXPECT_EQ(ZUVMediaTimeMultiply(make(max, 1), 2).flags, kZUVMediaTimePositiveInfinity.flags);
    EXPECT_EQ(ZUVMediaTimeMultiplyByFloat64(make(max, 1), -3.0).flags, kZUVMediaTimeNegativeInfinity.flags);
    // One third cannot be expressed at timescale 1, so it rounds to 0 and the flag records the
    // loss.
    ZUVMediaTime third = ZUVMediaTimeMultiplyByFloat64(make(1, 1), 1.0 / 3.0);
    EXPECT_EQ(third.value, 0);
    EXPECT_TRUE(third.flags & ZUVMediaTimeFlag_HasBeenRounded);
    ZUVMediaTime seconds = ZUVMediaTimeMakeWithSeconds(1e30, 600);
    EXPECT_EQ(seconds.flags, kZUVMediaTimePositiveInfinity.flags);
    EXPECT_EQ(ZUVMediaTimeMakeWithSeconds(1.0 / 3.0, 3).value, 1);
}

} // namespace
