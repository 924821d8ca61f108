/*
 * Packs a time of day and a calendar date into one 64-bit value and does frame-exact arithmetic,
 * parsing, formatting and comparison on it. The low 32 bits count frames since midnight; day,
 * month and year sit above them, with day and month counted from zero, so an undated duration has
 * a date of zero. zuvCSTimecode_setFrameRate must run first: it fills the shared rate variables
 * and three lookup tables that turn a frame position within an hour into its minute, second and
 * frame labels. Readers go from count to labels through these tables, while builders search them
 * the other way. Arithmetic works on the frame count in 64 bits and carries or borrows whole days
 * through the calendar functions. Use of the local calendar is serialised by a recursive mutex.
 */
#include "core/cs/ZUVCSTimecode.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/cs/ZUVCSMutex.h"
#include "core/cs/ZUVCSString.h"
#include "core/xpl/xplBase.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// ---- the process-wide frame-rate state ---------------------------------------------
// Set once at start-up, before other threads use timecodes, and read freely afterwards.

static uint32_t _framesPerSecond = 0;     // nominal frames per second of the count
// Frames actually counted in one hour, drop-frame skips included. It is also the length in bytes
// of each label table, so it changes together with them.
static uint32_t _framesPerHour = 0;
static uint32_t _framesPerDay = 0;
// Converts between seconds and frames, while the nominal rate builds labels. At 29.97 the labels
// run to 30 per second, but 100 seconds make 2997 frames.
static double _realFramesPerSecond = 0;
static double _millisecondsPerFrame = 0;  // frames per millisecond, despite the name
static int32_t _dropFrameTimecode = 0;
// Labels left out at the start of a minute; 0 for a rate that counts every label. The string
// parser also uses it as the first existing frame label of such a minute.
static uint32_t _droppedFramesPerMinute = 0;
// Frame, second and minute label of every frame position within an hour.
static uint8_t *_convertFrame = nullptr;
static uint8_t *_convertSecond = nullptr;
static uint8_t *_convertMinute = nullptr;
// Serialises the reading of calendar fields from dates (recursive; made by the first setFrameRate).
static ZUVCSMutex _dateFormatMutex = {};

namespace {

// The fields of a row depend on each other: framesPerHour is 3600 * fps less droppedPerMinute for
// each of the 54 minutes an hour that skip labels. For 29.97 that is 108000 - 2 * 54 = 107892, and
// for 59.94 it is 216000 - 4 * 54 = 215784.
struct FrameRateRow {
    uint32_t fps, framesPerHour, droppedPerMinute;
    double realFps;
};
// The frame-rate index is used directly as the subscript, so the order of rows must follow the
// index values. A row left out would be zero-filled without a compile error.
constexpr FrameRateRow kFrameRates[ZUVCSFrameRateCount] = {
    {24, 86400, 0, 23.98}, {24, 86400, 0, 24.0}, {25, 90000, 0, 25.0},    {30, 107892, 2, 29.97},
    {30, 108000, 0, 30.0}, {50, 180000, 0, 50.0}, {60, 215784, 4, 59.94}, {60, 216000, 0, 60.0},
};

// February has its common-year length here; daysInMonth and dayOfYear add the leap day themselves.
constexpr uint32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// ---- the packed value ----
uint32_t framesOf(ZUVCSTimecodeValue v) { return uint32_t(v & 0xFFFFFFFFu); }
// Zero-based: the first day of a month is stored as 0. Output and tm fields add 1, parsing and
// clock reading subtract 1.
uint32_t dayOf(ZUVCSTimecodeValue v) { return uint32_t(v >> 32) & 0xFF; }
// Zero-based as well, so January is 0 and the value can index kDaysInMonth directly.
uint32_t monthOf(ZUVCSTimecodeValue v) { return uint32_t(v >> 40) & 0xFF; }
uint32_t yearOf(ZUVCSTimecodeValue v) { return uint32_t(v >> 48); }
// Day, month and year as one number. Equal results mean the same day, and zero means a value
// without a date.
uint64_t dateOf(ZUVCSTimecodeValue v) { return v >> 32; }
// Only the frame half carries the invalid mark, so the date of an invalid value stays readable.
bool isInvalid(ZUVCSTimecodeValue v) { return framesOf(v) == ZUV_CS_TIMECODE_INVALID_FRAMES; }
// The frame table doubles as the flag for a chosen rate: setFramerate assigns it only once all
// three tables exist, so a non-null pointer means that the others can be read and _framesPerHour
// can be divided by.
bool rateIsSet() { return _convertFrame != nullptr; }

// Replaces the low half and keeps the date. As frames is 32 bits wide, it cannot spill into the
// day.
void setFramesOf(ZUVCSTimecodeValue *v, uint32_t frames) { *v = (*v & ~uint64_t(0xFFFFFFFFu)) | frames; }
// The mask on the new value keeps an oversized day from running into the month bits; the month and
// year setters do the same for their fields.
void setDayOf(ZUVCSTimecodeValue *v, uint32_t day) {
    *v = (*v & ~(uint64_t(0xFF) << 32)) | (uint64_t(day & 0xFF) << 32);
}
void setMonthOf(ZUVCSTimecodeValue *v, uint32_t month) {
    *v = (*v & ~(uint64_t(0xFF) << 40)) | (uint64_t(month & 0xFF) << 40);
}
// The year has 16 bits, so 65536 is stored as 0.
void setYearOf(ZUVCSTimecodeValue *v, uint32_t year) {
    *v = (*v & ~(uint64_t(0xFFFF) << 48)) | (uint64_t(year & 0xFFFF) << 48);
}
// Expects day and month already counted from zero and leaves the frame count at midnight: 1 March
// 2024 is makeDate(0, 2, 2024).
ZUVCSTimecodeValue makeDate(uint32_t day, uint32_t month, uint32_t year) {
    ZUVCSTimecodeValue v = 0;
    setDayOf(&v, day);
    setMonthOf(&v, month);
    setYearOf(&v, year);
    return v;
}

// ---- calendar ----
// Months past December (only a malformed date holds one) count as December.
uint32_t monthIndex(uint32_t month) { return month < 12 ? month : 11; }

// Month 1 is February. The month is limited before the table is read, so a month byte of 200 still
// gives a valid subscript.
uint32_t daysInMonth(uint32_t month, uint32_t year) {
    month = monthIndex(month);
    return month == 1 && zuvCSTimecodePrv_isLeapYear(year) ? 29 : kDaysInMonth[month];
}

// Turns the zero-based day into a one-based day of the year. 1 March 2024 gives 31 + 28 + 1 = 60,
// plus 1 for the leap day, hence 61. The leap day is added only after February, because 29
// February already reaches 60 through its own day index of 28.
uint32_t dayOfYear(uint32_t day, uint32_t month, uint32_t year) {
    uint32_t days = 0;
    for (uint32_t m = 0; m < monthIndex(month); ++m) days += kDaysInMonth[m];
    days += day + 1;
    if (zuvCSTimecodePrv_isLeapYear(year) && monthIndex(month) > 1) days += 1;
    return days;
}

// Days of all years before the given one, counting from year 0 (a leap year).
int64_t daysBeforeYear(uint32_t year) {
    // Year 0 has no years before it; the formula below would count year 0 itself as its extra leap
    // day.
    if (year == 0) return 0;
    // Leap years are counted up to the year before, and the final 1 stands for leap year 0. For
    // 2000: 730000 + 499 - 19 + 4 + 1 = 730485.
    int64_t y = int64_t(year) - 1;
    return 365 * int64_t(year) + y / 4 - y / 100 + y / 400 + 1;
}

// Gives consecutive days consecutive numbers across month and year ends. Only differences between
// two results are used, so the starting point does not matter.
int64_t dayNumber(ZUVCSTimecodeValue v) {
    return daysBeforeYear(yearOf(v)) + dayOfYear(dayOf(v), monthOf(v), yearOf(v));
}

// ---- labels ----
struct Labels {
    uint32_t hours, minutes, seconds, frames;
};

// Needs a rate, since it divides by _framesPerHour and reads the tables; callers run checkReadable
// first. At 29.97 a count of 109692 is hour 1 with position 1800 left, which reads as 01:01:00;02.
// Hours are not wrapped, so a count of a day or more gives 24 or higher.
Labels labelsOf(uint32_t count) {
    uint32_t position = count % _framesPerHour;
    return {count / _framesPerHour, _convertMinute[position], _convertSecond[position], _convertFrame[position]};
}

// The checks every reader of the time fields makes: a value, a valid frame count, a rate.
ZUVErr checkReadable(const ZUVCSTimecodeValue *tc) {
    ZUVCS_REQUIRE(tc);
    // The invalid mark is tested before the rate, so an invalid value reports the same error
    // whether or not a rate has been set.
    if (isInvalid(*tc)) return ZUVPLUGIN_INVALID_TIMECODE_ERR;
    if (!rateIsSet()) return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
    return ZUVPLUGIN_NOERR;
}

// A semicolon before the frames marks a drop-frame label, by the usual timecode convention.
char frameSeparator() { return _dropFrameTimecode ? ';' : ':'; }

// Whole frames in a frame count worked out from a time: a count a rounding
// error below a whole frame (within a millionth of a frame) is that frame,
// as 1001/30000 s at 29.97 frames per second is frame 1, not 0.
double wholeFrames(double frames) {
    const double below = std::trunc(frames);
    return frames - below >= 1.0 - 1e-6 ? below + 1 : below;
}

// Converting a double outside the range of uint32_t is undefined in C++, so the limits are applied
// first. A huge count stops one below the invalid mark, so a large time cannot turn into an
// invalid timecode by accident.
uint32_t clampToFrameCount(double frames) {
    if (!(frames > 0)) return 0; // negative and NaN
    if (frames >= double(ZUV_CS_TIMECODE_INVALID_FRAMES)) return ZUV_CS_TIMECODE_INVALID_FRAMES - 1;
    return uint32_t(frames);
}

// Adds or subtracts a day count that may exceed 32 bits.
void moveDays(ZUVCSTimecodeValue *tc, uint64_t days, ZUVErr (*move)(ZUVCSTimecodeValue *, uint32_t)) {
    while (days > 0) {
        const uint32_t step = days > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(days);
        move(tc, step);
        days -= step;
    }
}

// ---- arithmetic in 64 bits (so that n seconds, minutes or hours never wrap) ----
ZUVErr addFrames64(ZUVCSTimecodeValue *tc, uint64_t count) {
    ZUVCS_REQUIRE(tc);
    if (isInvalid(*tc)) return ZUVPLUGIN_INVALID_TIMECODE_ERR;
    if (!rateIsSet()) return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
    // Widened before adding, because a count near the 32-bit limit would otherwise wrap and the
    // day carry would be lost.
    uint64_t total = uint64_t(framesOf(*tc)) + count;
    // Whole days carry into the date.
    if (total >= _framesPerDay) {
        moveDays(tc, total / _framesPerDay, zuvCSTimecode_addDays);
        total %= _framesPerDay;
    }
    setFramesOf(tc, uint32_t(total));
    return ZUVPLUGIN_NOERR;
}

// Core of every subtraction. The frame count is unsigned, so a larger count has to borrow from the
// date instead of going below zero.
ZUVErr subtractFrames64(ZUVCSTimecodeValue *tc, uint64_t count) {
    ZUVCS_REQUIRE(tc);
    if (isInvalid(*tc)) return ZUVPLUGIN_INVALID_TIMECODE_ERR;
    if (!rateIsSet()) return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
    uint64_t frames = framesOf(*tc);
    if (count > frames) {
        // Borrow whole days: the first takes the frames down to the last frame
        // of the day before, each further one a full day.
        uint64_t beyond = count - frames - 1;
        // The first borrowed day is paid for by the 1 taken off in beyond. At 25 frames per
        // second, 10 less 11 gives beyond 0: one day back, at frame 2159999. For 10 less 2160011,
        // beyond is 2160000, which makes two days back, again at frame 2159999.
        moveDays(tc, 1 + beyond / _framesPerDay, zuvCSTimecode_subtractDays);
        frames = _framesPerDay - 1;
        count = beyond % _framesPerDay;
    }
    setFramesOf(tc, uint32_t(frames - count));
    return ZUVPLUGIN_NOERR;
}

// Rounds down to a multiple of unit, and the date stays. The callers make sure that unit is not
// zero. At 25 frames per second a unit of 7500 takes 10000 to 7500, so 00:06:40:00 becomes
// 00:05:00:00.
ZUVErr snapTo(ZUVCSTimecodeValue *tc, uint64_t unit) {
    uint32_t frames = framesOf(*tc);
    setFramesOf(tc, uint32_t(frames - frames % unit));
    return ZUVPLUGIN_NOERR;
}

// ---- dates ----
// The calendar fields of an absolute time in the default time zone.
struct CalendarFields {
    int year, month, day, hour, minute, second, millisecond;
};

// Reads one calendar field of a date, serialised like every use of the calendar.
int getValueFromDate(ZUVAbsoluteTime time, int CalendarFields::*field) {
    if (zuvCSMutex_lock(&_dateFormatMutex) != ZUVPLUGIN_NOERR) {
        std::printf("getValueFormDate failed!\n");
        return 0;
    }
    double unixTime = time + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970;
    // Floor, not a cast, keeps times before 1970 right: -0.25 becomes second -1 plus 750
    // milliseconds, where a cast would give second 0 and a negative rest.
    double whole = std::floor(unixTime);
    time_t seconds = time_t(whole);
    tm local{};
    CalendarFields fields{};
    if (localtime_r(&seconds, &local)) {
        fields = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  int((unixTime - whole) * 1000.0)};
        // Rounding in the multiplication could reach 1000, which would count as a full extra
        // second of frames in the caller.
        if (fields.millisecond > 999) fields.millisecond = 999;
    }
    zuvCSMutex_unlock(&_dateFormatMutex);
    return fields.*field;
}

ZUVCSTimecodeLabelTables currentTables() {
    return {_convertFrame, _convertSecond, _convertMinute, _framesPerHour, _framesPerSecond};
}

// Splits an absolute time into local calendar fields and packs them; without includeTime the frame
// count stays at midnight. The result is built in a local value, so *tc is written only at the
// end.
ZUVErr initWithAbsoluteTime(ZUVCSTimecodeValue *tc, ZUVAbsoluteTime time, bool includeTime) {
    ZUVCS_REQUIRE(tc);
    if (!rateIsSet()) return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
    // Held across all field reads, while getValueFromDate locks the same mutex again for each one.
    // This works only because the mutex is recursive; a plain one would block its own thread here.
    zuvCSMutex_lock(&_dateFormatMutex);
    tzset(); // the default time zone as it is now
    ZUVCSTimecodeValue v = makeDate(uint32_t(getValueFromDate(time, &CalendarFields::day) - 1),
                                    uint32_t(getValueFromDate(time, &CalendarFields::month) - 1),
                                    uint32_t(getValueFromDate(time, &CalendarFields::year)));
    if (includeTime) {
        uint32_t hours = uint32_t(getValueFromDate(time, &CalendarFields::hour));
        uint32_t minutes = uint32_t(getValueFromDate(time, &CalendarFields::minute));
        uint32_t seconds = uint32_t(getValueFromDate(time, &CalendarFields::second));
        uint32_t milliseconds = uint32_t(getValueFromDate(time, &CalendarFields::millisecond));
        // Frames into the second, less the two that drop-frame counting skips.
        uint32_t k = milliseconds * _framesPerSecond / 1000;
        if (_dropFrameTimecode && k >= 2) k -= 2;
        const ZUVCSTimecodeLabelTables tables = currentTables();
        // The hour goes in as a plain multiple, and the rest is looked up as a position within the
        // hour. At 25 frames per second, half a second past gives k = 500 * 25 / 1000 = 12.
        setFramesOf(&v, hours * _framesPerHour + zuvCSTimecodePrv_positionInHour(&tables, minutes, seconds, k));
    }
    zuvCSMutex_unlock(&_dateFormatMutex);
    *tc = v;
    return ZUVPLUGIN_NOERR;
}

// ---- parsing ----
// A number made of decimal digits only (an empty text reads as 0); large
// numbers stop at the largest 32-bit signed value.
bool readNumber(const std::string &text, int32_t &value) {
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
        // Limiting n after every digit keeps the next multiplication far inside 64 bits, however
        // long the text is.
        if (n > INT32_MAX) n = INT32_MAX;
    }
    value = int32_t(n);
    return true;
}

// Copies the parts into std::string, so nothing refers to the array after its release. ok tells a
// failed split from an empty one.
std::vector<std::string> separate(ZUVStringRef string, const char *separator, bool &ok) {
    std::vector<std::string> parts;
    ZUVStringArrayRef array = nullptr;
    ok = zuvCSString_separateCFString(string, separator, &array) == ZUVPLUGIN_NOERR;
    for (size_t i = 0; ok && i < ZUVStringArrayGetCount(array); ++i)
        parts.push_back(zuv::toStdString(ZUVStringArrayGetStringAtIndex(array, i)));
    ZUVStringArrayRelease(array);
    return parts;
}

// Wraps the text in a string object for the split and releases it again. A failure at either step
// shows up as an empty list.
std::vector<std::string> separate(const std::string &text, const char *separator) {
    ZUVStringRef string = zuv::createString(text);
    bool ok = string != nullptr;
    std::vector<std::string> parts = ok ? separate(string, separator, ok) : std::vector<std::string>();
    ZUVStringRelease(string);
    return parts;
}

} // namespace

// ---- frame rate ------------------------------------------------------------------------

static ZUVErr setFramerate(uint32_t fps, uint32_t framesPerHour, uint32_t dropped, double realFps) {
    // The mutex is made once and kept when the rate changes later, as replacing it could pull it
    // away from a thread that holds it.
    if (!_dateFormatMutex.m_valid) {
        if (ZUVErr err = zuvCSMutex_init(&_dateFormatMutex, ZUVCS_MUTEX_RECURSIVE)) return err;
    }
    // The new tables are complete before the old ones are freed, so a failed allocation leaves the
    // previous rate fully usable. One byte per entry is enough, since the labels stay below 60.
    auto *frame = static_cast<uint8_t *>(xpl_malloc(framesPerHour));
    auto *second = static_cast<uint8_t *>(xpl_malloc(framesPerHour));
    auto *minute = static_cast<uint8_t *>(xpl_malloc(framesPerHour));
    if (!frame || !second || !minute) {
        xpl_free(frame);
        xpl_free(second);
        xpl_free(minute);
        return ZUVPLUGIN_MEMALLOC_ERR;
    }
    zuvCSTimecodePrv_fillLabelTables(frame, second, minute, framesPerHour, fps, dropped);
    xpl_free(_convertFrame);
    xpl_free(_convertSecond);
    xpl_free(_convertMinute);
    // Tables and rate variables belong together: labelsOf divides by _framesPerHour and uses the
    // rest as a subscript into these tables, so a mixture of old and new could read past their
    // end.
    _convertFrame = frame;
    _convertSecond = second;
    _convertMinute = minute;
    _dropFrameTimecode = dropped > 0 ? 1 : 0;
    _droppedFramesPerMinute = dropped;
    _realFramesPerSecond = realFps;
    _millisecondsPerFrame = realFps / 1000.0;
    _framesPerSecond = fps;
    _framesPerHour = framesPerHour;
    _framesPerDay = 24 * framesPerHour;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex index) {
    if (index >= ZUVCSFrameRateCount) return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
    const FrameRateRow &row = kFrameRates[index];
    return setFramerate(row.fps, row.framesPerHour, row.droppedPerMinute, row.realFps);
}

// Before a rate is set this succeeds with 0, as do the next two getters.
ZUVErr zuvCSTimecode_getFramesPerSecond(uint32_t *outFps) {
    ZUVCS_REQUIRE(outFps);
    *outFps = _framesPerSecond;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_getRealFramesPerSecond(double *outFps) {
    ZUVCS_REQUIRE(outFps);
    *outFps = _realFramesPerSecond;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_getFramesPerDay(uint32_t *outFrames) {
    ZUVCS_REQUIRE(outFrames);
    *outFrames = _framesPerDay;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_getDropFrame(uint8_t *outDropFrame) {
    if (outDropFrame) *outDropFrame = _dropFrameTimecode ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

// Gives the length of one frame as a fraction of a second, such as 100/2500 at 25 frames per
// second. Either output may be null, and without a rate both numbers are 0.
ZUVErr zuvCSTimecode_getTimeAndScale(uint32_t *outFrameDuration, uint32_t *outTimeScale) {
    uint32_t duration = 0, scale = 0;
    switch (_framesPerSecond) {
    case 24: duration = 1000, scale = 24000; break;
    case 25: duration = 100, scale = 2500; break;
    case 30: duration = 1000, scale = 30000; break;
    case 50: duration = 100, scale = 5000; break;
    case 60: duration = 1000, scale = 60000; break;
    default: break;
    }
    // Drop-frame rates run slower than their nominal count by 1000/1001, so 29.97 becomes
    // 1001/30000. The test for 1000 leaves the 25 and 50 frame entries alone.
    if (duration == 1000 && _dropFrameTimecode == 1) duration = 1001;
    if (outFrameDuration) *outFrameDuration = duration;
    if (outTimeScale) *outTimeScale = scale;
    return ZUVPLUGIN_NOERR;
}

// ---- fields ----------------------------------------------------------------------------

ZUVErr zuvCSTimecode_getHours(const ZUVCSTimecodeValue *tc, uint32_t *outHours) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(outHours);
    if (isInvalid(*tc)) return ZUVPLUGIN_INVALID_TIMECODE_ERR;
    // The test prevents a division by zero while no rate is set.
    if (_framesPerHour) *outHours = framesOf(*tc) / _framesPerHour;
    return ZUVPLUGIN_NOERR;
}

// Shared by the minute, second and frame getters; the member pointer selects the label. On an
// error *out is not written.
static ZUVErr getLabel(const ZUVCSTimecodeValue *tc, uint32_t *out, uint32_t Labels::*label) {
    ZUVCS_REQUIRE(out);
    if (ZUVErr err = checkReadable(tc)) return err;
    *out = labelsOf(framesOf(*tc)).*label;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_getMinutes(const ZUVCSTimecodeValue *tc, uint32_t *outMinutes) {
    return getLabel(tc, outMinutes, &Labels::minutes);
}

ZUVErr zuvCSTimecode_getSeconds(const ZUVCSTimecodeValue *tc, uint32_t *outSeconds) {
    return getLabel(tc, outSeconds, &Labels::seconds);
}

ZUVErr zuvCSTimecode_getFrames(const ZUVCSTimecodeValue *tc, uint32_t *outFrames) {
    return getLabel(tc, outFrames, &Labels::frames);
}

// Replaces one of the four labels and builds the value again from them.
static ZUVErr setLabel(ZUVCSTimecodeValue *tc, uint32_t value, uint32_t Labels::*label) {
    if (ZUVErr err = checkReadable(tc)) return err;
    Labels labels = labelsOf(framesOf(*tc));
    labels.*label = value;
    return zuvCSTimecode_initWithTimecodeFields(tc, labels.hours, labels.minutes, labels.seconds, labels.frames);
}

ZUVErr zuvCSTimecode_setHours(ZUVCSTimecodeValue *tc, uint32_t hours) { return setLabel(tc, hours, &Labels::hours); }

ZUVErr zuvCSTimecode_setMinutes(ZUVCSTimecodeValue *tc, uint32_t minutes) {
    return setLabel(tc, minutes, &Labels::minutes);
}

ZUVErr zuvCSTimecode_setSeconds(ZUVCSTimecodeValue *tc, uint32_t seconds) {
    return setLabel(tc, seconds, &Labels::seconds);
}

ZUVErr zuvCSTimecode_setFrames(ZUVCSTimecodeValue *tc, uint32_t frames) {
    return setLabel(tc, frames, &Labels::frames);
}

// Reads the date bits alone, so it needs neither a frame rate nor a valid frame count. Day and
// month come out counted from zero.
static ZUVErr getDateField(const ZUVCSTimecodeValue *tc, uint32_t *out, uint32_t (*field)(ZUVCSTimecodeValue)) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(out);
    *out = field(*tc);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_getDay(const ZUVCSTimecodeValue *tc, uint32_t *outDay) { return getDateField(tc, outDay, dayOf); }

ZUVErr zuvCSTimecode_getMonth(const ZUVCSTimecodeValue *tc, uint32_t *outMonth) {
    return getDateField(tc, outMonth, monthOf);
}

ZUVErr zuvCSTimecode_getYear(const ZUVCSTimecodeValue *tc, uint32_t *outYear) {
    return getDateField(tc, outYear, yearOf);
}

// Stores the count unchecked and keeps the date. A count of a day or more is accepted, and passing
// the invalid mark makes the value invalid.
ZUVErr zuvCSTimecode_setFramesSinceMidnight(ZUVCSTimecodeValue *tc, uint32_t frames) {
    ZUVCS_REQUIRE(tc);
    setFramesOf(tc, frames);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_getFramesSinceMidnight(const ZUVCSTimecodeValue *tc, uint32_t *outFrames) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(outFrames);
    if (isInvalid(*tc)) return ZUVPLUGIN_INVALID_TIMECODE_ERR;
    *outFrames = framesOf(*tc);
    return ZUVPLUGIN_NOERR;
}

// Uses the real rate: 100 seconds at 29.97 are 2997 frames. Negative or NaN seconds become frame
// 0, and the date is kept.
ZUVErr zuvCSTimecode_setSecondsSinceMidnight(ZUVCSTimecodeValue *tc, double seconds) {
    ZUVCS_REQUIRE(tc);
    setFramesOf(tc, clampToFrameCount(wholeFrames(seconds * _realFramesPerSecond)));
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_getSecondsSinceMidnight(const ZUVCSTimecodeValue *tc, double *outSeconds) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(outSeconds);
    if (isInvalid(*tc)) return ZUVPLUGIN_INVALID_TIMECODE_ERR;
    if (_realFramesPerSecond <= 0) return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
    *outSeconds = framesOf(*tc) / _realFramesPerSecond;
    return ZUVPLUGIN_NOERR;
}

// Overwrites only the frame count; the date survives.
ZUVErr zuvCSTimecode_setInvalidTimecode(ZUVCSTimecodeValue *tc) {
    ZUVCS_REQUIRE(tc);
    setFramesOf(tc, ZUV_CS_TIMECODE_INVALID_FRAMES);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_checkValidTimecode(const ZUVCSTimecodeValue *tc) {
    ZUVCS_REQUIRE(tc);
    return isInvalid(*tc) ? ZUVPLUGIN_INVALID_TIMECODE_ERR : ZUVPLUGIN_NOERR;
}

// ---- building values ------------------------------------------------------------------

ZUVErr zuvCSTimecode_init(ZUVCSTimecodeValue *tc) {
    ZUVCS_REQUIRE(tc);
    *tc = 0;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_copy(ZUVCSTimecodeValue *dest, const ZUVCSTimecodeValue *source) {
    ZUVCS_REQUIRE(dest);
    ZUVCS_REQUIRE(source);
    *dest = *source;
    return ZUVPLUGIN_NOERR;
}

// Takes over the time only; dest keeps its own date.
ZUVErr zuvCSTimecode_copyTimecode(ZUVCSTimecodeValue *dest, const ZUVCSTimecodeValue *source) {
    ZUVCS_REQUIRE(dest);
    ZUVCS_REQUIRE(source);
    setFramesOf(dest, framesOf(*source));
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_copyDate(ZUVCSTimecodeValue *dest, const ZUVCSTimecodeValue *source) {
    ZUVCS_REQUIRE(dest);
    // The right side is computed in full before the store, so dest and source may be the same
    // value.
    ZUVCS_REQUIRE(source);
    *dest = (dateOf(*source) << 32) | framesOf(*dest);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_initWithDateAndTimecode(ZUVCSTimecodeValue *result, const ZUVCSTimecodeValue *date,
                                             const ZUVCSTimecodeValue *time) {
    ZUVCS_REQUIRE(result);
    ZUVCS_REQUIRE(date);
    ZUVCS_REQUIRE(time);
    *result = (dateOf(*date) << 32) | framesOf(*time);
    return ZUVPLUGIN_NOERR;
}

// Finds the count whose labels match and keeps the date. Every field is cut to one byte first, so
// 256 reads as 0. Hours are not limited to 23, whereas the lookup rejects minutes or seconds of 60
// and more, frame labels at or above the nominal rate, and labels that drop-frame counting skips.
ZUVErr zuvCSTimecode_initWithTimecodeFields(ZUVCSTimecodeValue *tc, uint32_t hours, uint32_t minutes,
                                            uint32_t seconds, uint32_t frames) {
    ZUVCS_REQUIRE(tc);
    if (!rateIsSet()) return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
    const uint8_t h = uint8_t(hours), m = uint8_t(minutes), s = uint8_t(seconds), f = uint8_t(frames);
    const uint32_t hourStart = uint32_t(h) * _framesPerHour;
    const ZUVCSTimecodeLabelTables tables = currentTables();
    uint32_t position = 0;
    if (zuvCSTimecodePrv_findLabels(&tables, m, s, f, &position)) {
        setFramesOf(tc, hourStart + position);
        return ZUVPLUGIN_NOERR;
    }
    // An illegal label still changes the value: it moves to the start of the requested hour, so
    // callers must look at the returned error.
    setFramesOf(tc, hourStart);
    std::fprintf(stderr, "Illegal timecode %02lu:%02lu:%02lu:%02lu\n", (unsigned long)h, (unsigned long)m,
                 (unsigned long)s, (unsigned long)f);
    return ZUVPLUGIN_ILLEGAL_TIMECODE_ERR;
}

// Adds the fields up arithmetically instead of looking up a label, so no combination is refused.
// At 25 frames per second, 0, 0, 1 and 30 give 55 frames. The date is kept.
ZUVErr zuvCSTimecode_initWithTimecodeFieldsForDuration(ZUVCSTimecodeValue *tc, uint32_t hours, uint32_t minutes,
                                                       uint32_t seconds, uint32_t frames) {
    ZUVCS_REQUIRE(tc);
    uint32_t count = uint8_t(frames) + uint8_t(seconds) * _framesPerSecond +
                     uint8_t(minutes) * 60 * _framesPerSecond + uint8_t(hours) * _framesPerHour;
    setFramesOf(tc, count);
    return ZUVPLUGIN_NOERR;
}

// Assigning the 32-bit count clears the date, so the result is a plain duration.
ZUVErr zuvCSTimecode_initWithFrames(ZUVCSTimecodeValue *tc, uint32_t frames) {
    ZUVCS_REQUIRE(tc);
    *tc = frames;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_initWithDuration(ZUVCSTimecodeValue *tc, uint32_t frames) {
    return zuvCSTimecode_initWithFrames(tc, frames);
}

ZUVErr zuvCSTimecode_initWithSeconds(ZUVCSTimecodeValue *tc, double seconds) {
    ZUVCS_REQUIRE(tc);
    *tc = 0;
    return zuvCSTimecode_setSecondsSinceMidnight(tc, seconds);
}

// Reads time / scale as seconds: 5000/2500 is 2 seconds, or 50 frames at 25 per second. A scale of
// zero is refused before the division.
ZUVErr zuvCSTimecode_initWithTimeAndScale(ZUVCSTimecodeValue *tc, uint32_t time, uint32_t scale) {
    ZUVCS_REQUIRE(tc);
    if (scale == 0) return ZUVPLUGIN_PARAM_ERR;
    return zuvCSTimecode_initWithSeconds(tc, double(time) / double(scale));
}

// Only the low byte of hours counts, and the date is cleared.
ZUVErr zuvCSTimecode_initWithHours(ZUVCSTimecodeValue *tc, uint32_t hours) {
    ZUVCS_REQUIRE(tc);
    *tc = uint64_t(uint8_t(hours)) * _framesPerHour;
    return ZUVPLUGIN_NOERR;
}

// Uses the low eight bits and ignores the rest, so callers can pass a shifted word without
// masking: 0x59 gives 59.
static uint32_t bcdToNumber(uint32_t byte) { return ((byte >> 4) & 0xF) * 10 + (byte & 0xF); }
// Keeps the last two decimal digits only, so a number of 100 or more loses its hundreds: 59
// becomes 0x59, and 123 becomes 0x23.
static uint32_t numberToBCD(uint32_t n) { return ((n / 10) % 10) << 4 | (n % 10); }

// The bytes hold hours, minutes, seconds and frames from the highest down, so 0x01020304 is
// 01:02:03:04. The value is cleared first because the field builder keeps an existing date.
ZUVErr zuvCSTimecode_initWithBCD(ZUVCSTimecodeValue *tc, uint32_t bcd) {
    if (!tc) return ZUVPLUGIN_PARAM_ERR;
    *tc = 0;
    return zuvCSTimecode_initWithTimecodeFields(tc, bcdToNumber(bcd >> 24), bcdToNumber(bcd >> 16),
                                                bcdToNumber(bcd >> 8), bcdToNumber(bcd));
}

// At 25 frames per second 40 milliseconds give 1 frame. The factor is a fraction held as a double,
// so wholeFrames absorbs the rounding error that could otherwise lose a frame.
ZUVErr zuvCSTimecode_convertMillisecondsToDuration(uint64_t milliseconds, uint32_t *outFrames) {
    ZUVCS_REQUIRE(outFrames);
    *outFrames = clampToFrameCount(wholeFrames(double(milliseconds) * _millisecondsPerFrame));
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_initWithCalendarDate(ZUVCSTimecodeValue *tc) {
    return initWithAbsoluteTime(tc, ZUVAbsoluteTimeGetCurrent(), false);
}

ZUVErr zuvCSTimecode_initWithNow(ZUVCSTimecodeValue *tc) {
    return initWithAbsoluteTime(tc, ZUVAbsoluteTimeGetCurrent(), true);
}

ZUVErr zuvCSTimecode_initWithDate(ZUVCSTimecodeValue *tc, ZUVDateRef date, int32_t includeTime) {
    ZUVCS_REQUIRE(date);
    return initWithAbsoluteTime(tc, ZUVDateGetAbsoluteTime(date), includeTime != 0);
}

// Reads date and time as local time and turns them into an absolute date. The new date object
// passes to the caller, as nothing here releases it.
ZUVErr zuvCSTimecode_createCFDate(const ZUVCSTimecodeValue *tc, ZUVDateRef *date) {
    ZUVCS_REQUIRE(date);
    if (ZUVErr err = checkReadable(tc)) return err;
    *date = nullptr;
    const Labels labels = labelsOf(framesOf(*tc));
    tm local{};
    local.tm_year = int(yearOf(*tc)) - 1900;
    local.tm_mon = int(monthOf(*tc));
    local.tm_mday = int(dayOf(*tc)) + 1;
    local.tm_hour = int(labels.hours);
    local.tm_min = int(labels.minutes);
    local.tm_sec = int(labels.seconds);
    // A negative flag lets mktime work out for itself whether daylight saving time applies on that
    // date.
    local.tm_isdst = -1;
    zuvCSMutex_lock(&_dateFormatMutex);
    tzset();
    // mktime also returns -1 for the valid moment one second before 1970. Clearing errno first
    // lets the test below tell that moment from a failure.
    errno = 0;
    time_t seconds = mktime(&local);
    int failed = seconds == time_t(-1) && errno != 0;
    zuvCSMutex_unlock(&_dateFormatMutex);
    if (failed) return ZUVPLUGIN_PARAM_ERR;
    // mktime knows whole seconds only, so the frames are added as a fraction: frame 12 at 25 per
    // second adds 0.48 seconds.
    ZUVAbsoluteTime time = double(seconds) - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970 +
                           double(labels.frames) / double(_framesPerSecond);
    ZUVDateRef made = ZUVDateCreate(time);
    if (!made) return ZUVPLUGIN_PARAM_ERR;
    *date = made;
    return ZUVPLUGIN_NOERR;
}

// Wraps the bytes as UTF-8 and leaves the parsing to the string-object version. The temporary
// string is released whether or not the parsing succeeds.
ZUVErr zuvCSTimecode_initWithString(ZUVCSTimecodeValue *tc, const char *string) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(string);
    ZUVStringRef text = nullptr;
    ZUVErr err = zuvCSString_createCFStringWithEncoding(string, -1, &text, ZUVStringEncodingUTF8);
    if (err) return err;
    err = zuvCSTimecode_initWithCFString(tc, text);
    ZUVStringRelease(text);
    return err;
}

// Accepts a bare frame count, hh:mm:ss or hh:mm:ss:ff, with a date in front if the text has
// exactly two pieces separated by a space. The value is zeroed before parsing, so an earlier date
// does not remain when parsing fails.
ZUVErr zuvCSTimecode_initWithCFString(ZUVCSTimecodeValue *tc, ZUVStringRef string) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(string);
    *tc = 0;
    bool ok;
    const std::vector<std::string> pieces = separate(string, " ", ok);
    // A text that yields no pieces leaves the zero value and counts as success.
    if (!ok || pieces.empty()) return ZUVPLUGIN_NOERR;

    std::string time = pieces[0];
    if (pieces.size() == 2) {
        // "d.m.yyyy hh:mm:ss:ff"; a date that is not three numbers is ignored.
        const std::vector<std::string> date = separate(pieces[0], ".");
        if (date.size() == 3) {
            int32_t day, month, year;
            if (!readNumber(date[0], day) || !readNumber(date[1], month) || !readNumber(date[2], year))
                return ZUVPLUGIN_PARAM_ERR;
            *tc = makeDate(uint32_t(day - 1), uint32_t(month - 1), uint32_t(year));
        }
        time = pieces[1];
    }

    const std::vector<std::string> parts = separate(time, ":");
    // A number without colons is the frame count itself: "1500" is 00:01:00:00 at 25 frames per
    // second.
    if (parts.size() == 1) {
        int32_t frames;
        if (!readNumber(parts[0], frames)) return ZUVPLUGIN_PARAM_ERR;
        setFramesOf(tc, uint32_t(frames));
        return ZUVPLUGIN_NOERR;
    }
    if (parts.size() != 3 && parts.size() != 4) return ZUVPLUGIN_NOERR;
    int32_t numbers[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < parts.size(); ++i)
        if (!readNumber(parts[i], numbers[i])) return ZUVPLUGIN_PARAM_ERR;
    // Without this, "00:01:00" at 29.97 would ask for frame label 00, which that minute does not
    // have; it becomes 00:01:00;02. Minute 10 keeps label 00. The cut to a byte matches what the
    // field builder does with the minutes.
    if (parts.size() == 3 && _dropFrameTimecode && numbers[2] == 0 && uint8_t(numbers[1]) % 10 != 0)
        numbers[3] = int32_t(_droppedFramesPerMinute); // the first label of a minute that drops frames
    return zuvCSTimecode_initWithTimecodeFields(tc, uint32_t(numbers[0]), uint32_t(numbers[1]), uint32_t(numbers[2]),
                                                uint32_t(numbers[3]));
}

// ---- text and BCD out --------------------------------------------------------------------

ZUVErr zuvCSTimecode_timecodeToString(const ZUVCSTimecodeValue *tc, char *buffer, uint32_t length) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(buffer);
    const uint32_t year = yearOf(*tc);
    // Eleven characters and the terminator make 12. A date adds up to 12 more, as in "31.12.65535
    // ". The length is tested first, so the error path below can write the empty string.
    if (length < (year == 0 ? 12u : 24u)) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    if (ZUVErr err = checkReadable(tc)) {
        buffer[0] = 0;
        return err;
    }
    const Labels l = labelsOf(framesOf(*tc));
    int written;
    if (year == 0)
        written = std::snprintf(buffer, length, "%02lu:%02lu:%02lu%c%02lu", (unsigned long)l.hours,
                                (unsigned long)l.minutes, (unsigned long)l.seconds, frameSeparator(),
                                (unsigned long)l.frames);
    else
        written = std::snprintf(buffer, length, "%d.%d.%d %02lu:%02lu:%02lu%c%02lu", int(dayOf(*tc) + 1),
                                int(monthOf(*tc) + 1), int(year), (unsigned long)l.hours, (unsigned long)l.minutes,
                                (unsigned long)l.seconds, frameSeparator(), (unsigned long)l.frames);
    // Only a malformed value (hours or a date beyond their usual widths) can overrun.
    return written >= 0 && uint32_t(written) < length ? ZUVPLUGIN_NOERR : ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
}

ZUVErr zuvCSTimecode_print(const ZUVCSTimecodeValue *tc) {
    if (ZUVErr err = checkReadable(tc)) return err;
    const Labels l = labelsOf(framesOf(*tc));
    std::printf("%02lu:%02lu:%02lu%c%02lu\n", (unsigned long)l.hours, (unsigned long)l.minutes,
                (unsigned long)l.seconds, frameSeparator(), (unsigned long)l.frames);
    return ZUVPLUGIN_NOERR;
}

// Packs two decimal digits per byte with the hours highest, so 01:02:03:04 gives 0x01020304.
// zuvCSTimecode_initWithBCD reads this layout back.
ZUVErr zuvCSTimecode_getBCDFromTimecode(const ZUVCSTimecodeValue *tc, uint32_t *outBCD) {
    if (!tc || !outBCD) return ZUVPLUGIN_PARAM_ERR;
    if (ZUVErr err = checkReadable(tc)) return err;
    const Labels l = labelsOf(framesOf(*tc));
    *outBCD = numberToBCD(l.hours) << 24 | numberToBCD(l.minutes) << 16 | numberToBCD(l.seconds) << 8 |
              numberToBCD(l.frames);
    return ZUVPLUGIN_NOERR;
}

// ---- calendar ----------------------------------------------------------------------------------

int32_t zuvCSTimecodePrv_isLeapYear(uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0;
}

uint32_t zuvCSTimecodePrv_getDaysInYear(uint32_t year) { return zuvCSTimecodePrv_isLeapYear(year) ? 366 : 365; }

ZUVErr zuvCSTimecode_isLeapYear(const ZUVCSTimecodeValue *tc, int32_t *outLeap) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(outLeap);
    *outLeap = zuvCSTimecodePrv_isLeapYear(yearOf(*tc));
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_getDaysInYear(const ZUVCSTimecodeValue *tc, uint32_t *days) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(days);
    *days = zuvCSTimecodePrv_getDaysInYear(yearOf(*tc));
    return ZUVPLUGIN_NOERR;
}

// The one-based position of the date in its year: 1 January gives 1, and 31 December gives 365 or
// 366.
ZUVErr zuvCSTimecode_getDaysThisYear(const ZUVCSTimecodeValue *tc, uint32_t *days) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(days);
    *days = dayOfYear(dayOf(*tc), monthOf(*tc), yearOf(*tc));
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_getDaysInMonth(const ZUVCSTimecodeValue *tc, uint32_t *days) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(days);
    *days = daysInMonth(monthOf(*tc), yearOf(*tc));
    return ZUVPLUGIN_NOERR;
}

// ---- arithmetic ------------------------------------------------------------------------------------

ZUVErr zuvCSTimecode_addFrames(ZUVCSTimecodeValue *tc, uint32_t frames) { return addFrames64(tc, frames); }

// A second counts as the nominal number of frames, 30 at 29.97. The product is formed in 64 bits,
// as are those for minutes and hours.
ZUVErr zuvCSTimecode_addSeconds(ZUVCSTimecodeValue *tc, uint32_t seconds) {
    return addFrames64(tc, uint64_t(seconds) * _framesPerSecond);
}

ZUVErr zuvCSTimecode_addMinutes(ZUVCSTimecodeValue *tc, uint32_t minutes) {
    return addFrames64(tc, uint64_t(minutes) * 60 * _framesPerSecond);
}

// An hour is the real frame count of an hour, so the minute, second and frame labels stay as they
// were, in drop-frame counting too.
ZUVErr zuvCSTimecode_addHours(ZUVCSTimecodeValue *tc, uint32_t hours) {
    return addFrames64(tc, uint64_t(hours) * _framesPerHour);
}

// Goes forward month by month until the rest fits into the current month. From 31 January (day
// index 30), adding 1 does not fit: the month moves on, 31 - 30 = 1 day is used up, and the day
// becomes 0, which is 1 February.
ZUVErr zuvCSTimecode_addDays(ZUVCSTimecodeValue *tc, uint32_t days) {
    ZUVCS_REQUIRE(tc);
    int64_t n = days;
    while (n > 0) {
        // The length has to be read before addMonths changes the month, since it measures what is
        // left of the old one.
        const int64_t inMonth = daysInMonth(monthOf(*tc), yearOf(*tc));
        const int64_t day = dayOf(*tc);
        if (day + n < inMonth) {
            setDayOf(tc, uint32_t(day + n));
            break;
        }
        zuvCSTimecode_addMonths(tc, 1);
        n -= inMonth - day;
        setDayOf(tc, 0);
    }
    return ZUVPLUGIN_NOERR;
}

// Whole years are split off first, so the remaining sum passes the end of the year at most once.
// November (10) plus 3 is 13: one year on and month 1, February. The day is left untouched;
// addDays sets it itself.
ZUVErr zuvCSTimecode_addMonths(ZUVCSTimecodeValue *tc, uint32_t months) {
    ZUVCS_REQUIRE(tc);
    if (months > 11) {
        zuvCSTimecode_addYears(tc, months / 12);
        months %= 12;
    }
    uint32_t month = monthOf(*tc) + months;
    if (month > 11) {
        zuvCSTimecode_addYears(tc, 1);
        month -= 12;
    }
    setMonthOf(tc, month);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_addYears(ZUVCSTimecodeValue *tc, uint32_t years) {
    ZUVCS_REQUIRE(tc);
    setYearOf(tc, yearOf(*tc) + years);
    return ZUVPLUGIN_NOERR;
}

// Adds the other value's frames, with any day carry, and then its day index as a number of days. A
// duration has day index 0 and so adds frames only.
ZUVErr zuvCSTimecode_addTimecode(ZUVCSTimecodeValue *tc, const ZUVCSTimecodeValue *other) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(other);
    if (isInvalid(*other)) return ZUVPLUGIN_INVALID_TIMECODE_ERR;
    if (ZUVErr err = addFrames64(tc, framesOf(*other))) return err;
    return zuvCSTimecode_addDays(tc, dayOf(*other));
}

ZUVErr zuvCSTimecode_initByAddingTimecodes(ZUVCSTimecodeValue *result, const ZUVCSTimecodeValue *a,
                                           const ZUVCSTimecodeValue *b) {
    ZUVCS_REQUIRE(result);
    ZUVCS_REQUIRE(a);
    ZUVCS_REQUIRE(b);
    // a is copied before result is overwritten, so result may be the same object as a. The sum
    // starts from b and therefore builds on b's date.
    const ZUVCSTimecodeValue addend = *a;
    *result = *b;
    return zuvCSTimecode_addTimecode(result, &addend);
}

ZUVErr zuvCSTimecode_subtractFrames(ZUVCSTimecodeValue *tc, uint32_t frames) { return subtractFrames64(tc, frames); }

ZUVErr zuvCSTimecode_subtractSeconds(ZUVCSTimecodeValue *tc, uint32_t seconds) {
    return subtractFrames64(tc, uint64_t(seconds) * _framesPerSecond);
}

ZUVErr zuvCSTimecode_subtractMinutes(ZUVCSTimecodeValue *tc, uint32_t minutes) {
    return subtractFrames64(tc, uint64_t(minutes) * 60 * _framesPerSecond);
}

ZUVErr zuvCSTimecode_subtractHours(ZUVCSTimecodeValue *tc, uint32_t hours) {
    return subtractFrames64(tc, uint64_t(hours) * _framesPerHour);
}

// Goes back month by month. From 1 March (day index 0), subtracting 1 moves to February, uses up
// one day and lands on that month's last day, 28 or 29.
ZUVErr zuvCSTimecode_subtractDays(ZUVCSTimecodeValue *tc, uint32_t days) {
    ZUVCS_REQUIRE(tc);
    int64_t n = days;
    while (n > 0) {
        const int64_t day = dayOf(*tc);
        if (day >= n) {
            setDayOf(tc, uint32_t(day - n));
            break;
        }
        zuvCSTimecode_subtractMonths(tc, 1);
        n -= day + 1;
        // Must follow subtractMonths, as it needs the length of the month just entered and, for
        // February, of its year.
        setDayOf(tc, daysInMonth(monthOf(*tc), yearOf(*tc)) - 1);
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_subtractMonths(ZUVCSTimecodeValue *tc, uint32_t months) {
    ZUVCS_REQUIRE(tc);
    if (months > 11) {
        zuvCSTimecode_subtractYears(tc, months / 12);
        months %= 12;
    }
    // Borrows a year if the month index is too small: February (1) less 3 gives 1 + 12 - 3 = 10,
    // November of the year before.
    const uint32_t month = monthOf(*tc);
    if (month < months) {
        zuvCSTimecode_subtractYears(tc, 1);
        setMonthOf(tc, month + 12 - months);
    } else {
        setMonthOf(tc, month - months);
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_subtractYears(ZUVCSTimecodeValue *tc, uint32_t years) {
    ZUVCS_REQUIRE(tc);
    const uint32_t year = yearOf(*tc);
    // The stored year is unsigned, so it stops at 0 instead of wrapping to a very large year.
    setYearOf(tc, year < years ? 0 : year - years);
    return ZUVPLUGIN_NOERR;
}

// Takes away only the other value's frame count; its date plays no part.
ZUVErr zuvCSTimecode_subtractTimecode(ZUVCSTimecodeValue *tc, const ZUVCSTimecodeValue *other) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(other);
    if (isInvalid(*other)) return ZUVPLUGIN_INVALID_TIMECODE_ERR;
    return subtractFrames64(tc, framesOf(*other));
}

// Computes b minus a, not a minus b. With timeOnly the result is a duration without a date.
ZUVErr zuvCSTimecode_initBySubtractingTimecodes(ZUVCSTimecodeValue *result, const ZUVCSTimecodeValue *a,
                                                const ZUVCSTimecodeValue *b, int32_t timeOnly) {
    ZUVCS_REQUIRE(result);
    ZUVCS_REQUIRE(a);
    ZUVCS_REQUIRE(b);
    // Both operands are copied first, so result may be the same object as either of them.
    const ZUVCSTimecodeValue from = *a, to = *b;
    if (!timeOnly || dateOf(from) == dateOf(to)) {
        *result = to;
        ZUVErr err = zuvCSTimecode_subtractTimecode(result, &from);
        // Removes the date, including a day borrowed when a is later than b. With a at 100 and b
        // at 40 the result is the frames of a day less 60.
        if (timeOnly) zuvCSTimecode_zeroDate(result);
        return err;
    }
    // Different days: the duration from a to b, the last frame of a day when
    // it spans a day or more, wrapped into the day when b lies before a (as
    // the same-day case does).
    int64_t frames;
    if (ZUVErr err = zuvCSTimecode_differenceInFrames(&from, &to, &frames)) return err;
    // Signed 64 bits, so that -perDay below really is negative. At 25 frames per second, from the
    // last frame of one day to frame 9 of the next gives 2160000 + 9 - 2159999 = 10.
    const int64_t perDay = _framesPerDay;
    if (frames >= perDay || frames <= -perDay) frames = perDay - 1;
    else if (frames < 0) frames += perDay;
    *result = uint64_t(frames);
    return ZUVPLUGIN_NOERR;
}

// Multiplies a duration. The product of two 32-bit numbers plus the original count still fits into
// 64 bits. At 25 frames per second, 10 hours times 3 are 2700000 frames; this carries into the
// day, and ensureLegalDuration turns it into 2159999, the last frame of the day.
ZUVErr zuvCSTimecode_multiply(ZUVCSTimecodeValue *tc, uint32_t factor) {
    ZUVCS_REQUIRE(tc);
    if (factor > 1) {
        // n - 1 additions of the value's own frame count, carried in one step.
        if (ZUVErr err = addFrames64(tc, uint64_t(framesOf(*tc)) * (factor - 1))) return err;
    }
    return zuvCSTimecode_ensureLegalDuration(tc);
}

ZUVErr zuvCSTimecode_initByMultiplyingTimecode(ZUVCSTimecodeValue *result, const ZUVCSTimecodeValue *source,
                                               uint32_t factor) {
    ZUVCS_REQUIRE(result);
    ZUVCS_REQUIRE(source);
    *result = *source;
    return zuvCSTimecode_multiply(result, factor);
}

// A day index above 0 means that the duration ran past midnight, so it is held at the last frame
// of a day before the date is removed.
ZUVErr zuvCSTimecode_ensureLegalDuration(ZUVCSTimecodeValue *tc) {
    ZUVCS_REQUIRE(tc);
    if (dayOf(*tc) > 0) {
        if (!rateIsSet()) return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
        setFramesOf(tc, _framesPerDay - 1);
    }
    return zuvCSTimecode_zeroDate(tc);
}

ZUVErr zuvCSTimecode_zeroDate(ZUVCSTimecodeValue *tc) {
    ZUVCS_REQUIRE(tc);
    *tc = framesOf(*tc);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_zeroTime(ZUVCSTimecodeValue *tc) {
    ZUVCS_REQUIRE(tc);
    setFramesOf(tc, 0);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_snapToMinute(ZUVCSTimecodeValue *tc, uint32_t minutes) {
    if (ZUVErr err = checkReadable(tc)) return err;
    // An hour or more is snapped in whole hours, with the division rounding down: 90 minutes snap
    // to 1 hour. An interval of 0 minutes is treated as 1.
    if (minutes >= 60) return zuvCSTimecode_snapToHour(tc, minutes / 60);
    return snapTo(tc, uint64_t(minutes ? minutes : 1) * 60 * _framesPerSecond);
}

ZUVErr zuvCSTimecode_snapToHour(ZUVCSTimecodeValue *tc, uint32_t hours) {
    if (ZUVErr err = checkReadable(tc)) return err;
    // Zero hours would make the unit zero, and snapTo would divide by it.
    if (hours == 0) return ZUVPLUGIN_PARAM_ERR;
    return snapTo(tc, uint64_t(hours) * _framesPerHour);
}

ZUVErr zuvCSTimecode_tick(ZUVCSTimecodeValue *tc) { return addFrames64(tc, 1); }

// The flag is 0 exactly when the step lands on frame 0, so a countdown can use it as its condition
// for going on. It is not written on an error.
ZUVErr zuvCSTimecode_tickDown(ZUVCSTimecodeValue *tc, int32_t *outNotMidnight) {
    ZUVCS_REQUIRE(outNotMidnight);
    if (ZUVErr err = subtractFrames64(tc, 1)) return err;
    *outNotMidnight = framesOf(*tc) != 0 ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

// ---- comparison --------------------------------------------------------------------------------------

ZUVErr zuvCSTimecode_compare(const ZUVCSTimecodeValue *a, const ZUVCSTimecodeValue *b, int32_t *outOrder) {
    ZUVCS_REQUIRE(a);
    ZUVCS_REQUIRE(b);
    ZUVCS_REQUIRE(outOrder);
    if (isInvalid(*a) || isInvalid(*b)) return ZUVPLUGIN_INVALID_TIMECODE_ERR;
    *outOrder = *a > *b ? 1 : *a < *b ? -1 : 0;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_isSameTimecode(const ZUVCSTimecodeValue *a, const ZUVCSTimecodeValue *b, int32_t *outSame) {
    ZUVCS_REQUIRE(a);
    ZUVCS_REQUIRE(b);
    ZUVCS_REQUIRE(outSame);
    // compare leaves order alone on an error. Two invalid values with identical bits are therefore
    // not the same, yet the call itself succeeds.
    int32_t order = 1;
    // An invalid value is the same as nothing.
    *outSame = zuvCSTimecode_compare(a, b, &order) == ZUVPLUGIN_NOERR && order == 0 ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_isSameDay(const ZUVCSTimecodeValue *a, const ZUVCSTimecodeValue *b, int32_t *outSame) {
    ZUVCS_REQUIRE(a);
    ZUVCS_REQUIRE(b);
    ZUVCS_REQUIRE(outSame);
    *outSame = dateOf(*a) == dateOf(*b) ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

// Builds today's date from the local clock, so it fails with the frame-rate error until a rate has
// been set, although only dates are compared.
ZUVErr zuvCSTimecode_isToday(const ZUVCSTimecodeValue *tc, int32_t *outToday) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(outToday);
    ZUVCSTimecodeValue today;
    if (ZUVErr err = zuvCSTimecode_initWithCalendarDate(&today)) return err;
    return zuvCSTimecode_isSameDay(tc, &today, outToday);
}

// A zero date is also how 1 January of year 0 is stored, so the two cannot be told apart.
ZUVErr zuvCSTimecode_isDuration(const ZUVCSTimecodeValue *tc, int32_t *outDuration) {
    ZUVCS_REQUIRE(tc);
    ZUVCS_REQUIRE(outDuration);
    *outDuration = dateOf(*tc) == 0 ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

// The sign is that of a minus b, the opposite of differenceInFrames, which gives b minus a.
ZUVErr zuvCSTimecode_differenceInSeconds(const ZUVCSTimecodeValue *a, const ZUVCSTimecodeValue *b,
                                         double *difference) {
    ZUVCS_REQUIRE(a);
    ZUVCS_REQUIRE(b);
    ZUVCS_REQUIRE(difference);
    if (dateOf(*a) != dateOf(*b)) return ZUVPLUGIN_NOERR;
    double secondsA, secondsB;
    if (ZUVErr err = zuvCSTimecode_getSecondsSinceMidnight(a, &secondsA)) return err;
    if (ZUVErr err = zuvCSTimecode_getSecondsSinceMidnight(b, &secondsB)) return err;
    *difference = secondsA - secondsB;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimecode_differenceInFrames(const ZUVCSTimecodeValue *a, const ZUVCSTimecodeValue *b,
                                        int64_t *difference) {
    ZUVCS_REQUIRE(a);
    ZUVCS_REQUIRE(b);
    ZUVCS_REQUIRE(difference);
    if (isInvalid(*a) || isInvalid(*b)) return ZUVPLUGIN_INVALID_TIMECODE_ERR;
    // Widened to signed before subtracting, since two unsigned counts would wrap when b is earlier
    // in the day than a.
    const int64_t frames = int64_t(framesOf(*b)) - int64_t(framesOf(*a));
    if (dateOf(*a) == dateOf(*b)) {
        *difference = frames;
        return ZUVPLUGIN_NOERR;
    }
    // Counted through day numbers, so that b may also lie before a.
    *difference = (dayNumber(*b) - dayNumber(*a)) * int64_t(_framesPerDay) + frames;
    return ZUVPLUGIN_NOERR;
}

// ---- label tables ------------------------------------------------------------------------------------

void zuvCSTimecodePrv_fillLabelTables(uint8_t *frame, uint8_t *second, uint8_t *minute, uint32_t framesPerHour,
                                      uint32_t framesPerSecond, uint32_t droppedPerMinute) {
    // At 29.97 position 1799 is labelled 0:59 frame 29. The next step reaches minute 1 and starts
    // at frame label 2, so position 1800 reads 1:00 frame 2. Minute 10 starts at label 0 again, at
    // position 1800 + 9 * 1798 = 17982.
    uint32_t f = 0, s = 0, m = 0;
    for (uint32_t j = 0; j < framesPerHour; ++j) {
        frame[j] = uint8_t(f);
        second[j] = uint8_t(s);
        minute[j] = uint8_t(m);
        if (++f == framesPerSecond) {
            if (++s == 60) {
                s = 0;
                ++m;
            }
            // Drop-frame counting skips the first labels of every minute but each tenth.
            f = droppedPerMinute > 0 && s == 0 && m % 10 != 0 ? droppedPerMinute : 0;
        }
    }
}

// Guesses each place from the nominal rate and then walks to the exact one, because dropped labels
// make real positions lie earlier. For minute 1, second 1 at 29.97 the minute starts at 1800, the
// guess is 1830, and the walk goes back to 1828, as second 0 has only 28 frames. A second of 60
// ends on the last frame of the minute.
uint32_t zuvCSTimecodePrv_positionInHour(const ZUVCSTimecodeLabelTables *t, uint32_t m, uint32_t s,
                                         uint32_t framesIntoSecond) {
    if (!t || !t->minute || !t->second || t->framesPerHour == 0) return 0;
    const uint8_t *minute = t->minute, *second = t->second;
    const uint32_t last = t->framesPerHour - 1;
    // Every guess is limited to the last table entry, and the sums are formed in 64 bits, so a
    // large minute or second can neither wrap nor read outside the tables.
    auto capped = [last](uint64_t p) { return p > last ? last : uint32_t(p); };
    // The first position of minute m ...
    uint32_t p = capped(uint64_t(t->framesPerSecond) * 60 * m);
    while (minute[p] >= m && p > 0 && minute[p - 1] >= m) --p;
    while (minute[p] < m && p < last) ++p;
    // ... then of second s within it ...
    p = capped(uint64_t(p) + uint64_t(t->framesPerSecond) * s);
    while (second[p] >= s && p > 0 && minute[p - 1] == m && second[p - 1] >= s) --p;
    while (second[p] < s && p < last && minute[p + 1] == m) ++p;
    // ... and the frames into it, stepping back into the second where they overshoot.
    p = capped(uint64_t(p) + framesIntoSecond);
    while ((second[p] > s || minute[p] != m) && p > 0) --p;
    return p;
}

// Returns 1 and the position if the label exists. Otherwise it returns 0 and leaves *outPosition
// alone.
int32_t zuvCSTimecodePrv_findLabels(const ZUVCSTimecodeLabelTables *t, uint32_t m, uint32_t s, uint32_t f,
                                    uint32_t *outPosition) {
    if (!t || !t->frame || !t->second || !t->minute || !outPosition) return 0;
    if (f >= t->framesPerSecond || s >= 60 || m >= 60) return 0;
    // Labels are unique within an hour, and a position lies neither after its
    // nominal place nor further before it than the frames one hour drops: the
    // search looks at that window only.
    const uint32_t nominal = (m * 60 + s) * t->framesPerSecond + f;
    // 108000 - 107892 = 108 at 29.97, and 0 for a rate without drops, where the window shrinks to
    // one position. For 1:00 frame 2 the nominal place is 1802, and the search from 1694 finds the
    // label at 1800. Frame 0 of that second is not found.
    const uint32_t droppedPerHour = 3600 * t->framesPerSecond - t->framesPerHour;
    // Late labels of a drop-frame hour have nominal places past the table: 59:59 frame 29 has
    // 107999, so the search ends at entry 107891.
    const uint32_t last = nominal < t->framesPerHour ? nominal : t->framesPerHour - 1;
    for (uint32_t p = nominal > droppedPerHour ? nominal - droppedPerHour : 0; p <= last; ++p) {
        if (t->frame[p] == f && t->second[p] == s && t->minute[p] == m) {
            *outPosition = p;
            return 1;
        }
    }
    return 0;
}
