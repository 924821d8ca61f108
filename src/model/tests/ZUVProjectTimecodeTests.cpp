/*
 * Pins down the arithmetic and text forms of a timecode that combines a frame position within a
 * day with an optional calendar date. How frames map to labels depends on a class-wide rate, so a
 * test selects the rate first and builds its values afterwards. Results are checked as raw ticks,
 * as frames since midnight or as text, depending on whether the date matters. Calendar conversions
 * also depend on the process time zone, which the fixture fixes to one with daylight saving.
 */
#include "model/ZUVProjectTimecode.h"

#include "core/cs/ZUVCSTimecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

using TC = ZUVProjectTimecode;

// Local time of the tests: a zone with daylight saving.
class ProjectTimecode : public ::testing::Test {
  protected:
    // The C library picks up a changed TZ through tzset, so the order of the two calls matters.
    // The rate is reset each time because many tests leave another one selected.
    void SetUp() override {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        TC::fps25();
    }
};

// The absolute time of a UTC calendar time.
ZUVAbsoluteTime utc(int year, int month, int day, int hour, int minute, int second) {
    // tm counts years from 1900 and months from 0. timegm reads the fields as UTC whatever TZ
    // says, which gives expected values that do not depend on the zone code under test. The
    // constant then shifts the Unix epoch to that of ZUVAbsoluteTime.
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return double(timegm(&t)) - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970;
}

// Day, month and year go in as people write them, counted from 1, although day() and month()
// answer from 0. The time is taken by value, so the caller's timecode keeps no date, and its frame
// position is kept despite the zeros in the clock fields.
TC dated(int day, int month, int year, TC time) {
    time.takeCalendarDataValues({year, month, day, 0, 0, 0});
    return time;
}

TEST_F(ProjectTimecode, EveryRateCodeSetsItsClassWideState) {
    struct Row {
        void (*select)();
        uint32_t code, fps, perHour;
        bool drop;
        double real;
        uint32_t fieldCode;
    };
    // Drop-frame rates lose labels, not frames: two are skipped in each minute except every tenth,
    // 54 times an hour. At 30 that is 108000 - 108 = 107892; at 60 four are skipped, giving 216000
    // - 216 = 215784.
    const Row rows[] = {
        {TC::fps2398, 0, 24, 86400, false, 24000.0 / 1001.0, 0}, {TC::fps24, 1, 24, 86400, false, 24.0, 1},
        {TC::fps25, 2, 25, 90000, false, 25.0, 2},               {TC::fps2997, 3, 30, 107892, true, 30000.0 / 1001.0, 3},
        {TC::fps30, 4, 30, 108000, false, 30.0, 4},              {TC::fps50, 5, 50, 180000, false, 50.0, 5},
        {TC::fps5994, 6, 60, 215784, true, 60000.0 / 1001.0, 6}, {TC::fps60, 7, 60, 216000, false, 60.0, 7},
    };
    for (const Row &row : rows) {
        row.select();
        SCOPED_TRACE(row.code);
        EXPECT_EQ(TC::currentFrameRate(), row.code);
        EXPECT_EQ(TC::framesPerSecond(), row.fps);
        EXPECT_EQ(TC::framesPerHour(), row.perHour);
        EXPECT_EQ(TC::framesPerDay(), 24 * row.perHour);
        EXPECT_EQ(TC::dropFrameTimecode(), row.drop);
        EXPECT_DOUBLE_EQ(TC::realFramesPerSecond(), row.real);
        EXPECT_EQ(TC::timecodeFieldFps(), row.fieldCode);
        // The last frame of the hour carries the last labels.
        const TC last = TC::withFrames(row.perHour - 1);
        // The highest frame label runs from 23 to 59, so it has two digits at every rate and needs
        // no padding.
        EXPECT_EQ(last.description(), "00:59:59:" + std::to_string(row.fps - 1));
    }
    // A code past the last rate is refused and leaves the state alone: 7 is what the final row of
    // the loop selected.
    EXPECT_FALSE(TC::setFrameRateCode(8));
    EXPECT_EQ(TC::currentFrameRate(), 7u);
}

// The core library and this class each keep a rate of their own. Selecting 29.97 here must leave
// the core at 50. Once the core is set to the same drop-frame rate, it reads the identical labels
// 23 and 12 from the raw value.
TEST_F(ProjectTimecode, RateIsIndependentOfTheCoreRate) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate50), ZUVPLUGIN_NOERR);
    TC::fps2997();
    uint32_t coreFps = 0;
    zuvCSTimecode_getFramesPerSecond(&coreFps);
    EXPECT_EQ(coreFps, 50u);
    EXPECT_EQ(TC::framesPerSecond(), 30u);
    // The same ticks mean the same labels in both where the rates agree.
    zuvCSTimecode_setFrameRate(ZUVCSFrameRate2997DropFrame);
    const TC t = TC::withHours(1, 23, 45, 12);
    uint32_t minutes = 0, frames = 0;
    zuvCSTimecode_getMinutes(&t.value(), &minutes);
    zuvCSTimecode_getFrames(&t.value(), &frames);
    EXPECT_EQ(minutes, 23u);
    EXPECT_EQ(frames, 12u);
}

// The XML form stores frames and not a clock time: one hour at 25 fps is 90000, with the date in
// front if there is one. Such text can therefore be read back correctly only at the same rate.
TEST_F(ProjectTimecode, XMLRepresentationReadsBackWithAndWithoutDate) {
    const TC hour = TC::withHours(1, 0, 0, 0);
    EXPECT_EQ(hour.XMLRepresentation(), "90000");
    EXPECT_EQ(TC::withString("90000").ticks(), hour.ticks());
    const TC christmas = dated(24, 12, 2023, hour);
    EXPECT_EQ(christmas.XMLRepresentation(), "24.12.2023 90000");
    EXPECT_EQ(TC::withString("24.12.2023 90000").ticks(), christmas.ticks());
    EXPECT_EQ(christmas.SMPTERepresentation(), "24.12.2023 01:00:00:00");
    EXPECT_EQ(TC::withString(christmas.SMPTERepresentation()).ticks(), christmas.ticks());
    // day() and month() count from 0, year() does not: 24 December 2023 answers 23, 11 and 2023,
    // while the text forms print 24.12.
    EXPECT_EQ(christmas.day(), 23u);
    EXPECT_EQ(christmas.month(), 11u);
    EXPECT_EQ(christmas.year(), 2023u);
}

TEST_F(ProjectTimecode, DropFrameSeparatorOnlyForDatedValuesAndReadBack) {
    TC::fps2997();
    // The first frame of minute 1 (position 1800) carries the labels 00:01:00:02.
    const TC duration = TC::withFrames(1800);
    // At 30 labels a second, position 1800 would be 00:01:00:00. Drop frame skips labels 0 and 1
    // of that minute, so it reads :02, and two frames later :04. An undated value prints a colon
    // here; with a date the last separator is a semicolon. The parser takes both.
    EXPECT_EQ(duration.description(), "00:01:00:02");
    const TC value = dated(24, 12, 2023, duration);
    EXPECT_EQ(value.description(), "00:01:00;02");
    EXPECT_EQ(value.descriptionWithPrefix("at "), "at 00:01:00;02");
    EXPECT_EQ(value.SMPTERepresentation(), "24.12.2023 00:01:00;02");
    EXPECT_EQ(TC::withString(value.SMPTERepresentation()).ticks(), value.ticks());
    EXPECT_EQ(TC::withString("00:01:00;02").ticks(), duration.ticks());
    EXPECT_EQ(TC::withFrames(1802).description(), "00:01:00:04");
}

// Text is split at spaces into date and time, and the time at colons. Two parts are hours and
// minutes, so "12:30" is 1080000 + 45000 frames, while a single number is a plain frame count.
// Nothing throws: text that can't be read counts as zero.
TEST_F(ProjectTimecode, ParserTakesOneToFourPartsAndReadsGarbageAsZero) {
    struct Case {
        const char *text;
        uint64_t frames;
    };
    const Case cases[] = {
        {"12:30", 12 * 90000 + 30 * 1500},
        {"12:30:10", 12 * 90000 + 30 * 1500 + 250},
        {"12:30:10:07", 12 * 90000 + 30 * 1500 + 257},
        {"1:2:3:4:5", 0},         // five parts set nothing
        {"abc", 0},               // no number
        {"", 0},
        {" 42", 42},              // two pieces: an empty date, ignored
        {"1.2 3 4", 1},           // three pieces: the time is "1.2"
        {"7x", 7},                // leading digits
        {"00:00:00:25", 0},       // a label that does not exist: the hour's start
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TC::withString(c.text).ticks(), c.frames);
    }
    // A date of other than three parts is ignored.
    EXPECT_EQ(TC::withString("24.12 100").ticks(), 100u);
}

// The sign is opposite to strcmp: 10:00 compared with 11:00 gives 1, since the argument is later.
// A sort that expects the usual sign would run backwards.
TEST_F(ProjectTimecode, CompareAnswersOneWhenTheArgumentIsLater) {
    const TC ten = TC::withHours(10), eleven = TC::withHours(11);
    EXPECT_EQ(ten.compareToTimecode(eleven), 1);
    EXPECT_EQ(eleven.compareToTimecode(ten), -1);
    EXPECT_EQ(ten.compareToTimecode(TC::withHours(10)), 0);
    // Dates order before times.
    EXPECT_EQ(dated(2, 1, 2024, TC()).compareToTimecode(dated(1, 1, 2024, eleven)), -1);
}

TEST_F(ProjectTimecode, SubtractingGivesZeroForAnEarlierEndAndCountsDays) {
    // The first argument is the start and the second the end. An end before the start gives zero,
    // not a negative or wrapped value.
    EXPECT_EQ(TC::timecodeSubtracting(TC::withHours(10), TC::withHours(9), true)->ticks(), 0u);
    EXPECT_EQ(TC::timecodeSubtracting(TC::withHours(9), TC::withHours(10), true)->ticks(), 90000u);
    // Same day, keeping the date.
    const TC a = dated(1, 1, 2024, TC::withHours(23)), b = dated(3, 1, 2024, TC::withHours(1));
    // With false as third argument the result keeps the end's date: 03:00 less 01:00 is 180000
    // frames, still dated 1.1.2024.
    auto sameDay = TC::timecodeSubtracting(TC::withHours(1), dated(1, 1, 2024, TC::withHours(3)), false);
    EXPECT_EQ(sameDay->XMLRepresentation(), "1.1.2024 180000");
    // Across days: 1 h, a whole day, 1 h.
    auto days = TC::timecodeSubtracting(a, b, true);
    // From 23:00 on the 1st to 01:00 on the 3rd is 26 hours. The whole day goes into the day field
    // and two hours remain as frames.
    EXPECT_EQ(days->day(), 1u);
    EXPECT_EQ(days->framesSinceMidnight(), 2u * 90000);
    EXPECT_FALSE(days->isDuration()); // the whole day sits in the day field
    // The fourth argument folds days into the frame count, so all 26 hours appear as ticks and no
    // day is set.
    auto frames = TC::timecodeSubtracting(a, b, true, true);
    EXPECT_EQ(frames->ticks(), 26u * 90000);
}

TEST_F(ProjectTimecode, FrameCountsBeyondADayBecomeDays) {
    // At 25 fps a day has 2160000 frames; the five beyond it stay as the position and the day
    // field becomes 1. Since that field counts from 0, it serves as a number of days in an undated
    // value. The total is 86400 s plus 5/25 s.
    const TC t = TC::withFrames(TC::framesPerDay() + 5);
    EXPECT_EQ(t.framesSinceMidnight(), 5u);
    EXPECT_EQ(t.day(), 1u);
    EXPECT_EQ(t.month(), 0u);
    EXPECT_EQ(t.year(), 0u);
    EXPECT_DOUBLE_EQ(t.totalSeconds(), 86400.0 + 0.2);
}

TEST_F(ProjectTimecode, AddingAndSubtractingCarryIntoTheCalendar) {
    TC t = dated(31, 12, 2023, TC::withHours(23, 59, 59, 24));
    // One frame past the last of the year carries through day, month and year. The two steps down
    // then borrow the same way back, to frame 23.
    t.tick();
    EXPECT_EQ(t.XMLRepresentation(), "1.1.2024 0");
    EXPECT_TRUE(t.tickDown());
    t.tickDown();
    EXPECT_EQ(t.SMPTERepresentation(), "31.12.2023 23:59:59:23");
    t.addHours(48);
    EXPECT_EQ(t.SMPTERepresentation(), "2.1.2024 23:59:59:23");
    t.subtractHours(72);
    EXPECT_EQ(t.SMPTERepresentation(), "30.12.2023 23:59:59:23");
    // Adding a day to 28 February 2024 stays in February because of the leap year; day() answers
    // 28 for the 29th.
    TC leap = dated(28, 2, 2024, TC());
    leap.addDays(1);
    EXPECT_EQ(leap.daysInMonth(), 29u);
    EXPECT_EQ(leap.day(), 28u);
    leap.addMonths(12);
    EXPECT_EQ(leap.XMLRepresentation(), "29.2.2025 0"); // the day is not adjusted
    // Years stop at 0 instead of wrapping below it.
    leap.subtractYears(3000);
    EXPECT_EQ(leap.year(), 0u);
    TC one = TC::withFrames(1);
    // An undated timecode has no day to borrow from: stepping down from frame 1 answers false,
    // whereas the dated step above answered true.
    EXPECT_FALSE(TC::withFrames(1).tickDown());
    one.subtractFrames(0);
    EXPECT_EQ(one.ticks(), 1u);
    TC borrowed = dated(1, 3, 2024, TC::withFrames(1));
    // Two frames and a day are taken from frame 1 on 1 March. The frames borrow one day, giving
    // the last frame of 29 February, and the whole day then leads to the 28th.
    borrowed.subtractFrames(2 + TC::framesPerDay());
    EXPECT_EQ(borrowed.XMLRepresentation(), "28.2.2024 " + std::to_string(TC::framesPerDay() - 1));
}

// The two calls are not inverse. Adding a day and an hour moves 10 May 12:00 to 11 May 13:00, but
// subtracting the same value takes off just the hour and stays on 11 May. Use
// subtractTimecodeIncludingDays to take the days off as well.
TEST_F(ProjectTimecode, AddTimecodeTakesItsDaysAndSubtractTimecodeIgnoresThem) {
    TC t = dated(10, 5, 2024, TC::withHours(12));
    t.addTimecode(TC::withFrames(TC::framesPerDay() + 90000));
    EXPECT_EQ(t.SMPTERepresentation(), "11.5.2024 13:00:00:00");
    t.subtractTimecode(TC::withFrames(TC::framesPerDay() + 90000));
    EXPECT_EQ(t.SMPTERepresentation(), "11.5.2024 12:00:00:00");
    t.subtractTimecodeIncludingDays(TC::withFrames(TC::framesPerDay()));
    EXPECT_EQ(t.SMPTERepresentation(), "10.5.2024 12:00:00:00");
    auto sum = TC::timecodeAdding(TC::withHours(1), t);
    EXPECT_EQ(sum->SMPTERepresentation(), "10.5.2024 13:00:00:00");
}

TEST_F(ProjectTimecode, MultiplesAndSnapping) {
    const TC tenMinutes = TC::withHours(0, 10, 0, 0);
    // Ten minutes fit 144 times into 24 hours, so 145 is refused. A zero length answers 1, which
    // avoids a division by zero, and multiplying by 0 returns the value unchanged.
    EXPECT_EQ(tenMinutes.maximumMultiplePerDay(), 144u);
    EXPECT_TRUE(tenMinutes.canMultiplyBy(144));
    EXPECT_FALSE(tenMinutes.canMultiplyBy(145));
    EXPECT_EQ(TC().maximumMultiplePerDay(), 1u);
    EXPECT_EQ(TC::timecodeMultiplying(tenMinutes, 3)->description(), "00:30:00:00");
    EXPECT_EQ(TC::timecodeMultiplying(tenMinutes, 0)->description(), "00:10:00:00");
    TC t = TC::withHours(13, 47, 31, 3);
    t.snapToMinute(15);
    EXPECT_EQ(t.description(), "13:45:00:00");
    // Snapping to minutes goes down: 13:45 is nearer to 14:00, but a grid of 120 minutes gives
    // 12:00.
    t.snapToMinute(120);
    EXPECT_EQ(t.description(), "12:00:00:00");
    TC s = TC::withHours(23, 59, 59, 20);
    // Snapping to seconds rounds to the nearest: 20 of 25 frames go up and cross midnight. The
    // undated value gets day 1, which prints as "2.1.0" because day and month are written one
    // higher than stored.
    s.snapToSeconds(1.0);
    EXPECT_EQ(s.XMLRepresentation(), "2.1.0 0"); // rounded up past midnight into the next day
}

TEST_F(ProjectTimecode, SecondsToFramesAllowForRoundingAndClamp) {
    TC::fps2997();
    // 1081080/30000 s is 36.036 s, exactly 1080 frames at 30000/1001. Floating-point division can
    // land just below such a whole number, and plain truncation would then lose a frame. The same
    // holds for 29/25 s at 25 fps.
    EXPECT_EQ(TC::withTime(1081080, 30000).framesSinceMidnight(), 1080u);
    TC::fps25();
    EXPECT_EQ(TC::withTime(29, 25).framesSinceMidnight(), 29u);
    struct Case {
        double seconds;
        uint32_t frames;
    };
    // The tolerance is small: 0.039 s is 0.975 of a frame and still gives 0. Negative numbers and
    // NaN give 0, while huge ones stop at the largest 32-bit count, which stays in the frame field
    // and is not turned into days.
    const Case cases[] = {
        {1.16, 29},       {0.039, 0},  {0.04, 1},  {-3.0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e300, 0xFFFFFFFFu}, {std::numeric_limits<double>::infinity(), 0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TC::withSeconds(c.seconds).framesSinceMidnight(), c.frames);
    }
    // A time scale of 0 gives a zero timecode and no division.
    EXPECT_EQ(TC::withTime(100, 0).ticks(), 0u);
}

TEST_F(ProjectTimecode, IllegalLabelsKeepTheHourAndTheDate) {
    TC::fps2997();
    TC t = dated(1, 6, 2024, TC());
    // With a label that doesn't exist the time falls back to the start of the given hour, 2 *
    // 107892 frames, and the date remains. The valid label 02:01:00:02 then lands 1800 frames into
    // that hour.
    t.setHours(2, 1, 0, 0); // minute 1 has no frames 0 and 1 under drop frame
    EXPECT_EQ(t.framesSinceMidnight(), 2 * TC::framesPerHour());
    EXPECT_EQ(t.year(), 2024u);
    t.setHours(2, 1, 0, 2);
    EXPECT_EQ(t.framesSinceMidnight(), 2 * TC::framesPerHour() + 1800);
}

TEST_F(ProjectTimecode, DatesUseTheZoneOffsetOfTheirOwnDay) {
    // Summer time began in Berlin at 02:00 on 26 March 2023.
    const TC summer = dated(26, 3, 2023, TC::withHours(12));
    // Noon on the 26th is UTC+2 and noon on the 25th UTC+1, so each date needs the offset valid on
    // that day, not today's. The two noons are therefore 23 hours apart, as checked below.
    EXPECT_DOUBLE_EQ(summer.toDate(), utc(2023, 3, 26, 10, 0, 0));
    const TC winter = dated(25, 3, 2023, TC::withHours(12));
    EXPECT_DOUBLE_EQ(winter.toDate(), utc(2023, 3, 25, 11, 0, 0));
    const TC old = dated(1, 7, 1999, TC::withHours(0, 0, 1, 12));
    // Twelve frames become 12/25 s. Midnight in July is 22:00 UTC on the previous day, so the UTC
    // date lies in June.
    EXPECT_DOUBLE_EQ(old.toDate(), utc(1999, 6, 30, 22, 0, 1) + 12 / 25.0);
    for (const TC &t : {summer, winter, old}) {
        SCOPED_TRACE(t.debugDescription());
        EXPECT_EQ(TC::withDate(t.toDate()).ticks(), t.ticks());
    }
    EXPECT_DOUBLE_EQ(summer.differenceInSecondsTo(winter), 23 * 3600.0);
    EXPECT_EQ(summer.descriptionWithCalendarFormat("%Y-%m-%d %H:%M"), "2023-03-26 12:00");
    // A calendar date counts month and day from 1, unlike month() and day() of the timecode.
    const ZUVProjectCalendarDate c = summer.toCalendarDate();
    EXPECT_EQ(c.year, 2023);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 26);
    EXPECT_EQ(c.hour, 12);
    EXPECT_TRUE(summer.isSameCalendarDate(c));
}

TEST_F(ProjectTimecode, FromDateReadsMillisecondsWithoutDropFrameCorrection) {
    TC::fps2997();
    // 10:00:01.500 local time on 1 January 2024 (UTC+1).
    const TC t = TC::withDate(utc(2024, 1, 1, 9, 0, 1) + 0.5);
    EXPECT_EQ(t.SMPTERepresentation(), "1.1.2024 10:00:01;15");
    const TC day = *TC::calendarDate();
    EXPECT_EQ(day.framesSinceMidnight(), 0u);
    EXPECT_TRUE(day.isToday());
}

TEST_F(ProjectTimecode, CopiesAndTakenValuesAreIndependent) {
    const auto original = TC::timecodeWithString("3.4.2025 10:00:00:00");
    // The copy has storage of its own, so the added hour doesn't reach the original.
    const auto copy = original->copy();
    copy->addHours(1);
    EXPECT_EQ(original->SMPTERepresentation(), "3.4.2025 10:00:00:00");
    EXPECT_EQ(copy->SMPTERepresentation(), "3.4.2025 11:00:00:00");
    TC t = TC::withHours(5);
    // Date and time can be taken over separately: this call leaves 05:00 alone, and
    // takeTimecodeValues below leaves the date alone.
    t.takeDateValues(*original);
    EXPECT_EQ(t.SMPTERepresentation(), "3.4.2025 05:00:00:00");
    t.takeTimecodeValues(*copy);
    EXPECT_EQ(t.SMPTERepresentation(), "3.4.2025 11:00:00:00");
    EXPECT_EQ(TC::timecodeCombiningDate(*original, TC::withHours(7))->SMPTERepresentation(), "3.4.2025 07:00:00:00");
    // The difference is signed, unlike timecodeSubtracting, which stops at zero.
    EXPECT_EQ(t.framesSinceTimecode(*original), 90000);
    EXPECT_EQ(original->framesSinceTimecode(t), -90000);
    // Without a date a timecode counts as a duration, even though its time is still 11:00.
    t.zeroDate();
    EXPECT_TRUE(t.isDuration());
    t.zeroTime();
    EXPECT_EQ(t.ticks(), 0u);
}

} // namespace
