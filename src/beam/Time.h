// The streaming library's rational media time: a ZUVMediaTime that refuses
// to be used when invalid and turns arithmetic overflow into exceptions.
#pragma once

#include "platform/media/ZUVMediaTime.h"

#include <cstdint>
#include <iosfwd>

namespace zuv::audio_engine {

// A value type around one media time record. Construction and comparison accept invalid times;
// arithmetic and rescale() throw on them. Results that overflow throw as well, so a chain of
// operations stops at the step that failed.
class Time {
  public:
    // The six rounding methods of ZUVMediaTimeConvertScale, numbered from 0.
    enum class RoundingMethod : int {
        kRoundHalfAwayFromZero = 0,
        kRoundTowardZero = 1,
        kRoundAwayFromZero = 2,
        kQuickTime = 3,
        kRoundTowardPositiveInfinity = 4,
        kRoundTowardNegativeInfinity = 5,
    };

    Time(); // 0/600
    Time(int64_t value, int32_t denominator);
    Time(int64_t value, int32_t denominator, int64_t epoch);
    // The only constructor that takes raw flags; without bit 1 in them the time is invalid.
    Time(int64_t value, int32_t denominator, uint32_t flags, int64_t epoch);
    // The argument type picks the timescale: Time(2.0) is 1200/600, Time(2) is 2/1.
    explicit Time(double seconds);
    explicit Time(int seconds);
    Time(const ZUVMediaTime &time); // NOLINT: converts implicitly, as the record it wraps

    static const Time &kZero();
    static Time make_time_with_seconds_and_denominator(double seconds, int32_t denominator);

    int64_t value() const { return time_.value; }
    int32_t denominator() const { return time_.timescale; }
    int64_t epoch() const { return time_.epoch; }
    uint32_t flags() const { return time_.flags; }
    ZUVMediaTime to_cmtime() const { return time_; }

    // The mask 0x1D leaves out bit 2, the rounding mark: flags 3 are still valid, while flags 5, 9
    // or 17 are not, although they carry the valid bit.
    bool is_valid() const { return (time_.flags & 0x1D) == 1; }
    // Needs bits 1 and 2 with none of 4, 8 and 16, so an invalid time never counts as rounded.
    bool has_been_rounded() const { return (time_.flags & 0x1F) == 3; }
    bool is_zero() const;
    // Divides as double, for display and rough use; the exact time stays in value and timescale.
    double seconds() const { return double(time_.value) / double(time_.timescale); }

    // Rounds with method 0 when the new timescale cannot hold the time exactly.
    Time rescale(int32_t denominator) const { return rescale(denominator, 0); }
    Time rescale(int32_t denominator, int method) const;
    Time rescale(int32_t denominator, RoundingMethod method) const {
        return rescale(denominator, static_cast<int>(method));
    }

    Time operator+() const;
    Time operator-() const;
    Time &operator++();
    Time operator++(int);
    Time &operator--();
    Time operator--(int);
    Time &operator+=(const Time &other);
    Time &operator-=(const Time &other);
    Time &operator*=(int32_t factor);
    Time &operator*=(double factor);

    bool operator<(const Time &other) const;
    bool operator>(const Time &other) const { return other < *this; }
    bool operator<=(const Time &other) const { return !(other < *this); }
    bool operator>=(const Time &other) const { return !(*this < other); }
    bool operator==(const Time &other) const;
    bool operator!=(const Time &other) const { return !(*this == other); }

  private:
    // The message is the exception's text; binary operations use it to tell which operand was
    // invalid.
    void require_valid(const char *message) const;
    Time &assign_checked(const ZUVMediaTime &result);

    ZUVMediaTime time_;
};

Time operator+(Time lhs, const Time &rhs);
Time operator-(Time lhs, const Time &rhs);
Time operator*(Time lhs, int32_t factor);
Time operator*(int32_t factor, Time rhs);
Time operator*(Time lhs, double factor);
Time operator*(double factor, Time rhs);

// [value/timescale (seconds sec), epoch: e, valid: true, rounded: false]
std::ostream &operator<<(std::ostream &out, const Time &time);

} // namespace zuv::audio_engine
