/*
 * Pins down the arithmetic of Time, a count of units of 1/denominator that also carries an epoch
 * and a mark for having been rounded. Operations are checked for exact values first, then for what
 * happens when a result does not fit: rounding, a coarser timescale or an exception. Messages are
 * compared word for word, so changing a text in Time breaks these tests. The cases build their own
 * values and share no state.
 */
#include "beam/tests/BeamTestSupport.h"
#include "beam/Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

using zuv::audio_engine::Time;

namespace {

using zuv::beam::test::failure_of;

// A denominator of 0 makes a time invalid, whereas the default 0/600 is an ordinary zero. The
// message names the side that was at fault, and negation, having one operand, names none.
TEST(Time, DefaultIsValidZeroAndInvalidTimesRefuseArithmetic) {
    Time zero;
    EXPECT_TRUE(zero.is_valid());
    EXPECT_TRUE(zero.is_zero());
    EXPECT_EQ(zero.denominator(), 600);
    Time invalid(0, 0);
    EXPECT_FALSE(invalid.is_valid());
    EXPECT_EQ(failure_of<std::logic_error>([&] { invalid += zero; }), "LHS: Time is invalid");
    EXPECT_EQ(failure_of<std::logic_error>([&] { zero += invalid; }), "RHS: Time is invalid");
    EXPECT_EQ(failure_of<std::logic_error>([&] { zero -= invalid; }), "RHS: Time is invalid");
    EXPECT_EQ(failure_of<std::logic_error>([&] { -invalid; }), "Time is invalid");
    EXPECT_EQ(failure_of<std::logic_error>([&] { invalid *= 2; }), "LHS: Time is invalid");
}

// 1001/30000 s is 1601.6 units of 1/48000, so a rounding method has to decide and the result is
// marked as rounded. 2/25 becomes exactly 4/50 and keeps a clean mark.
TEST(Time, Rescale) {
    Time rescaled = Time(1001, 30000).rescale(48000, 0);
    EXPECT_EQ(rescaled.value(), 1602);
    EXPECT_EQ(rescaled.denominator(), 48000);
    EXPECT_TRUE(rescaled.has_been_rounded());
    EXPECT_FALSE(Time(2, 25).rescale(50).has_been_rounded());

    // The six rounding methods on 1601.6 and -1601.6 units.
    const int64_t expected[6][2] = {{1602, -1602}, {1601, -1601}, {1602, -1602},
                                    {1602, -1602}, {1602, -1601}, {1601, -1602}};
    // Both signs are needed to tell the methods apart: 1 and 5 agree on 1601 for the positive
    // value but give -1601 and -1602 for the negative one.
    for (int method = 0; method < 6; ++method) {
        EXPECT_EQ(Time(1001, 30000).rescale(48000, method).value(), expected[method][0]) << method;
        EXPECT_EQ(Time(-1001, 30000).rescale(48000, method).value(), expected[method][1]) << method;
    }
    // QuickTime rounding truncates when the timescale gets coarser.
    EXPECT_EQ(Time(1602, 48000).rescale(30000, 3).value(), 1001);
    // 1999/48000 s is 41.65 units of 1/1000. Rounding to nearest would give 42, so 41 proves the
    // truncation; the 1001.25 above would become 1001 either way.
    EXPECT_EQ(Time(1999, 48000).rescale(1000, 3).value(), 41);

    EXPECT_EQ(failure_of<std::invalid_argument>([] { Time(1, 25).rescale(0, 0); }),
              "denominator has to be > 0.");
    // Method 6 is one past the last. It is refused even though going from 25 to 25 would need no
    // rounding.
    EXPECT_EQ(failure_of<std::logic_error>([] { Time(1, 25).rescale(25, 6); }),
              "Unsupported rounding method.");
    EXPECT_EQ(failure_of<std::logic_error>([] { Time(1, 0).rescale(25); }), "Time is invalid");
    EXPECT_EQ(failure_of<std::overflow_error>(
                  [] { Time(std::numeric_limits<int64_t>::max() / 2, 1).rescale(1000); }),
              "Could not compensate overflow in value field during operation.");
}

// An epoch of 0 combines with another epoch, while 1 and 2 clash. Subtraction reports the clash
// with the same text as addition, including the word "add".
TEST(Time, EpochsOfSumsAndDifferences) {
    Time one(1, 25, 1), none(2, 25, 0), two(1, 25, 2);
    Time sum = one + none;
    EXPECT_EQ(sum.value(), 3);
    EXPECT_EQ(one - none, Time(-1, 25, 0));
    const std::string message = "Cannot add time w. different non-zero epochs. Lhs: 1, Rhs: 2.";
    EXPECT_EQ(failure_of<std::logic_error>([&] { one + two; }), message);
    EXPECT_EQ(failure_of<std::logic_error>([&] { one - two; }), message);
}

// 30000 is a multiple of 25, so 1/25 becomes 1200/30000 and the sum is exact.
TEST(Time, SumsUseTheCommonTimescale) {
    Time sum = Time(1, 25) + Time(1001, 30000);
    EXPECT_EQ(sum.denominator(), 30000);
    EXPECT_EQ(sum.value(), 1200 + 1001);
    EXPECT_FALSE(sum.has_been_rounded());
    // Timescales whose least common multiple is too large: the largest timescale, rounded.
    Time big = Time(1, 2147483629) + Time(1, 2147483587);
    EXPECT_EQ(big.denominator(), 0x7fffffff);
    EXPECT_TRUE(big.has_been_rounded());
    // A value that overflows halves the timescale until it fits.
    const int64_t max = std::numeric_limits<int64_t>::max();
    // The sum 2 * max over 1000 equals max over 500, with nothing lost. Because max is odd,
    // halving both operands first and rounding them alike would miss this value by one.
    Time halved = Time(max, 1000) + Time(max, 1000);
    EXPECT_EQ(halved.denominator(), 500);
    EXPECT_EQ(halved.value(), max);
    // A timescale of 1 cannot be halved any further, so the overflow has to be reported.
    EXPECT_EQ(failure_of<std::overflow_error>([&] { Time(max, 1) + Time(1, 1); }),
              "Could not compensate overflow in value field during operation.");
    // Subtracting 2 is the smallest step that fails: -max - 1 is still the lowest int64_t.
    EXPECT_EQ(failure_of<std::underflow_error>([&] { Time(-max, 1) - Time(2, 1); }),
              "Could not compensate underflow in value field during operation.");
}

// Seconds given as a double use the default timescale, 0.5 * 600 = 300, whereas the integer 3 is
// kept as 3/1.
TEST(Time, ConstructionFromSeconds) {
    Time half(0.5);
    EXPECT_EQ(half.value(), 300);
    EXPECT_EQ(half.denominator(), 600);
    EXPECT_EQ(Time(3).value(), 3);
    EXPECT_EQ(Time(3).denominator(), 1);
    EXPECT_EQ(
        failure_of<std::invalid_argument>([] { Time::make_time_with_seconds_and_denominator(NAN, 25); }),
        "'seconds' parameter is NaN.");
    EXPECT_EQ(failure_of<std::invalid_argument>(
                  [] { Time::make_time_with_seconds_and_denominator(-INFINITY, 25); }),
              "'seconds' parameter is +/- Inf.");
    EXPECT_EQ(failure_of<std::invalid_argument>([] { Time::make_time_with_seconds_and_denominator(1.0, 0); }),
              "The desired denominator must be > 0.");
}

TEST(Time, IncrementAndDecrementAtTheLimits) {
    Time top(std::numeric_limits<int64_t>::max(), 25);
    EXPECT_EQ(failure_of<std::overflow_error>([&] { ++top; }), "Increment would cause overflow.");
    // The limit is checked before the value changes, so a refused increment leaves the time as it
    // was.
    EXPECT_EQ(top.value(), std::numeric_limits<int64_t>::max());
    Time bottom(std::numeric_limits<int64_t>::min(), 25);
    EXPECT_EQ(failure_of<std::underflow_error>([&] { bottom--; }), "Decrement would cause underflow.");
    Time t(5, 25);
    EXPECT_EQ((t++).value(), 5);
    EXPECT_EQ((--t).value(), 5);
}

TEST(Time, Multiplication) {
    EXPECT_EQ(Time(1001, 30000) * 3, Time(3003, 30000));
    EXPECT_EQ(2 * Time(1, 25), Time(2, 25));
    // 2 * 2.5 gives 5/25, which equals 1/5 because times compare by their length and not by their
    // fields.
    EXPECT_EQ(Time(2, 25) * 2.5, Time(1, 5));
    EXPECT_EQ(failure_of<std::logic_error>([] { Time(1, 25) * double(NAN); }), "RHS: float operand is NaN.");
    EXPECT_EQ(failure_of<std::logic_error>([] { Time(1, 25) * double(INFINITY); }),
              "RHS: float operand is infinity.");
    // A rejected factor must not leave a half-changed time behind.
    Time kept(7, 25);
    EXPECT_THROW(kept *= double(NAN), std::logic_error);
    EXPECT_EQ(kept, Time(7, 25));
}

TEST(Time, Comparisons) {
    Time a(1, 25), b(41, 1000);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= a);
    EXPECT_TRUE(a >= a);
    EXPECT_TRUE(Time(2, 50) == a);
    EXPECT_TRUE(a != b);
    // Invalid times order after everything and equal each other.
    EXPECT_TRUE(b < Time(0, 0));
    // The values 0 and 5 differ, yet without a valid denominator they play no part in the
    // comparison.
    EXPECT_TRUE(Time(0, 0) == Time(5, 0));
}

TEST(Time, Printing) {
    std::ostringstream out;
    out << Time(1001, 30000);
    EXPECT_EQ(out.str(), "[1001/30000 (0.0333667 sec), epoch: 0, valid: true, rounded: false]");
    // A fresh stream would print 0 here. The word shows that printing a Time leaves boolalpha
    // switched on in the stream.
    out << false;
    EXPECT_EQ(out.str().substr(out.str().size() - 5), "false");
}

} // namespace
