/*
 * Implements rational time arithmetic on top of the platform's media time functions. A compound
 * operator first checks that its operands are valid, lets the platform compute the result and
 * stores it through assign_checked(), which throws if the result is flagged as overflowed or
 * underflowed. The binary operators run the compound ones on a copy, so the caller's operands keep
 * their values. Adding and subtracting also need compatible epochs.
 */
#include "beam/Time.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

namespace zuv::audio_engine {

namespace {

// Results that still overflowed after the timescale was halved down to 1.
ZUVMediaTime checked(const ZUVMediaTime &result) {
    // Each limit bit counts only together with the valid bit 1: flags 5 mean overflow, flags 9
    // underflow. A result without the valid bit passes through here and is refused when it is next
    // used in arithmetic.
    if ((result.flags & 5) == 5)
        throw std::overflow_error("Could not compensate overflow in value field during operation.");
    if ((result.flags & 9) == 9)
        throw std::underflow_error("Could not compensate underflow in value field during operation.");
    return result;
}

// The rule is not symmetric: a right-hand epoch of 0 goes with every left-hand epoch, so lhs 2
// with rhs 0 passes, while lhs 0 with rhs 2 throws.
void require_same_epoch(const Time &lhs, const Time &rhs) {
    if (rhs.epoch() != 0 && rhs.epoch() != lhs.epoch())
        throw std::logic_error("Cannot add time w. different non-zero epochs. Lhs: " +
                               std::to_string(lhs.epoch()) + ", Rhs: " + std::to_string(rhs.epoch()) + ".");
}

} // namespace

Time::Time() : time_(ZUVMediaTimeMake(0, 600)) {}
Time::Time(int64_t value, int32_t denominator) : time_(ZUVMediaTimeMakeWithEpoch(value, denominator, 0)) {}
Time::Time(int64_t value, int32_t denominator, int64_t epoch)
    : time_(ZUVMediaTimeMakeWithEpoch(value, denominator, epoch)) {}
// Stores the four fields exactly as given, flags included, so this constructor can also build an
// invalid time.
Time::Time(int64_t value, int32_t denominator, uint32_t flags, int64_t epoch)
    : time_{value, denominator, flags, epoch} {}
// Counts in 600ths of a second, so 0.5 becomes 300/600. NaN and infinity throw.
Time::Time(double seconds) : Time(make_time_with_seconds_and_denominator(seconds, 600)) {}
Time::Time(int seconds) : time_(ZUVMediaTimeMake(seconds, 1)) {}
Time::Time(const ZUVMediaTime &time) : time_(time) {}

const Time &Time::kZero() {
    static const Time zero(kZUVMediaTimeZero);
    return zero;
}

Time Time::make_time_with_seconds_and_denominator(double seconds, int32_t denominator) {
    if (std::isnan(seconds)) throw std::invalid_argument("'seconds' parameter is NaN.");
    if (std::isinf(seconds)) throw std::invalid_argument("'seconds' parameter is +/- Inf.");
    if (denominator <= 0) throw std::invalid_argument("The desired denominator must be > 0.");
    return Time(checked(ZUVMediaTimeMakeWithSeconds(seconds, denominator)));
}

bool Time::is_zero() const {
    return *this == kZero();
}

void Time::require_valid(const char *message) const {
    if (!is_valid()) throw std::logic_error(message);
}

Time &Time::assign_checked(const ZUVMediaTime &result) {
    // checked() runs before the assignment, so when it throws, time_ still holds its old value.
    time_ = checked(result);
    return *this;
}

Time Time::rescale(int32_t denominator, int method) const {
    require_valid("Time is invalid");
    if (denominator <= 0) throw std::invalid_argument("denominator has to be > 0.");
    if (method < 0 || method >= 6) throw std::logic_error("Unsupported rounding method.");
    // Methods count from 0 here and from 1 in the platform: 0 is passed on as 1, and 5, the
    // highest accepted, as 6.
    return Time(
        checked(ZUVMediaTimeConvertScale(time_, denominator, ZUVMediaTimeRoundingMethod(method + 1))));
}

Time Time::operator+() const {
    require_valid("Time is invalid");
    return *this;
}

Time Time::operator-() const {
    require_valid("Time is invalid");
    Time negated(*this);
    // Only the value changes sign; timescale, flags and epoch are kept.
    negated.time_.value = -time_.value;
    return negated;
}

// Steps by one tick of the timescale, not by one second: 599/600 becomes 600/600. The limit is
// tested before the step because signed overflow is undefined in C++.
Time &Time::operator++() {
    require_valid("Time is invalid");
    if (time_.value == std::numeric_limits<int64_t>::max())
        throw std::overflow_error("Increment would cause overflow.");
    ++time_.value;
    return *this;
}

Time Time::operator++(int) {
    Time before(*this);
    ++*this;
    return before;
}

Time &Time::operator--() {
    require_valid("Time is invalid");
    if (time_.value == std::numeric_limits<int64_t>::min())
        throw std::underflow_error("Decrement would cause underflow.");
    --time_.value;
    return *this;
}

Time Time::operator--(int) {
    Time before(*this);
    --*this;
    return before;
}

Time &Time::operator+=(const Time &other) {
    require_valid("LHS: Time is invalid");
    other.require_valid("RHS: Time is invalid");
    require_same_epoch(*this, other);
    return assign_checked(ZUVMediaTimeAdd(time_, other.time_));
}

Time &Time::operator-=(const Time &other) {
    require_valid("LHS: Time is invalid");
    other.require_valid("RHS: Time is invalid");
    require_same_epoch(*this, other);
    return assign_checked(ZUVMediaTimeSubtract(time_, other.time_));
}

Time &Time::operator*=(int32_t factor) {
    require_valid("LHS: Time is invalid");
    return assign_checked(ZUVMediaTimeMultiply(time_, factor));
}

Time &Time::operator*=(double factor) {
    require_valid("LHS: Time is invalid");
    if (std::isinf(factor)) throw std::logic_error("RHS: float operand is infinity.");
    if (std::isnan(factor)) throw std::logic_error("RHS: float operand is NaN.");
    return assign_checked(ZUVMediaTimeMultiplyByFloat64(time_, factor));
}

// Comparisons do not require valid operands, unlike the arithmetic. The header derives >, <= and
// >= from this operator, so a change here changes all four.
bool Time::operator<(const Time &other) const {
    return ZUVMediaTimeCompare(time_, other.time_) == -1;
}
bool Time::operator==(const Time &other) const {
    return ZUVMediaTimeCompare(time_, other.time_) == 0;
}

Time operator+(Time lhs, const Time &rhs) {
    return lhs += rhs;
}
Time operator-(Time lhs, const Time &rhs) {
    return lhs -= rhs;
}
Time operator*(Time lhs, int32_t factor) {
    return lhs *= factor;
}
Time operator*(int32_t factor, Time rhs) {
    return rhs *= factor;
}
Time operator*(Time lhs, double factor) {
    return lhs *= factor;
}
Time operator*(double factor, Time rhs) {
    return rhs *= factor;
}

// Does not check validity, so a log line can show a time that the arithmetic would refuse.
std::ostream &operator<<(std::ostream &out, const Time &time) {
    out << std::boolalpha << "[" << time.value() << "/" << time.denominator() << " (" << time.seconds()
        << " sec), epoch: " << time.epoch() << ", valid: " << time.is_valid()
        << ", rounded: " << time.has_been_rounded() << "]";
    return out;
}

} // namespace zuv::audio_engine
