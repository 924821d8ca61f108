/*
 * Checks a library that keeps a timecode in 64 bits: a frame count since midnight in the low 32,
 * with day, month and year above it. The frame rate is state shared by the library's calls, so the
 * same count reads differently after a rate change, and tests set the rate before they parse,
 * format or count. Small helpers turn text and calendar dates into values and back, and the tests
 * compare the results with fixed numbers or with a round trip. The calls report failure through an
 * error code and write results through pointers, so outputs often start with an impossible number
 * that shows whether they were written.
 */
#include "core/cs/ZUVCSTimecode.h"

#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Text form of a value ("" when it cannot be formatted).
std::string text(ZUVCSTimecodeValue tc) {
    // The longest text the tests format, a date with a time, asks for 24 bytes including the
    // terminator, so 32 leaves room.
    char buffer[32];
    return zuvCSTimecode_timecodeToString(&tc, buffer, sizeof buffer) == ZUVPLUGIN_NOERR ? buffer : "";
}

// Expects success unless the caller names another error, and returns the value even after a
// refusal, so that callers can also check what a failed parse leaves behind.
ZUVCSTimecodeValue parse(const char *s, ZUVErr expected = ZUVPLUGIN_NOERR) {
    // Starts at a non-zero value, so a caller that expects 0 after a refused or ignored text knows
    // the parser wrote that 0.
    ZUVCSTimecodeValue tc = 0x1234;
    EXPECT_EQ(zuvCSTimecode_initWithString(&tc, s), expected) << s;
    return tc;
}

// Takes day and month counted from 1 and stores them counted from 0: 25 December 2023 becomes
// 2023, 11 and 24 in the upper fields. A day or month of 0 would wrap round and spill into the
// neighbouring bits. The frame count is not checked against the current rate.
ZUVCSTimecodeValue dated(uint32_t day, uint32_t month, uint32_t year, uint32_t frames) {
    // The casts to 64 bits must come before the shifts, since shifting a 32-bit number by 32 or
    // more is undefined.
    return uint64_t(year) << 48 | uint64_t(month - 1) << 40 | uint64_t(day - 1) << 32 | frames;
}

// Reads the count for the rate set at that moment, so a result kept across a rate change is stale.
uint32_t framesPerDay() {
    uint32_t n = 0;
    zuvCSTimecode_getFramesPerDay(&n);
    return n;
}

class ZUVCSTimecodeTest : public ::testing::Test {
  protected:
    // Tests leave other rates behind, so each one starts again from 25 frames per second, where an
    // hour is 90000 frames and a day 2160000. A fatal failure here keeps the test body from
    // running.
    void SetUp() override { ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate25), ZUVPLUGIN_NOERR); }
};

// Pins the time zone to central Europe (with its daylight-saving rule) for the test's life.
class PinnedTimeZone {
  public:
    PinnedTimeZone() {
        // The old text is copied because the pointer from getenv may no longer hold once setenv
        // has changed the variable. The separate flag tells an unset variable from one set to an
        // empty text.
        if (const char *old = std::getenv("TZ")) had_ = true, old_ = old;
        // One hour ahead of UTC in winter and two in summer, from the last Sunday of March to the
        // last Sunday of October. Spelling the rule out means no time zone database is needed.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // Makes the C library take up the changed variable; the destructor repeats this after
        // putting the old setting back.
        tzset();
    }
    ~PinnedTimeZone() {
        had_ ? setenv("TZ", old_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};

} // namespace

// The rows stand in the order of the rate indices, so a new rate needs a row at its own position.
// The drop-frame totals leave out two numbers (four at 59.94) in 54 minutes of an hour: 30 * 86400
// - 2 * 54 * 24 = 2589408.
TEST_F(ZUVCSTimecodeTest, FrameRateTables) {
    struct Row {
        uint32_t fps, perDay;
        double real;
        uint8_t drop;
        uint32_t duration, scale;
    } rows[] = {
        {24, 2073600, 23.98, 0, 1000, 24000}, {24, 2073600, 24, 0, 1000, 24000},
        {25, 2160000, 25, 0, 100, 2500},      {30, 2589408, 29.97, 1, 1001, 30000},
        {30, 2592000, 30, 0, 1000, 30000},    {50, 4320000, 50, 0, 100, 5000},
        {60, 5178816, 59.94, 1, 1001, 60000}, {60, 5184000, 60, 0, 1000, 60000},
    };
    for (ZUVCSFrameRateIndex i = 0; i < ZUVCSFrameRateCount; ++i) {
        ASSERT_EQ(zuvCSTimecode_setFrameRate(i), ZUVPLUGIN_NOERR);
        uint32_t fps = 0, duration = 0, scale = 0;
        double real = 0;
        // Neither 0 nor 1, so a getter that writes nothing cannot pass.
        uint8_t drop = 9;
        zuvCSTimecode_getFramesPerSecond(&fps);
        zuvCSTimecode_getRealFramesPerSecond(&real);
        zuvCSTimecode_getDropFrame(&drop);
        zuvCSTimecode_getTimeAndScale(&duration, &scale);
        EXPECT_EQ(fps, rows[i].fps) << i;
        EXPECT_EQ(framesPerDay(), rows[i].perDay) << i;
        EXPECT_DOUBLE_EQ(real, rows[i].real) << i;
        EXPECT_EQ(drop, rows[i].drop) << i;
        EXPECT_EQ(duration, rows[i].duration) << i;
        EXPECT_EQ(scale, rows[i].scale) << i;
    }
    // An unknown index leaves the rate as it was.
    EXPECT_EQ(zuvCSTimecode_setFrameRate(8), ZUVPLUGIN_INVALID_FRAME_RATE_ERR);
    // The loop ended on the last rate, a true 60 frames per second, and 60 * 86400 = 5184000 shows
    // it is still in force.
    EXPECT_EQ(framesPerDay(), 5184000u);
}

// Drop-frame counting skips numbers, not pictures: at 29.97 the numbers 00 and 01 are left out at
// the start of a minute, except in minutes divisible by ten. The pairs step over both kinds of
// minute, over an hour and over midnight, where a value without a date returns to 0.
TEST_F(ZUVCSTimecodeTest, DropFrameBoundaries) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate2997DropFrame), ZUVPLUGIN_NOERR);
    struct Tick {
        const char *from, *to;
    } ticks[] = {{"00:00:59:29", "00:01:00;02"}, {"00:09:59:29", "00:10:00;00"}, {"00:10:59:29", "00:11:00;02"},
                 {"00:59:59:29", "01:00:00;00"}, {"23:59:59:29", "00:00:00;00"}};
    for (const auto &t : ticks) {
        ZUVCSTimecodeValue tc = parse(t.from);
        ASSERT_EQ(zuvCSTimecode_tick(&tc), ZUVPLUGIN_NOERR);
        EXPECT_EQ(text(tc), t.to) << t.from;
    }
    ZUVCSTimecodeValue hour = parse("01:00:00:00");
    // An hour has 30 * 3600 = 108000 numbers, less 2 in 54 of its 60 minutes: 108000 - 108 =
    // 107892.
    EXPECT_EQ(hour, 107892u);
    EXPECT_EQ(framesPerDay(), 2589408u);
    // A number that drop-frame counting skips is refused, not moved to the next one, and the value
    // is set to 0.
    EXPECT_EQ(parse("00:01:00:00", ZUVPLUGIN_ILLEGAL_TIMECODE_ERR), 0u);
    parse("00:01:00:01", ZUVPLUGIN_ILLEGAL_TIMECODE_ERR);
    // Minute 0 uses the counts 0 to 1799, so the first number that exists in minute 1 has count
    // 1800. Ten minutes hold 18000 - 9 * 2 = 17982 frames.
    EXPECT_EQ(parse("00:01:00:02"), 1800u);
    EXPECT_EQ(parse("00:10:00:00"), 17982u);

    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate5994DropFrame), ZUVPLUGIN_NOERR);
    // At 59.94 four numbers are skipped instead of two, so ten minutes hold 36000 - 9 * 4 = 35964
    // frames.
    for (const char *illegal : {"00:01:00:00", "00:01:00:01", "00:01:00:02", "00:01:00:03"})
        parse(illegal, ZUVPLUGIN_ILLEGAL_TIMECODE_ERR);
    EXPECT_EQ(parse("00:01:00:04"), 3600u);
    EXPECT_EQ(parse("00:10:00:00"), 35964u);
    EXPECT_EQ(parse("01:00:00:00"), 215784u);
    ZUVCSTimecodeValue tc = parse("00:00:59:59");
    zuvCSTimecode_tick(&tc);
    EXPECT_EQ(text(tc), "00:01:00;04");
}

// Splits a count into its four fields and builds it again from them, for a whole hour of counts.
// Any slip in the drop-frame arithmetic, in either direction, breaks the match for some count.
TEST_F(ZUVCSTimecodeTest, FieldsFindEveryPositionOfAnHour) {
    for (ZUVCSFrameRateIndex i : {ZUVCSFrameRate25, ZUVCSFrameRate2997DropFrame, ZUVCSFrameRate5994DropFrame}) {
        ASSERT_EQ(zuvCSTimecode_setFrameRate(i), ZUVPLUGIN_NOERR);
        // The division is exact at drop-frame rates too, because the skipping pattern repeats
        // every ten minutes: 2589408 / 24 = 107892.
        const uint32_t perHour = framesPerDay() / 24;
        uint32_t wrong = 0;
        for (uint32_t count = perHour * 5; count < perHour * 6; ++count) {
            ZUVCSTimecodeValue tc = count, rebuilt = 0;
            uint32_t h = 0, m = 0, s = 0, f = 0;
            zuvCSTimecode_getHours(&tc, &h);
            zuvCSTimecode_getMinutes(&tc, &m);
            zuvCSTimecode_getSeconds(&tc, &s);
            zuvCSTimecode_getFrames(&tc, &f);
            // Mismatches are counted and checked once after the loop, so a broken conversion gives
            // one message per rate rather than many thousands.
            if (zuvCSTimecode_initWithTimecodeFields(&rebuilt, h, m, s, f) != ZUVPLUGIN_NOERR || rebuilt != tc) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << "rate " << i;
    }
}

TEST_F(ZUVCSTimecodeTest, TextRoundTripsAtEveryRate) {
    for (ZUVCSFrameRateIndex i = 0; i < ZUVCSFrameRateCount; ++i) {
        ASSERT_EQ(zuvCSTimecode_setFrameRate(i), ZUVPLUGIN_NOERR);
        uint32_t fps = 0;
        zuvCSTimecode_getFramesPerSecond(&fps);
        const uint32_t perDay = framesPerDay(), perHour = perDay / 24;
        // Chosen around the places where a field carries. At drop-frame rates some land beside the
        // boundary: at 29.97, 600 * fps is 18000, which is 18 frames past 00:10:00;00 at count
        // 17982.
        const std::vector<uint32_t> counts = {0,           1,           fps - 1,         fps,          60 * fps - 1,
                                              60 * fps,    60 * fps + 1, 600 * fps - 20, 600 * fps,    perHour - 1,
                                              perHour,     perHour + 12345, perDay / 2 + 7, perDay - 1};
        for (uint32_t count : counts) {
            // The leap day makes the trip also cover a date that exists only in some years.
            ZUVCSTimecodeValue tc = dated(29, 2, 2024, count);
            std::string t = text(tc);
            for (char &c : t)
                if (c == ';') c = ':'; // the parser reads ":" only
            EXPECT_EQ(parse(t.c_str()), tc) << "rate " << i << ": " << t;
            // With the date bits at 0 the text has no date part, so this takes the shorter path
            // through both formatter and parser.
            ZUVCSTimecodeValue timeOnly = count;
            t = text(timeOnly);
            for (char &c : t)
                if (c == ';') c = ':';
            EXPECT_EQ(parse(t.c_str()), timeOnly) << "rate " << i << ": " << t;
        }
    }
}

TEST_F(ZUVCSTimecodeTest, ParsingForms) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate2997DropFrame), ZUVPLUGIN_NOERR);
    // Without a frame field the time means the first frame that exists in that second. That is 00
    // here, but 02 in the next line, since minute 1 has no 00 or 01, and 00 again in minute 10.
    EXPECT_EQ(text(parse("01:02:03")), "01:02:03;00");
    EXPECT_EQ(text(parse("01:01:00")), "01:01:00;02");
    EXPECT_EQ(text(parse("01:10:00")), "01:10:00;00");
    parse("01:00:00;02", ZUVPLUGIN_PARAM_ERR);
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate5994DropFrame), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(parse("01:01:00")), "01:01:00;04");

    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate25), ZUVPLUGIN_NOERR);
    ZUVCSTimecodeValue tc = parse("25.12.2023 10:00:00:00");
    uint32_t day = 0, month = 0, year = 0;
    zuvCSTimecode_getDay(&tc, &day);
    zuvCSTimecode_getMonth(&tc, &month);
    zuvCSTimecode_getYear(&tc, &year);
    // The getters return day and month as stored, counted from 0, while the text shows them
    // counted from 1. The year is the plain number.
    EXPECT_EQ(day, 24u);
    EXPECT_EQ(month, 11u);
    EXPECT_EQ(year, 2023u);
    EXPECT_EQ(text(tc), "25.12.2023 10:00:00:00");

    // Text without a colon is taken as a frame count. Two fields or five are no known form: they
    // give 0 but no error, so a caller cannot tell them from midnight by the error code.
    EXPECT_EQ(parse("1234"), 1234u);
    EXPECT_EQ(parse("12:30"), 0u);
    EXPECT_EQ(parse("1:2:3:4:5"), 0u);
    // A character that is not a digit inside a field is an error, unlike a wrong number of fields,
    // and it also leaves 0.
    EXPECT_EQ(parse("1a:00:00:00", ZUVPLUGIN_PARAM_ERR), 0u);
    parse("-1:00:00:00", ZUVPLUGIN_PARAM_ERR);
    parse("25.1x.2023 10:00:00:00", ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(parse("25.12 10:00:00:00"), 900000u); // a date without three parts is ignored
    EXPECT_EQ(parse("10:00:00:00 trailing words"), 900000u);
    parse("\xC3", ZUVPLUGIN_MEMALLOC_ERR); // not UTF-8
}

TEST_F(ZUVCSTimecodeTest, CarryingAcrossDaysMonthsAndYears) {
    const uint32_t last = framesPerDay() - 1;
    ZUVCSTimecodeValue tc = dated(31, 12, 2023, last);
    // One frame past the last of the year has to carry through day, month and year together.
    ASSERT_EQ(zuvCSTimecode_addFrames(&tc, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(tc, dated(1, 1, 2024, 0));

    // Covers the century rule as well: 2000 is a leap year because 400 divides it, 1900 is not.
    // The expected day comes from the library's own helper; the calendar test below checks these
    // four years against fixed numbers.
    for (uint32_t year : {2024u, 2000u, 2023u, 1900u}) {
        tc = dated(1, 3, year, 0);
        ASSERT_EQ(zuvCSTimecode_subtractFrames(&tc, 1), ZUVPLUGIN_NOERR);
        const uint32_t lastDayOfFebruary = zuvCSTimecodePrv_isLeapYear(year) ? 29 : 28;
        EXPECT_EQ(tc, dated(lastDayOfFebruary, 2, year, last)) << year;
    }

    // Several days at once: back and forth give the same value.
    tc = dated(15, 1, 2024, 100);
    ASSERT_EQ(zuvCSTimecode_addHours(&tc, 24 * 400), ZUVPLUGIN_NOERR);
    // 366 days lead to 15 January 2025, and the other 34 to 18 February.
    EXPECT_EQ(tc, dated(18, 2, 2025, 100));
    ASSERT_EQ(zuvCSTimecode_subtractHours(&tc, 24 * 400), ZUVPLUGIN_NOERR);
    EXPECT_EQ(tc, dated(15, 1, 2024, 100));

    tc = dated(10, 11, 2023, 0);
    zuvCSTimecode_addMonths(&tc, 14);
    EXPECT_EQ(tc, dated(10, 1, 2025, 0));
    zuvCSTimecode_subtractMonths(&tc, 13);
    EXPECT_EQ(tc, dated(10, 12, 2023, 0));
    // More years than the value holds: the year stops at 0 instead of wrapping round.
    zuvCSTimecode_subtractYears(&tc, 3000);
    uint32_t year = 1;
    zuvCSTimecode_getYear(&tc, &year);
    EXPECT_EQ(year, 0u);

    int32_t notMidnight = 9;
    tc = 1;
    ASSERT_EQ(zuvCSTimecode_tickDown(&tc, &notMidnight), ZUVPLUGIN_NOERR);
    // Stepping down from frame 1 lands on frame 0, and the flag turns 0 at midnight. It began at
    // 9, so it was written.
    EXPECT_EQ(notMidnight, 0);
}

TEST_F(ZUVCSTimecodeTest, DurationsAndMultiplication) {
    ZUVCSTimecodeValue tenHours = parse("10:00:00:00"), result = 0;
    ASSERT_EQ(zuvCSTimecode_initByMultiplyingTimecode(&result, &tenHours, 3), ZUVPLUGIN_NOERR);
    EXPECT_EQ(result, framesPerDay() - 1); // past a day: the last frame of a day, no date
    ASSERT_EQ(zuvCSTimecode_initByMultiplyingTimecode(&result, &tenHours, 2), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(result), "20:00:00:00");

    ZUVCSTimecodeValue a = dated(5, 6, 2024, 1000), b = dated(5, 6, 2024, 4000);
    // The result is the second timecode minus the first. A last argument of 1 asks for a plain
    // duration; 0 keeps the date, which both operands share here.
    ASSERT_EQ(zuvCSTimecode_initBySubtractingTimecodes(&result, &a, &b, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(result, 3000u);
    ASSERT_EQ(zuvCSTimecode_initBySubtractingTimecodes(&result, &a, &b, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(result, dated(5, 6, 2024, 3000));
    b = dated(6, 6, 2024, 500);
    ASSERT_EQ(zuvCSTimecode_initBySubtractingTimecodes(&result, &a, &b, 1), ZUVPLUGIN_NOERR);
    // Across one midnight the result is still exact: the rest of the first day, 2160000 - 1000,
    // plus 500.
    EXPECT_EQ(result, framesPerDay() - 500u);
    b = dated(8, 6, 2024, 500);
    ASSERT_EQ(zuvCSTimecode_initBySubtractingTimecodes(&result, &a, &b, 1), ZUVPLUGIN_NOERR);
    // Three days apart is more than a duration can hold, so it stops at the last frame of a day,
    // as the multiplication does.
    EXPECT_EQ(result, framesPerDay() - 1);

    ZUVCSTimecodeValue sum = 0, duration = parse("01:00:00:00");
    ASSERT_EQ(zuvCSTimecode_initByAddingTimecodes(&sum, &duration, &a), ZUVPLUGIN_NOERR);
    // The duration carries no date, so the sum takes that of the other operand.
    EXPECT_EQ(sum, dated(5, 6, 2024, 1000 + 90000));
}

TEST_F(ZUVCSTimecodeTest, DifferencesAndComparison) {
    // Signed and 64 bits wide, so that the negative differences and the products below do not
    // wrap.
    const int64_t perDay = framesPerDay();
    struct Case {
        ZUVCSTimecodeValue a, b;
        int64_t frames;
    } cases[] = {
        {dated(1, 1, 2024, 10), dated(1, 1, 2024, 4), -6},
        {dated(28, 2, 2024, 0), dated(1, 3, 2024, 5), 2 * perDay + 5},
        {dated(31, 12, 2022, 7), dated(1, 1, 2025, 7), (1 + 365 + 366) * perDay},
        {dated(1, 1, 2025, 7), dated(31, 12, 2022, 7), -(1 + 365 + 366) * perDay},
    };
    for (const auto &c : cases) {
        int64_t frames = 0;
        ASSERT_EQ(zuvCSTimecode_differenceInFrames(&c.a, &c.b, &frames), ZUVPLUGIN_NOERR);
        EXPECT_EQ(frames, c.frames);
    }
    ZUVCSTimecodeValue early = dated(1, 1, 2024, 50), late = dated(1, 1, 2024, 25 * 60 + 50);
    double seconds = 0;
    // The later value goes first and the result is positive, whereas differenceInFrames counts
    // from its first argument to its second. Swapping one call for the other flips the sign.
    ASSERT_EQ(zuvCSTimecode_differenceInSeconds(&late, &early, &seconds), ZUVPLUGIN_NOERR);
    EXPECT_DOUBLE_EQ(seconds, 60.0);
    int32_t order = 9, same = 9;
    zuvCSTimecode_compare(&early, &late, &order);
    EXPECT_EQ(order, -1);
    zuvCSTimecode_compare(&late, &early, &order);
    EXPECT_EQ(order, 1);
    ZUVCSTimecodeValue invalid = early;
    zuvCSTimecode_setInvalidTimecode(&invalid);
    EXPECT_EQ(zuvCSTimecode_compare(&invalid, &early, &order), ZUVPLUGIN_INVALID_TIMECODE_ERR);
    zuvCSTimecode_isSameTimecode(&invalid, &invalid, &same);
    // An invalid value does not equal anything here, not even itself, so this call cannot be used
    // to detect one.
    EXPECT_EQ(same, 0);
    zuvCSTimecode_isSameDay(&early, &late, &same);
    EXPECT_EQ(same, 1);
    int64_t frames = 0;
    EXPECT_EQ(zuvCSTimecode_differenceInFrames(&early, &invalid, &frames), ZUVPLUGIN_INVALID_TIMECODE_ERR);
}

TEST_F(ZUVCSTimecodeTest, InvalidValuesAreRefused) {
    ZUVCSTimecodeValue tc = dated(3, 4, 2024, 0);
    zuvCSTimecode_setInvalidTimecode(&tc);
    const ZUVCSTimecodeValue before = tc;
    EXPECT_EQ(zuvCSTimecode_checkValidTimecode(&tc), ZUVPLUGIN_INVALID_TIMECODE_ERR);
    EXPECT_EQ(zuvCSTimecode_addSeconds(&tc, 1), ZUVPLUGIN_INVALID_TIMECODE_ERR);
    EXPECT_EQ(zuvCSTimecode_addMinutes(&tc, 1), ZUVPLUGIN_INVALID_TIMECODE_ERR);
    EXPECT_EQ(zuvCSTimecode_addHours(&tc, 1), ZUVPLUGIN_INVALID_TIMECODE_ERR);
    EXPECT_EQ(zuvCSTimecode_subtractSeconds(&tc, 1), ZUVPLUGIN_INVALID_TIMECODE_ERR);
    EXPECT_EQ(zuvCSTimecode_tick(&tc), ZUVPLUGIN_INVALID_TIMECODE_ERR);
    EXPECT_EQ(zuvCSTimecode_snapToMinute(&tc, 5), ZUVPLUGIN_INVALID_TIMECODE_ERR);
    // A refused change leaves the value bit for bit as it was.
    EXPECT_EQ(tc, before);
    uint32_t out = 77;
    EXPECT_EQ(zuvCSTimecode_getHours(&tc, &out), ZUVPLUGIN_INVALID_TIMECODE_ERR);
    EXPECT_EQ(zuvCSTimecode_getFrames(&tc, &out), ZUVPLUGIN_INVALID_TIMECODE_ERR);
    EXPECT_EQ(zuvCSTimecode_getBCDFromTimecode(&tc, &out), ZUVPLUGIN_INVALID_TIMECODE_ERR);
    // Refused getters leave the output alone, so a caller that ignores the error keeps its old
    // number.
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(zuvCSTimecode_getDay(&tc, &out), ZUVPLUGIN_NOERR); // the date of an invalid value is kept
    EXPECT_EQ(out, 2u);
    // A missing value is a caller error: it stops with the argument's name where assertions are compiled in.
#ifdef NDEBUG
    EXPECT_EQ(zuvCSTimecode_getHours(nullptr, &out), ZUVPLUGIN_PARAM_ERR);
#else
    // The call runs in a child process that must die, and its error output must contain the
    // argument's name.
    EXPECT_DEATH(zuvCSTimecode_getHours(nullptr, &out), "tc");
#endif
}

TEST_F(ZUVCSTimecodeTest, FieldsAndSnapping) {
    ZUVCSTimecodeValue tc = parse("07:45:31:12");
    uint32_t h = 0, m = 0, s = 0, f = 0;
    zuvCSTimecode_getHours(&tc, &h);
    zuvCSTimecode_getMinutes(&tc, &m);
    zuvCSTimecode_getSeconds(&tc, &s);
    zuvCSTimecode_getFrames(&tc, &f);
    EXPECT_EQ((std::vector<uint32_t>{h, m, s, f}), (std::vector<uint32_t>{7, 45, 31, 12}));
    ASSERT_EQ(zuvCSTimecode_setMinutes(&tc, 2), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(tc), "07:02:31:12");
    // Frame numbers run from 0 to 24 at this rate, so 25 is refused rather than carried into the
    // seconds.
    EXPECT_EQ(zuvCSTimecode_setFrames(&tc, 25), ZUVPLUGIN_ILLEGAL_TIMECODE_ERR);

    tc = parse("07:47:31:12");
    ZUVCSTimecodeValue copy = tc;
    // Snapping goes down, not to the nearest step. A step of 0 minutes acts like 1, and a step may
    // exceed an hour: with 180 the 467 minutes of 07:47 fall back to 360, which is 06:00.
    zuvCSTimecode_snapToMinute(&copy, 15);
    EXPECT_EQ(text(copy), "07:45:00:00");
    copy = tc;
    zuvCSTimecode_snapToMinute(&copy, 0);
    EXPECT_EQ(text(copy), "07:47:00:00");
    copy = tc;
    zuvCSTimecode_snapToMinute(&copy, 180);
    EXPECT_EQ(text(copy), "06:00:00:00");
    // Unlike the minute version, snapping to hours refuses a step of 0.
    EXPECT_EQ(zuvCSTimecode_snapToHour(&copy, 0), ZUVPLUGIN_PARAM_ERR);

    ZUVCSTimecodeValue duration = 0;
    zuvCSTimecode_initWithTimecodeFieldsForDuration(&duration, 1, 2, 3, 4);
    EXPECT_EQ(duration, 90000u + 2 * 1500 + 3 * 25 + 4);
    zuvCSTimecode_initWithTimeAndScale(&duration, 3003, 100);
    EXPECT_EQ(duration, 750u); // 30.03 s at 25 fps, truncated
    EXPECT_EQ(zuvCSTimecode_initWithTimeAndScale(&duration, 1, 0), ZUVPLUGIN_PARAM_ERR);
    uint32_t frames = 0;
    zuvCSTimecode_convertMillisecondsToDuration(2000, &frames);
    EXPECT_EQ(frames, 50u);
}

TEST_F(ZUVCSTimecodeTest, TextBuffersAndPrinting) {
    char buffer[32];
    ZUVCSTimecodeValue timeOnly = parse("10:00:00:00"), withDate = parse("24.12.2023 18:30:00:12");
    // The text has 11 characters and needs a twelfth byte for the terminator. With a date the
    // smallest accepted size is 24.
    EXPECT_EQ(zuvCSTimecode_timecodeToString(&timeOnly, buffer, 11), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    ASSERT_EQ(zuvCSTimecode_timecodeToString(&timeOnly, buffer, 12), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buffer, "10:00:00:00");
    EXPECT_EQ(zuvCSTimecode_timecodeToString(&withDate, buffer, 23), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    ASSERT_EQ(zuvCSTimecode_timecodeToString(&withDate, buffer, 24), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buffer, "24.12.2023 18:30:00:12");

    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate2997DropFrame), ZUVPLUGIN_NOERR);
    ZUVCSTimecodeValue tc = parse("10:01:00:02");
    testing::internal::CaptureStdout();
    zuvCSTimecode_print(&tc);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "10:01:00;02\n");
}

TEST_F(ZUVCSTimecodeTest, BCDWords) {
    ZUVCSTimecodeValue tc = 99;
    testing::internal::CaptureStderr();
    // Two decimal digits stand in each byte, from hours down to frames, so this word asks for
    // frame 40, which 25 frames per second do not have. The refusal is printed to the error
    // stream, and the value is still overwritten: it reads 10:00:00:00 afterwards, not 99.
    EXPECT_EQ(zuvCSTimecode_initWithBCD(&tc, 0x10203040), ZUVPLUGIN_ILLEGAL_TIMECODE_ERR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Illegal timecode 10:20:30:40\n");
    EXPECT_EQ(text(tc), "10:00:00:00");

    ASSERT_EQ(zuvCSTimecode_initWithBCD(&tc, 0x23595924), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(tc), "23:59:59:24");
    uint32_t bcd = 0;
    ASSERT_EQ(zuvCSTimecode_getBCDFromTimecode(&tc, &bcd), ZUVPLUGIN_NOERR);
    EXPECT_EQ(bcd, 0x23595924u);

    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate2997DropFrame), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSTimecode_initWithBCD(&tc, 0x01010002), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(tc), "01:01:00;02");
    zuvCSTimecode_getBCDFromTimecode(&tc, &bcd);
    EXPECT_EQ(bcd, 0x01010002u);
    // A null target returns an error here in debug builds too, where getHours stops the program.
    EXPECT_EQ(zuvCSTimecode_initWithBCD(nullptr, 0), ZUVPLUGIN_PARAM_ERR);
}

// The day of the year counts from 1, unlike the stored day: 1 March 2024 is 31 + 29 + 1 = 61, and
// in 2023 it is 60.
TEST_F(ZUVCSTimecodeTest, CalendarQueries) {
    struct Case {
        ZUVCSTimecodeValue tc;
        int32_t leap;
        uint32_t daysInYear, dayOfYear, daysInMonth;
    } cases[] = {
        {dated(1, 3, 2024, 0), 1, 366, 61, 31},   {dated(29, 2, 2024, 0), 1, 366, 60, 29},
        {dated(1, 3, 2023, 0), 0, 365, 60, 31},   {dated(31, 12, 1900, 0), 0, 365, 365, 31},
        {dated(15, 2, 2000, 0), 1, 366, 46, 29},  {dated(30, 4, 2021, 0), 0, 365, 120, 30},
    };
    for (const auto &c : cases) {
        int32_t leap = 9;
        uint32_t inYear = 0, ofYear = 0, inMonth = 0;
        zuvCSTimecode_isLeapYear(&c.tc, &leap);
        zuvCSTimecode_getDaysInYear(&c.tc, &inYear);
        zuvCSTimecode_getDaysThisYear(&c.tc, &ofYear);
        zuvCSTimecode_getDaysInMonth(&c.tc, &inMonth);
        EXPECT_EQ(leap, c.leap);
        EXPECT_EQ(inYear, c.daysInYear);
        EXPECT_EQ(ofYear, c.dayOfYear);
        EXPECT_EQ(inMonth, c.daysInMonth);
    }
}

TEST_F(ZUVCSTimecodeTest, DatesInTheLocalTimeZone) {
    PinnedTimeZone zone;
    // 31 March 2024 01:30:00.500 UTC is 03:30:00.500 summer time in central Europe.
    const ZUVAbsoluteTime when = 1711848600.5 - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970;
    ZUVDateRef date = ZUVDateCreate(when);
    ASSERT_NE(date, nullptr);
    ZUVCSTimecodeValue tc = 0, day = 0;
    // The last argument chooses whether the time of day is kept; with 0 the value stands at
    // midnight of the local date. Half a second is 12.5 frames at this rate, cut to frame 12.
    ASSERT_EQ(zuvCSTimecode_initWithDate(&tc, date, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(tc), "31.3.2024 03:30:00:12");
    ASSERT_EQ(zuvCSTimecode_initWithDate(&day, date, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(day, dated(31, 3, 2024, 0));
    ZUVDateRelease(date);

    ZUVDateRef back = nullptr;
    ASSERT_EQ(zuvCSTimecode_createCFDate(&tc, &back), ZUVPLUGIN_NOERR);
    // The way back knows only the frame, so the half second returns as 12 / 25 = 0.48 s.
    EXPECT_DOUBLE_EQ(ZUVDateGetAbsoluteTime(back), when - 0.5 + 12.0 / 25.0);
    // The caller owns the created date and has to release it before the pointer is used for the
    // next one.
    ZUVDateRelease(back);

    // Winter time: 15 January 2024 23:10:05 local is 22:10:05 UTC.
    tc = parse("15.1.2024 23:10:05:00");
    ASSERT_EQ(zuvCSTimecode_createCFDate(&tc, &back), ZUVPLUGIN_NOERR);
    EXPECT_DOUBLE_EQ(ZUVDateGetAbsoluteTime(back), 1705356605.0 - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970);
    ZUVDateRelease(back);

    ZUVCSTimecodeValue now = 0;
    int32_t today = 0;
    ASSERT_EQ(zuvCSTimecode_initWithNow(&now), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSTimecode_isToday(&now, &today), ZUVPLUGIN_NOERR);
    // Only a run across local midnight could see another day.
    if (!today) {
        ZUVCSTimecodeValue again = 0;
        zuvCSTimecode_initWithNow(&again);
        zuvCSTimecode_isToday(&again, &today);
    }
    EXPECT_EQ(today, 1);
}

TEST_F(ZUVCSTimecodeTest, DateAtDropFrameRateFindsTheMinute) {
    PinnedTimeZone zone;
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate2997DropFrame), ZUVPLUGIN_NOERR);
    // 10:01:00.000 local (09:01:00 UTC) on 10 January 2024: the first frame of minute 1.
    ZUVDateRef date = ZUVDateCreate(1704877260.0 - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970);
    ZUVCSTimecodeValue tc = 0;
    ASSERT_EQ(zuvCSTimecode_initWithDate(&tc, date, 1), ZUVPLUGIN_NOERR);
    ZUVDateRelease(date);
    // Scaling the 36060 seconds since midnight by 29.97 would give about 1080718, which reads
    // 10:00:59;28. The expected count is 1080720, so the clock's hour, minute and second must
    // decide, not the elapsed time.
    EXPECT_EQ(text(tc), "10.1.2024 10:01:00;02");
}

// A time that is a whole number of frames gives that frame even where the
// division lands a rounding error below it; a real fraction is still cut.
TEST_F(ZUVCSTimecodeTest, TimesOnAFrameGiveThatFrame) {
    // The first two rows bound how much rounding may be forgiven: at 29.97, 1001 / 30000 s comes
    // to 0.999999 of a frame and must give 1, while 1000 / 30000 s comes to 0.999 and must give 0.
    struct Case {
        ZUVCSFrameRateIndex rate;
        uint32_t time, scale, frames;
    } cases[] = {
        {ZUVCSFrameRate2997DropFrame, 1001, 30000, 1},
        {ZUVCSFrameRate2997DropFrame, 1000, 30000, 0}, // 0.999 of a frame
        {ZUVCSFrameRate5994DropFrame, 1001, 60000, 1},
        {ZUVCSFrameRate2398, 1001, 24000, 1},
        {ZUVCSFrameRate25, 3, 75, 1},
        {ZUVCSFrameRate25, 59, 1000, 1}, // 1.475 frames
    };
    for (const auto &c : cases) {
        ASSERT_EQ(zuvCSTimecode_setFrameRate(c.rate), ZUVPLUGIN_NOERR);
        ZUVCSTimecodeValue tc = 0;
        ASSERT_EQ(zuvCSTimecode_initWithTimeAndScale(&tc, c.time, c.scale), ZUVPLUGIN_NOERR);
        // No rate here has a frame 99, so a getter that writes nothing would show up.
        uint32_t frames = 99;
        ASSERT_EQ(zuvCSTimecode_getFrames(&tc, &frames), ZUVPLUGIN_NOERR);
        EXPECT_EQ(frames, c.frames) << c.time << "/" << c.scale << " at rate " << c.rate;
    }
}
