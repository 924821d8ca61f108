/*
 * Does arithmetic on rational times, keeping integer operations exact in 128 bits until one final
 * rounding to a 64-bit value. Adding, subtracting and multiplying by an integer build a fraction
 * of seconds and pass it to fitExact; floating-point input goes through fitSeconds instead. Both
 * halve the timescale while the value is too large and give an infinity when even timescale 1
 * fails. Invalid, infinite and indefinite operands are sorted out by their flags before any
 * division, because the special times made here have a timescale of 0.
 */
#include "platform/media/ZUVMediaTime.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace {

using Wide = __int128;

// The rounded bit, 0x02, is left out, so a rounded time still counts as numeric: flags 0x03 masked
// with 0x1D leave 0x01, the valid bit alone.
constexpr uint32_t kValidAndNumeric = 0x1D; // the bits that decide whether a time is a plain number

const ZUVMediaTime kInvalid{0, 0, 0, 0};

ZUVMediaTime special(uint32_t flag) {
    return ZUVMediaTime{0, 0, ZUVMediaTimeFlag_Valid | flag, 0};
}

bool isNumeric(const ZUVMediaTime &t) {
    return (t.flags & kValidAndNumeric) == ZUVMediaTimeFlag_Valid;
}
bool isValid(const ZUVMediaTime &t) {
    return t.flags & ZUVMediaTimeFlag_Valid;
}
// The flags of an invalid time carry no meaning, so this is false for one whatever else is set.
bool has(const ZUVMediaTime &t, uint32_t flag) {
    return isValid(t) && (t.flags & flag);
}

bool fitsInt64(Wide v) {
    return v >= Wide(std::numeric_limits<int64_t>::min()) && v <= Wide(std::numeric_limits<int64_t>::max());
}

// numerator / denominator (denominator > 0) rounded by the method; *inexact
// tells whether rounding was needed.
Wide roundedQuotient(Wide numerator, Wide denominator, ZUVMediaTimeRoundingMethod method, bool coarser,
                     bool *inexact) {
    // Integer division truncates toward zero and the remainder takes the numerator's sign, so the
    // only candidates are quotient and the next integer away from zero. For -7/2 they are -3 and
    // -4.
    Wide quotient = numerator / denominator;
    Wide remainder = numerator % denominator;
    *inexact = remainder != 0;
    if (!*inexact) return quotient;
    // The sign comes from the numerator because the quotient may be 0: -1/2 must step to -1.
    const Wide awayFromZero = quotient + (numerator < 0 ? -1 : 1);
    switch (method) {
    case ZUVMediaTimeRound_TowardZero:
        return quotient;
    case ZUVMediaTimeRound_AwayFromZero:
        return awayFromZero;
    case ZUVMediaTimeRound_QuickTime:
        return coarser ? quotient : awayFromZero;
    case ZUVMediaTimeRound_TowardPositiveInfinity:
        // A negative quotient was already truncated upward, so only positive numerators need the
        // step: 7/2 gives 4 and -7/2 gives -3.
        return numerator > 0 ? awayFromZero : quotient;
    case ZUVMediaTimeRound_TowardNegativeInfinity:
        return numerator < 0 ? awayFromZero : quotient;
    default: {
        // Compares twice the remainder's size with the denominator to avoid fractions. A tie goes
        // away from zero: -3/2 has remainder -1, 2 >= 2 holds, and the result is -2.
        Wide twice = remainder < 0 ? -2 * remainder : 2 * remainder;
        return twice >= denominator ? awayFromZero : quotient;
    }
    }
}

ZUVMediaTime infinityFor(bool negative) {
    return negative ? kZUVMediaTimeNegativeInfinity : kZUVMediaTimePositiveInfinity;
}

// The time of exactly seconds = numerator / denominator (denominator > 0) in
// the timescale, which is halved while the value overflows.
ZUVMediaTime fitExact(Wide numerator, Wide denominator, int32_t timescale, ZUVMediaTimeRoundingMethod method,
                      uint32_t inheritedFlags, int64_t epoch) {
    for (;;) {
        bool inexact = false;
        // The product stays within 128 bits: a sum's numerator is below 2^95 in size and the
        // timescale below 2^31, so it is below 2^126. Each pass starts again from the exact
        // fraction, so rounding errors do not add up over the halvings.
        Wide value = roundedQuotient(numerator * timescale, denominator, method, true, &inexact);
        if (fitsInt64(value)) {
            // A rounding mark on an operand is passed on even if this step is exact; other operand
            // flags are dropped.
            uint32_t flags = ZUVMediaTimeFlag_Valid | (inheritedFlags & ZUVMediaTimeFlag_HasBeenRounded);
            if (inexact) flags |= ZUVMediaTimeFlag_HasBeenRounded;
            return ZUVMediaTime{static_cast<int64_t>(value), timescale, flags, epoch};
        }
        if (timescale <= 1) return infinityFor(numerator < 0);
        // Integer halving, so 75 becomes 37. Doubling the largest int64_t value at timescale 600
        // does not fit, but at 300 the value is that maximum again and the result is still exact.
        timescale /= 2;
        method = ZUVMediaTimeRound_Default;
    }
}

// seconds as a long double in the timescale, halved while the value overflows.
ZUVMediaTime fitSeconds(long double seconds, int32_t timescale, uint32_t inheritedFlags, int64_t epoch) {
    constexpr long double kLimit = 9223372036854775807.0L;
    for (;;) {
        long double exact = seconds * timescale;
        // std::round takes halves away from zero: 1.25 s at timescale 2 is 2.5, stored as 3 and
        // marked as rounded.
        long double rounded = std::round(exact);
        if (std::fabs(rounded) <= kLimit) {
            uint32_t flags = ZUVMediaTimeFlag_Valid | (inheritedFlags & ZUVMediaTimeFlag_HasBeenRounded);
            if (rounded != exact) flags |= ZUVMediaTimeFlag_HasBeenRounded;
            return ZUVMediaTime{static_cast<int64_t>(rounded), timescale, flags, epoch};
        }
        if (timescale <= 1) return infinityFor(seconds < 0);
        // For example, 1e18 s at timescale 600 goes through 300, 150, 75, 37 and 18 and fits at 9
        // with the value 9e18.
        timescale /= 2;
    }
}

// Sums of non-numeric operands; rhsSign is -1 for a subtraction.
ZUVMediaTime nonNumericSum(const ZUVMediaTime &lhs, const ZUVMediaTime &rhs, int rhsSign) {
    // The order sets the precedence: invalid beats indefinite, and indefinite beats the
    // infinities.
    if (!isValid(lhs) || !isValid(rhs)) return kInvalid;
    if (has(lhs, ZUVMediaTimeFlag_Indefinite) || has(rhs, ZUVMediaTimeFlag_Indefinite))
        return kZUVMediaTimeIndefinite;
    // Gives the sign with which an operand pulls the sum to infinity, or 0 for a numeric one.
    // Subtraction flips the right side, so +infinity minus +infinity yields 1 and -1, which is
    // indefinite.
    auto direction = [](const ZUVMediaTime &t, int sign) {
        if (has(t, ZUVMediaTimeFlag_PositiveInfinity)) return sign;
        if (has(t, ZUVMediaTimeFlag_NegativeInfinity)) return -sign;
        return 0;
    };
    int left = direction(lhs, 1), right = direction(rhs, rhsSign);
    if (left && right && left != right) return kZUVMediaTimeIndefinite;
    // At least one side is infinite by now, so the nonzero direction decides.
    return infinityFor((left ? left : right) < 0);
}

ZUVMediaTime sum(ZUVMediaTime lhs, ZUVMediaTime rhs, int rhsSign) {
    if (!isNumeric(lhs) || !isNumeric(rhs)) return nonNumericSum(lhs, rhs, rhsSign);
    // The multiple of two positive 32-bit timescales fits in 64 bits, so it can be compared with
    // the maximum before narrowing. Beyond the maximum the sum may need rounding.
    int64_t common = std::lcm(int64_t(lhs.timescale), int64_t(rhs.timescale));
    int32_t timescale = common > ZUVMediaTimeMaxTimescale ? ZUVMediaTimeMaxTimescale : int32_t(common);
    // Cross-multiplies: 1/2 + 1/3 gives numerator 1*3 + 1*2 = 5 over 6, and in timescale 6 the
    // value is 5. The right value is widened before its sign changes, so negating the smallest
    // int64_t does not overflow.
    Wide numerator = Wide(lhs.value) * rhs.timescale + rhsSign * Wide(rhs.value) * lhs.timescale;
    Wide denominator = Wide(lhs.timescale) * rhs.timescale;
    // Operands of different epochs give a result in epoch 0.
    int64_t epoch = lhs.epoch == rhs.epoch ? lhs.epoch : 0;
    return fitExact(numerator, denominator, timescale, ZUVMediaTimeRound_Default, lhs.flags | rhs.flags,
                    epoch);
}

// The rank of a time in the total order of ZUVMediaTimeCompare.
int orderClass(const ZUVMediaTime &t) {
    if (!isValid(t)) return 4;
    if (t.flags & ZUVMediaTimeFlag_PositiveInfinity) return 3;
    if (t.flags & ZUVMediaTimeFlag_Indefinite) return 2;
    if (t.flags & ZUVMediaTimeFlag_NegativeInfinity) return 0;
    return 1;
}

} // namespace

const ZUVMediaTime kZUVMediaTimeInvalid = kInvalid;
const ZUVMediaTime kZUVMediaTimeZero{0, 1, ZUVMediaTimeFlag_Valid, 0};
const ZUVMediaTime kZUVMediaTimePositiveInfinity = special(ZUVMediaTimeFlag_PositiveInfinity);
const ZUVMediaTime kZUVMediaTimeNegativeInfinity = special(ZUVMediaTimeFlag_NegativeInfinity);
const ZUVMediaTime kZUVMediaTimeIndefinite = special(ZUVMediaTimeFlag_Indefinite);

ZUVMediaTime ZUVMediaTimeMake(int64_t value, int32_t timescale) {
    return ZUVMediaTimeMakeWithEpoch(value, timescale, 0);
}

ZUVMediaTime ZUVMediaTimeMakeWithEpoch(int64_t value, int32_t timescale, int64_t epoch) {
    if (timescale <= 0) return kInvalid;
    return ZUVMediaTime{value, timescale, ZUVMediaTimeFlag_Valid, epoch};
}

ZUVMediaTime ZUVMediaTimeMakeWithSeconds(double seconds, int32_t preferredTimescale) {
    if (std::isnan(seconds) || preferredTimescale <= 0) return kInvalid;
    if (std::isinf(seconds)) return infinityFor(seconds < 0);
    return fitSeconds(seconds, preferredTimescale, 0, 0);
}

double ZUVMediaTimeGetSeconds(ZUVMediaTime time) {
    if (isNumeric(time)) return double(time.value) / double(time.timescale);
    // Indefinite takes precedence over an infinity flag, so a time carrying both falls through to
    // NaN.
    if (has(time, ZUVMediaTimeFlag_PositiveInfinity) && !has(time, ZUVMediaTimeFlag_Indefinite))
        return std::numeric_limits<double>::infinity();
    if (has(time, ZUVMediaTimeFlag_NegativeInfinity) && !has(time, ZUVMediaTimeFlag_Indefinite))
        return -std::numeric_limits<double>::infinity();
    return std::numeric_limits<double>::quiet_NaN();
}

int ZUVMediaTimeIsNumeric(ZUVMediaTime time) {
    return isNumeric(time);
}

ZUVMediaTime ZUVMediaTimeConvertScale(ZUVMediaTime time, int32_t newTimescale,
                                      ZUVMediaTimeRoundingMethod method) {
    // Comes before the timescale check, so infinite, indefinite and invalid times are returned
    // unchanged for any new timescale.
    if (!isNumeric(time)) return time;
    if (newTimescale <= 0) return kInvalid;
    if (newTimescale == time.timescale) return time;
    bool inexact = false;
    // 1001/30000 in timescale 600 is 600600/30000 = 20.02, which becomes 20 and is marked as
    // rounded.
    Wide value = roundedQuotient(Wide(time.value) * newTimescale, time.timescale, method,
                                 newTimescale < time.timescale, &inexact);
    // The requested timescale is kept or the result is an infinity; unlike fitExact, nothing is
    // halved here.
    if (!fitsInt64(value)) return infinityFor(value < 0);
    uint32_t flags = time.flags | (inexact ? uint32_t(ZUVMediaTimeFlag_HasBeenRounded) : 0u);
    return ZUVMediaTime{static_cast<int64_t>(value), newTimescale, flags, time.epoch};
}

ZUVMediaTime ZUVMediaTimeAdd(ZUVMediaTime lhs, ZUVMediaTime rhs) {
    return sum(lhs, rhs, 1);
}
ZUVMediaTime ZUVMediaTimeSubtract(ZUVMediaTime lhs, ZUVMediaTime rhs) {
    return sum(lhs, rhs, -1);
}

ZUVMediaTime ZUVMediaTimeMultiply(ZUVMediaTime time, int32_t multiplier) {
    if (!isNumeric(time)) {
        if (!isValid(time) || has(time, ZUVMediaTimeFlag_Indefinite)) return time;
        // Infinity times zero has no defined value.
        if (multiplier == 0) return kZUVMediaTimeIndefinite;
        // The signs combine by inequality: negative infinity times -2 compares true with true and
        // gives positive infinity.
        return infinityFor(has(time, ZUVMediaTimeFlag_NegativeInfinity) != (multiplier < 0));
    }
    return fitExact(Wide(time.value) * multiplier, time.timescale, time.timescale, ZUVMediaTimeRound_Default,
                    time.flags, time.epoch);
}

ZUVMediaTime ZUVMediaTimeMultiplyByFloat64(ZUVMediaTime time, double multiplier) {
    if (std::isnan(multiplier)) return kInvalid;
    // An infinite multiplier takes this branch even for a numeric time, since fitSeconds expects
    // finite seconds.
    if (!isNumeric(time) || std::isinf(multiplier)) {
        if (!isValid(time) || has(time, ZUVMediaTimeFlag_Indefinite)) return time;
        if (multiplier == 0) return kZUVMediaTimeIndefinite;
        bool negative = (isNumeric(time) ? time.value < 0 : has(time, ZUVMediaTimeFlag_NegativeInfinity)) !=
                        (multiplier < 0);
        if (isNumeric(time) && time.value == 0) return time;
        return infinityFor(negative);
    }
    long double seconds = static_cast<long double>(time.value) * multiplier / time.timescale;
    return fitSeconds(seconds, time.timescale, time.flags, time.epoch);
}

int32_t ZUVMediaTimeCompare(ZUVMediaTime lhs, ZUVMediaTime rhs) {
    int left = orderClass(lhs), right = orderClass(rhs);
    if (left != right) return left < right ? -1 : 1;
    // Two times of the same non-numeric rank are equal, whatever their other fields hold.
    if (left != 1) return 0;
    if (lhs.epoch != rhs.epoch) return lhs.epoch < rhs.epoch ? -1 : 1;
    // Cross-multiplying in 128 bits compares exactly without dividing: 1/2 and 2/4 both give 4 and
    // are equal.
    Wide a = Wide(lhs.value) * rhs.timescale, b = Wide(rhs.value) * lhs.timescale;
    return a < b ? -1 : (a > b ? 1 : 0);
}
