// ZUVProjectTimecode: a time of day or a duration of the schedule model.
//
// The value is one 64-bit word, bit for bit a ZUVCSTimecodeValue of the core:
//   bits  0-31  frames since midnight at the current rate
//   bits 32-39  day of the month - 1 (in a duration: whole days)
//   bits 40-47  month - 1
//   bits 48-63  year (0: no date)
// Its ticks order timecodes in time. There is no invalid marker.
//
// The frame rate is class-wide and independent of the core's
// (zuvCSTimecode_setFrameRate): a program that uses both sets both. It is set
// (fps25() ...) before timecodes are split into labels or built from them, and
// is not synchronised: the model lives on one thread.
//
// Timecodes are shared objects (an attribute holds the very timecode a node
// edits), made by the factories below; the class is also an ordinary value.
#pragma once

#include "core/cs/ZUVCSTimecode.h"
#include "platform/base/ZUVDate.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A date of the calendar with the usual numbering (month 1-12, day 1-31) and a
// time of day, in no particular time zone.
struct ZUVProjectCalendarDate {
    int year = 0, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};

class ZUV_EXPORT ZUVProjectTimecode {
  public:
    using Ptr = std::shared_ptr<ZUVProjectTimecode>;

    // ---- class-wide frame rate -------------------------------------------------------
    // Codes 0 to 7: 23.98, 24, 25, 29.97 drop frame, 30, 50, 59.94 drop frame, 60.
    static void fps2398();
    static void fps24();
    static void fps25();
    static void fps2997();
    static void fps30();
    static void fps50();
    static void fps5994();
    static void fps60();
    // Selects a rate by its code; false (and nothing changed) for a code above 7.
    static bool setFrameRateCode(uint32_t code);
    static uint32_t currentFrameRate();
    static uint32_t framesPerSecond();
    static uint32_t framesPerHour();
    static uint32_t framesPerDay();
    static double realFramesPerSecond();
    static bool dropFrameTimecode();
    // The code for the timecode entry field, from the real rate truncated to an
    // integer (23, 24, 29, 30, 50, 59, 60; anything else gives 2).
    static uint32_t timecodeFieldFps();

    // ---- factories -------------------------------------------------------------------
    static Ptr create(); // all zero (the class's zeroTime)
    static Ptr now();
    static Ptr calendarDate();
    static Ptr timecodeWithHours(uint8_t hours);
    static Ptr timecodeWithHours(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames);
    static Ptr timecodeWithString(std::string_view text);
    static Ptr timecodeWithTime(uint32_t time, uint32_t scale);
    static Ptr timecodeWithSeconds(double seconds);
    static Ptr timecodeWithTicks(uint64_t ticks);
    static Ptr timecodeWithFrames(uint32_t frames);
    static Ptr timecodeWithDate(ZUVAbsoluteTime date);
    static Ptr timecodeCombiningDate(const ZUVProjectTimecode &date, const ZUVProjectTimecode &timecode);
    // A copy of b with a added.
    static Ptr timecodeAdding(const ZUVProjectTimecode &a, const ZUVProjectTimecode &b);
    static Ptr timecodeMultiplying(const ZUVProjectTimecode &a, uint32_t factor);
    // b - a; zero when b lies before a. With timecodeOnly the result is a
    // duration (whole days in its day field, or, with framesOnly, all in frames).
    static Ptr timecodeSubtracting(const ZUVProjectTimecode &a, const ZUVProjectTimecode &b, bool timecodeOnly,
                                   bool framesOnly = false);

    // ---- values (the initialisers) ---------------------------------------------------
    ZUVProjectTimecode() = default;
    explicit ZUVProjectTimecode(uint64_t ticks) : ticks_(ticks) {}
    static ZUVProjectTimecode withHours(uint8_t hours);
    static ZUVProjectTimecode withHours(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames);
    // A count beyond a day becomes a duration with whole days in the day field.
    static ZUVProjectTimecode withFrames(uint32_t frames);
    static ZUVProjectTimecode withSeconds(double seconds);
    static ZUVProjectTimecode withTime(uint32_t time, uint32_t scale);
    static ZUVProjectTimecode withString(std::string_view text);
    static ZUVProjectTimecode withDate(ZUVAbsoluteTime date, bool includeTime = true);
    Ptr copy() const { return std::make_shared<ZUVProjectTimecode>(*this); }

    // ---- fields ----------------------------------------------------------------------
    uint64_t ticks() const { return ticks_; }
    const ZUVCSTimecodeValue &value() const { return ticks_; }
    uint32_t framesSinceMidnight() const { return uint32_t(ticks_); }
    void setFramesSinceMidnight(uint32_t frames);
    uint32_t day() const { return uint32_t(ticks_ >> 32) & 0xFF; }
    uint32_t month() const { return uint32_t(ticks_ >> 40) & 0xFF; }
    uint32_t year() const { return uint32_t(ticks_ >> 48); }
    // Labels at the current rate; 0 while no rate is set.
    uint32_t hours() const;
    uint32_t minutes() const;
    uint32_t seconds() const;
    uint32_t frames() const;
    double secondsSinceMidnight() const;
    // Frames at the real rate, truncated; a value within a millionth of a frame
    // below a whole frame counts as that frame. NaN and negatives give 0.
    void setSecondsSinceMidnight(double seconds);
    double totalSeconds() const;
    // The first position in the hour with these labels; the date is kept. Labels
    // that do not exist at the rate leave the hour's start and are logged.
    void setHours(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames);
    uint32_t daysInMonth() const;
    void takeValues(const ZUVProjectTimecode &other) { ticks_ = other.ticks_; }
    void takeTimecodeValues(const ZUVProjectTimecode &other);
    void takeDateValues(const ZUVProjectTimecode &other);
    void takeCalendarDataValues(const ZUVProjectCalendarDate &date);
    void zeroTime() { setFramesSinceMidnight(0); }
    void zeroDate() { ticks_ &= 0xFFFFFFFFu; }
    // Date and time of a platform date in the default time zone.
    void fromDate(ZUVAbsoluteTime date, bool includeTime);
    // The absolute time of the value as a local wall-clock time, with the zone
    // offset in force on that date.
    ZUVAbsoluteTime toDate() const;
    ZUVProjectCalendarDate toCalendarDate() const;
    // toDate formatted with strftime conversions in the default time zone.
    std::string descriptionWithCalendarFormat(const char *format) const;

    // ---- arithmetic ------------------------------------------------------------------
    void addFrames(uint32_t frames);
    void addSeconds(uint32_t seconds);
    void addMinutes(uint32_t minutes);
    void addHours(uint32_t hours);
    void tick() { addFrames(1); }
    void addDays(uint32_t days);
    void addMonths(uint32_t months);
    void addYears(uint32_t years);
    void subtractFrames(uint32_t frames);
    void subtractSeconds(uint32_t seconds);
    void subtractMinutes(uint32_t minutes);
    void subtractHours(uint32_t hours);
    void subtractDays(uint32_t days);
    void subtractMonths(uint32_t months);
    void subtractYears(uint32_t years);
    // True when the frames field is not 0 afterwards.
    bool tickDown();
    void addTimecode(const ZUVProjectTimecode &other);
    // Subtracts the other's frames; its date is ignored.
    void subtractTimecode(const ZUVProjectTimecode &other);
    void subtractTimecodeIncludingDays(const ZUVProjectTimecode &other);
    void multiplyBy(uint32_t factor);
    bool canMultiplyBy(uint32_t factor) const;
    uint32_t maximumMultiplePerDay() const;
    void ensureLegalDuration() {}
    void snapToSeconds(double interval);
    void snapToMinute(uint32_t minutes);
    void snapToHour(uint32_t hours);
    void subtractDate(const ZUVProjectTimecode &) {}

    // ---- comparison ------------------------------------------------------------------
    // 1 when the argument is later, -1 when it is earlier, 0 when equal.
    int compareToTimecode(const ZUVProjectTimecode &other) const;
    bool isSameTimecode(const ZUVProjectTimecode &other) const { return ticks_ == other.ticks_; }
    bool isSameDay(const ZUVProjectTimecode &other) const { return (ticks_ >> 32) == (other.ticks_ >> 32); }
    bool isSameCalendarDate(const ZUVProjectCalendarDate &date) const;
    bool isToday() const;
    bool isDuration() const { return (ticks_ >> 32) == 0; }
    // A date of the calendar: a year, a month of it and a day of that month.
    bool hasValidDate() const { return year() > 0 && month() < 12 && day() < daysInMonth(); }
    // Own frames minus the other's (dates ignored).
    int32_t framesSinceTimecode(const ZUVProjectTimecode &other) const;
    double differenceInSecondsTo(const ZUVProjectTimecode &other) const;
    int dayOfWeek() const { return 0; }
    int dayIntervalSinceProjectDate(const ZUVProjectTimecode &) const { return 0; }
    double timeIntervalSinceReferenceDate() const { return 0.0; }
    bool operator==(const ZUVProjectTimecode &other) const { return ticks_ == other.ticks_; }

    // ---- text ------------------------------------------------------------------------
    // "hh:mm:ss:ff"; ";" before the frames for a dated value under drop frame.
    std::string description() const;
    std::string descriptionWithPrefix(std::string_view prefix) const;
    // "d.m.yyyy hh:mm:ss:ff"
    std::string debugDescription() const;
    // debugDescription when the value has a date, else description.
    std::string SMPTERepresentation() const;
    // The frames field ("90000"), preceded by "d.m.yyyy " when the value has a date.
    std::string XMLRepresentation() const;

  private:
    ZUVCSTimecodeValue ticks_ = 0;
};

static_assert(sizeof(ZUVProjectTimecode) == sizeof(ZUVCSTimecodeValue));
