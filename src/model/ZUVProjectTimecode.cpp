/*
 * Does calendar and frame arithmetic on one 64-bit value: the year in the top 16 bits, a
 * zero-based month and day in one byte each, and the frames since midnight in the low 32 bits.
 * What a frame count means in hours, labels or seconds depends on the shared gRate, which
 * setFrameRateCode fills and which has to be set before times are converted. A value does not
 * record its rate, so a rate change gives existing values another meaning. Frame steps go through
 * addFrameCount and subtractFrameCount, which carry and borrow whole days with the core's calendar
 * functions. The timecodeWith factories wrap the with functions in shared pointers.
 */
#include "model/ZUVProjectTimecode.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/base/ZUVStringValues.h"

namespace {

// ---- the class-wide rate ----------------------------------------------------------------
struct RateState {
    // All zero until a rate is set. The code below takes framesPerHour or framesPerDay of 0 as "no
    // rate" and avoids dividing by them.
    uint32_t code = 0;
    uint32_t framesPerSecond = 0; // nominal
    uint32_t framesPerHour = 0;
    uint32_t framesPerDay = 0;
    double realFramesPerSecond = 0;
    bool dropFrame = false;
    // Frame, second and minute label of every frame position within an hour.
    std::vector<uint8_t> frame, second, minute;

    // The result points into the vectors, so it has to be fetched afresh after a rate change,
    // which refills them.
    ZUVCSTimecodeLabelTables tables() const {
        return {frame.data(), second.data(), minute.data(), framesPerHour, framesPerSecond};
    }
};

RateState gRate;

struct RateRow {
    uint32_t framesPerHour, framesPerSecond;
    double realFramesPerSecond;
    uint32_t droppedPerMinute;
};
// The index is the rate code. Drop-frame rates skip labels in every minute except each tenth, 54
// times an hour: 108000 - 2 * 54 = 107892 and 216000 - 4 * 54 = 215784. Code 0 runs at a
// fractional rate too but drops nothing, so its hour keeps the full 86400 frames.
const RateRow kRates[8] = {
    {86400, 24, 24000.0 / 1001.0, 0}, {86400, 24, 24.0, 0},  {90000, 25, 25.0, 0},
    {107892, 30, 30000.0 / 1001.0, 2}, {108000, 30, 30.0, 0}, {180000, 50, 50.0, 0},
    {215784, 60, 60000.0 / 1001.0, 4}, {216000, 60, 60.0, 0},
};

void setFramerate(uint32_t framesPerHour, uint32_t framesPerSecond, double realFramesPerSecond, uint32_t dropped,
                  uint32_t code) {
    RateState &r = gRate;
    // The tables get their full size first because the fill function writes through bare pointers.
    r.frame.assign(framesPerHour, 0);
    r.second.assign(framesPerHour, 0);
    r.minute.assign(framesPerHour, 0);
    zuvCSTimecodePrv_fillLabelTables(r.frame.data(), r.second.data(), r.minute.data(), framesPerHour,
                                     framesPerSecond, dropped);
    r.code = code;
    r.framesPerSecond = framesPerSecond;
    r.framesPerHour = framesPerHour;
    // At most 24 * 216000 = 5184000, far inside 32 bits.
    r.framesPerDay = 24 * framesPerHour;
    r.realFramesPerSecond = realFramesPerSecond;
    r.dropFrame = dropped > 0;
}

// ---- the packed value ----------------------------------------------------------------------
uint32_t framesOf(ZUVCSTimecodeValue v) { return uint32_t(v); }
// Only the low half changes. A count beyond one day stays there as it is; carrying into the date
// is up to the caller.
void setFramesOf(ZUVCSTimecodeValue &v, uint32_t frames) { v = (v & ~uint64_t(0xFFFFFFFFu)) | frames; }

struct Labels {
    uint32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
};

// At 25 fps, 90061 frames are 1 hour and position 61, which is labelled 2 seconds and 11 frames.
// The hours are not wrapped at 24, so a count longer than a day shows 24 or more.
Labels labelsOf(ZUVCSTimecodeValue v) {
    const RateState &r = gRate;
    if (r.framesPerHour == 0) return {};
    const uint32_t count = framesOf(v), position = count % r.framesPerHour;
    return {count / r.framesPerHour, r.minute[position], r.second[position], r.frame[position]};
}

// Calendar steps that may exceed 32 bits, through the core's calendar arithmetic.
void moveDays(ZUVCSTimecodeValue &v, uint64_t days, ZUVErr (*move)(ZUVCSTimecodeValue *, uint32_t)) {
    while (days > 0) {
        const uint32_t step = days > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(days);
        move(&v, step);
        days -= step;
    }
}

// Frame counts in 64 bits, so that n seconds, minutes or hours never wrap.
void addFrameCount(ZUVCSTimecodeValue &v, uint64_t count) {
    // At 25 fps a day has 2160000 frames, so 2159990 + 20 gives 2160010: one day is carried and
    // frame 10 remains. Without a rate there is no day to carry into, and the sum is cut to 32
    // bits.
    const uint64_t perDay = gRate.framesPerDay;
    uint64_t total = uint64_t(framesOf(v)) + count;
    if (perDay > 0 && total >= perDay) {
        moveDays(v, total / perDay, zuvCSTimecode_addDays);
        total %= perDay;
    }
    setFramesOf(v, uint32_t(total));
}

void subtractFrameCount(ZUVCSTimecodeValue &v, uint64_t count) {
    const uint64_t perDay = gRate.framesPerDay;
    const uint64_t frames = framesOf(v);
    // Enough frames are left in the day, so the date stays untouched.
    if (count <= frames) {
        setFramesOf(v, uint32_t(frames - count));
        return;
    }
    if (perDay == 0) { // no rate: nothing to borrow from
        setFramesOf(v, 0);
        return;
    }
    // Borrow whole days: the first takes the frames down to the last frame of
    // the day before, each further one a full day.
    const uint64_t beyond = count - frames - 1;
    // Taking 20 from frame 10 at 25 fps gives beyond = 9: one day is borrowed and the count
    // becomes 2160000 - 1 - 9 = 2159990.
    moveDays(v, 1 + beyond / perDay, zuvCSTimecode_subtractDays);
    setFramesOf(v, uint32_t(perDay - 1 - beyond % perDay));
}

// Seconds to frames at the real rate. The product is truncated, except that a
// value within a millionth of a frame below a whole frame is that frame (29/25 s
// at 25 fps is 28.999999999999996 frames in double precision).
uint32_t frameCountOfSeconds(double seconds) {
    const double frames = seconds * gRate.realFramesPerSecond;
    if (!(frames > 0)) return 0; // negatives and NaN
    // Converting a double outside the range of uint32_t is undefined in C++, so large values are
    // clamped before the cast.
    if (frames >= 4294967295.0) return 0xFFFFFFFFu;
    double whole = std::floor(frames);
    if (frames - whole > 1.0 - 1e-6) whole += 1.0;
    // Checked again because the correction above may have lifted the value to the limit.
    return whole >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(whole);
}

// Splits at every occurrence of one of the separators; empty pieces count.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    // The pieces are views into the text and live no longer than it does.
    std::vector<std::string_view> pieces;
    size_t start = 0;
    // Runs one step past the end to add the last piece. There is therefore at least one piece even
    // for an empty text, which lets withString read pieces[0] unchecked.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

std::string format(const char *pattern, auto... args) {
    char text[96];
    const int n = std::snprintf(text, sizeof text, pattern, args...);
    // snprintf returns the length it wanted to write, not what fitted. A longer text is cut to 95
    // characters and an error gives an empty string.
    return n < 0 ? std::string() : std::string(text, size_t(n) < sizeof text ? size_t(n) : sizeof text - 1);
}

} // namespace

// ---- class-wide frame rate ------------------------------------------------------------------

bool ZUVProjectTimecode::setFrameRateCode(uint32_t code) {
    // An unknown code leaves the current rate in force.
    if (code >= 8) return false;
    const RateRow &row = kRates[code];
    setFramerate(row.framesPerHour, row.framesPerSecond, row.realFramesPerSecond, row.droppedPerMinute, code);
    return true;
}

void ZUVProjectTimecode::fps2398() { setFrameRateCode(0); }
void ZUVProjectTimecode::fps24() { setFrameRateCode(1); }
void ZUVProjectTimecode::fps25() { setFrameRateCode(2); }
void ZUVProjectTimecode::fps2997() { setFrameRateCode(3); }
void ZUVProjectTimecode::fps30() { setFrameRateCode(4); }
void ZUVProjectTimecode::fps50() { setFrameRateCode(5); }
void ZUVProjectTimecode::fps5994() { setFrameRateCode(6); }
void ZUVProjectTimecode::fps60() { setFrameRateCode(7); }

uint32_t ZUVProjectTimecode::currentFrameRate() { return gRate.code; }
uint32_t ZUVProjectTimecode::framesPerSecond() { return gRate.framesPerSecond; }
uint32_t ZUVProjectTimecode::framesPerHour() { return gRate.framesPerHour; }
uint32_t ZUVProjectTimecode::framesPerDay() { return gRate.framesPerDay; }
double ZUVProjectTimecode::realFramesPerSecond() { return gRate.realFramesPerSecond; }
bool ZUVProjectTimecode::dropFrameTimecode() { return gRate.dropFrame; }

uint32_t ZUVProjectTimecode::timecodeFieldFps() {
    // Truncation tells the fractional rates from the whole ones: 29.97 becomes 29 and 30 stays 30.
    // The default covers 25 fps and also the state before a rate is set, where currentFrameRate()
    // answers 0.
    switch (int(gRate.realFramesPerSecond)) {
    case 23: return 0;
    case 24: return 1;
    case 29: return 3;
    case 30: return 4;
    case 50: return 5;
    case 59: return 6;
    case 60: return 7;
    default: return 2;
    }
}

// ---- values -----------------------------------------------------------------------------------

ZUVProjectTimecode ZUVProjectTimecode::withHours(uint8_t hours) {
    // The day field stays 0 even for 24 hours or more; the extra hours remain in the frame count.
    return ZUVProjectTimecode(uint64_t(hours) * gRate.framesPerHour);
}

ZUVProjectTimecode ZUVProjectTimecode::withHours(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames) {
    ZUVProjectTimecode t;
    t.setHours(hours, minutes, seconds, frames);
    return t;
}

ZUVProjectTimecode ZUVProjectTimecode::withFrames(uint32_t frames) {
    const uint32_t perDay = gRate.framesPerDay;
    if (perDay == 0) return ZUVProjectTimecode(frames);
    // Whole days go into the day byte, so 4320005 frames at 25 fps become day field 2 and frame 5.
    // The day count is cut to 8 bits and does not carry into the month.
    return ZUVProjectTimecode(uint64_t((frames / perDay) & 0xFF) << 32 | (frames % perDay));
}

// Seconds beyond one day stay in the frame count, unlike withFrames, which splits them off as
// days.
ZUVProjectTimecode ZUVProjectTimecode::withSeconds(double seconds) {
    ZUVProjectTimecode t;
    t.setSecondsSinceMidnight(seconds);
    return t;
}

ZUVProjectTimecode ZUVProjectTimecode::withTime(uint32_t time, uint32_t scale) {
    // A scale of 0 gives time zero instead of a division by zero.
    return withSeconds(scale == 0 ? 0.0 : double(time) / double(scale));
}

ZUVProjectTimecode ZUVProjectTimecode::withDate(ZUVAbsoluteTime date, bool includeTime) {
    ZUVProjectTimecode t;
    t.fromDate(date, includeTime);
    return t;
}

// "d.m.yyyy hh:mm:ss:ff", "d.m.yyyy frames", "hh:mm[:ss[:ff]]" or "frames";
// ";" may stand before the frames. Nothing is validated: what does not read is 0.
ZUVProjectTimecode ZUVProjectTimecode::withString(std::string_view text) {
    // "3.5.2024 100" gives day field 2, month field 4, year 2024 and frame 100. A date is looked
    // for only when exactly one blank splits the text; otherwise the first piece is read as the
    // time and the rest is ignored.
    ZUVProjectTimecode t;
    const std::vector<std::string_view> pieces = split(text, " ");
    std::string_view time = pieces[0];
    if (pieces.size() == 2) {
        // A date that is not day, month and year is ignored.
        const std::vector<std::string_view> date = split(pieces[0], ".");
        if (date.size() == 3) {
            // The masks keep each number inside its own field, so that an oversized day cannot
            // spill into the month.
            const uint32_t day = uint32_t(zuv::intValue(date[0]) - 1) & 0xFF;
            const uint32_t month = uint32_t(zuv::intValue(date[1]) - 1) & 0xFF;
            const uint32_t year = uint32_t(zuv::intValue(date[2])) & 0xFFFF;
            t.ticks_ = uint64_t(year) << 48 | uint64_t(month) << 40 | uint64_t(day) << 32;
        }
        time = pieces[1];
    }
    const std::vector<std::string_view> parts = split(time, ":;");
    // A lone number is a frame count, not hours: "100" is frame 100.
    if (parts.size() == 1) {
        t.setFramesSinceMidnight(uint32_t(zuv::intValue(parts[0])));
    } else if (parts.size() <= 4) {
        // Parts left out stay 0, so "10:30" is 10 hours and 30 minutes. With more than four parts
        // the time stays zero and the date already read is kept.
        uint8_t numbers[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < parts.size(); ++i) numbers[i] = uint8_t(zuv::intValue(parts[i]));
        t.setHours(numbers[0], numbers[1], numbers[2], numbers[3]);
    }
    return t;
}

// ---- factories ----------------------------------------------------------------------------------

ZUVProjectTimecode::Ptr ZUVProjectTimecode::create() { return std::make_shared<ZUVProjectTimecode>(); }

ZUVProjectTimecode::Ptr ZUVProjectTimecode::now() {
    return std::make_shared<ZUVProjectTimecode>(withDate(ZUVAbsoluteTimeGetCurrent(), true));
}

// The local date of today with a frame count of 0.
ZUVProjectTimecode::Ptr ZUVProjectTimecode::calendarDate() {
    return std::make_shared<ZUVProjectTimecode>(withDate(ZUVAbsoluteTimeGetCurrent(), false));
}

ZUVProjectTimecode::Ptr ZUVProjectTimecode::timecodeWithHours(uint8_t hours) {
    return std::make_shared<ZUVProjectTimecode>(withHours(hours));
}

ZUVProjectTimecode::Ptr ZUVProjectTimecode::timecodeWithHours(uint8_t hours, uint8_t minutes, uint8_t seconds,
                                                              uint8_t frames) {
    return std::make_shared<ZUVProjectTimecode>(withHours(hours, minutes, seconds, frames));
}

ZUVProjectTimecode::Ptr ZUVProjectTimecode::timecodeWithString(std::string_view text) {
    return std::make_shared<ZUVProjectTimecode>(withString(text));
}

ZUVProjectTimecode::Ptr ZUVProjectTimecode::timecodeWithTime(uint32_t time, uint32_t scale) {
    return std::make_shared<ZUVProjectTimecode>(withTime(time, scale));
}

ZUVProjectTimecode::Ptr ZUVProjectTimecode::timecodeWithSeconds(double seconds) {
    return std::make_shared<ZUVProjectTimecode>(withSeconds(seconds));
}

// Takes the packed value as it is, date included, where timecodeWithFrames splits a plain count
// into days and frames.
ZUVProjectTimecode::Ptr ZUVProjectTimecode::timecodeWithTicks(uint64_t ticks) {
    return std::make_shared<ZUVProjectTimecode>(ticks);
}

ZUVProjectTimecode::Ptr ZUVProjectTimecode::timecodeWithFrames(uint32_t frames) {
    return std::make_shared<ZUVProjectTimecode>(withFrames(frames));
}

ZUVProjectTimecode::Ptr ZUVProjectTimecode::timecodeWithDate(ZUVAbsoluteTime date) {
    return std::make_shared<ZUVProjectTimecode>(withDate(date, true));
}

ZUVProjectTimecode::Ptr ZUVProjectTimecode::timecodeCombiningDate(const ZUVProjectTimecode &date,
                                                                  const ZUVProjectTimecode &timecode) {
    auto t = date.copy();
    t->takeTimecodeValues(timecode);
    return t;
}

ZUVProjectTimecode::Ptr ZUVProjectTimecode::timecodeAdding(const ZUVProjectTimecode &a, const ZUVProjectTimecode &b) {
    // The result starts from b's date. Of a, only the frames and the day field are added; its
    // month and year play no part.
    auto t = b.copy();
    t->addTimecode(a);
    return t;
}

ZUVProjectTimecode::Ptr ZUVProjectTimecode::timecodeMultiplying(const ZUVProjectTimecode &a, uint32_t factor) {
    auto t = a.copy();
    t->multiplyBy(factor);
    return t;
}

ZUVProjectTimecode::Ptr ZUVProjectTimecode::timecodeSubtracting(const ZUVProjectTimecode &a,
                                                                const ZUVProjectTimecode &b, bool timecodeOnly,
                                                                bool framesOnly) {
    // The result is b minus a, in the reverse of the usual argument order. When a is later than b,
    // the result is zero instead of negative.
    if (b.ticks_ < a.ticks_) return create();
    if (!timecodeOnly || a.isSameDay(b)) {
        // Only a's frames are subtracted. Without timecodeOnly the result keeps b's date, moved
        // back when the frames have to borrow a day.
        auto t = b.copy();
        t->subtractTimecode(a);
        if (timecodeOnly) t->zeroDate();
        return t;
    }
    // Different days: the frames left of a's day, whole days between, and b's frames.
    const uint64_t perDay = gRate.framesPerDay;
    // From 23:00 on the 1st to 01:00 on the 3rd at 25 fps: 90000 frames of b plus 90000 left of
    // a's day, and the loop adds 2160000 for the 2nd, which makes 2340000, or 26 hours.
    uint64_t frames = uint64_t(b.framesSinceMidnight()) + (perDay - a.framesSinceMidnight());
    ZUVProjectTimecode day = a;
    day.addDays(1);
    // The second test ends the loop once the stepped date has passed b's, even if it did not land
    // on that date exactly. The loop takes one turn per day between the two.
    while (!day.isSameDay(b) && (day.ticks_ >> 32) < (b.ticks_ >> 32)) {
        day.addDays(1);
        frames += perDay;
    }
    const uint32_t count = frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(frames);
    // With framesOnly the whole count stays in the frame field. Otherwise full days move to the
    // day field, and the 26 hours above become day field 1 and 180000 frames.
    return framesOnly ? timecodeWithTicks(count) : timecodeWithFrames(count);
}

// ---- fields -------------------------------------------------------------------------------------

void ZUVProjectTimecode::setFramesSinceMidnight(uint32_t frames) { setFramesOf(ticks_, frames); }

uint32_t ZUVProjectTimecode::hours() const { return labelsOf(ticks_).hours; }
uint32_t ZUVProjectTimecode::minutes() const { return labelsOf(ticks_).minutes; }
uint32_t ZUVProjectTimecode::seconds() const { return labelsOf(ticks_).seconds; }
uint32_t ZUVProjectTimecode::frames() const { return labelsOf(ticks_).frames; }

// Uses the real rate, so one labelled hour at 29.97 fps, 107892 frames, is 3599.9964 seconds and
// not 3600.
double ZUVProjectTimecode::secondsSinceMidnight() const {
    const double rate = gRate.realFramesPerSecond;
    return rate > 0 ? framesOf(ticks_) / rate : 0.0;
}

void ZUVProjectTimecode::setSecondsSinceMidnight(double seconds) {
    setFramesOf(ticks_, frameCountOfSeconds(seconds));
}

// Counts the zero-based day field as whole days and leaves out month and year, which suits
// durations and not calendar dates.
double ZUVProjectTimecode::totalSeconds() const { return day() * 86400.0 + secondsSinceMidnight(); }

void ZUVProjectTimecode::setHours(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames) {
    const uint32_t hourStart = uint32_t(hours) * gRate.framesPerHour;
    const ZUVCSTimecodeLabelTables tables = gRate.tables();
    uint32_t position = 0;
    // The position is looked up because drop-frame labels have gaps and cannot simply be
    // multiplied out. At 25 fps, 01:00:02:11 is 90000 + 61 = frame 90061. If the label is not
    // found, the time falls back to the start of the hour and the label is logged.
    if (gRate.framesPerHour > 0 && zuvCSTimecodePrv_findLabels(&tables, minutes, seconds, frames, &position)) {
        setFramesOf(ticks_, hourStart + position);
        return;
    }
    setFramesOf(ticks_, hourStart);
    ZUVCSLog("Illegal timecode %02i:%02i:%02i:%02i", int(hours), int(minutes), int(seconds), int(frames));
}

uint32_t ZUVProjectTimecode::daysInMonth() const {
    uint32_t days = 0;
    zuvCSTimecode_getDaysInMonth(&ticks_, &days);
    return days;
}

void ZUVProjectTimecode::takeTimecodeValues(const ZUVProjectTimecode &other) {
    setFramesOf(ticks_, framesOf(other.ticks_));
}

// The counterpart of takeTimecodeValues: the date half is replaced and the frames stay.
void ZUVProjectTimecode::takeDateValues(const ZUVProjectTimecode &other) {
    ticks_ = (other.ticks_ & ~uint64_t(0xFFFFFFFFu)) | framesOf(ticks_);
}

// Turns the one-based day and month into the zero-based fields. The time of day in the argument is
// ignored and the current frames are kept.
void ZUVProjectTimecode::takeCalendarDataValues(const ZUVProjectCalendarDate &date) {
    ticks_ = uint64_t(uint32_t(date.year) & 0xFFFF) << 48 | uint64_t(uint32_t(date.month - 1) & 0xFF) << 40 |
             uint64_t(uint32_t(date.day - 1) & 0xFF) << 32 | framesOf(ticks_);
}

void ZUVProjectTimecode::fromDate(ZUVAbsoluteTime date, bool includeTime) {
    const zuv::LocalDateTime local = zuv::localDateTime(date);
    takeCalendarDataValues({local.year, local.month, local.day, 0, 0, 0});
    setFramesOf(ticks_, 0);
    if (!includeTime) return;
    // The frames into the second come from the milliseconds without drop-frame correction.
    const ZUVCSTimecodeLabelTables tables = gRate.tables();
    // Integer division rounds down: 500 ms at 25 fps is 12 frames.
    const uint32_t framesIntoSecond = uint32_t(local.millisecond) * gRate.framesPerSecond / 1000;
    const uint32_t position = zuvCSTimecodePrv_positionInHour(&tables, uint32_t(local.minute),
                                                              uint32_t(local.second), framesIntoSecond);
    setFramesOf(ticks_, uint32_t(local.hour) * gRate.framesPerHour + position);
}

ZUVAbsoluteTime ZUVProjectTimecode::toDate() const {
    // Local midnight of the date plus the seconds of the frames at the real
    // rate, as a wall-clock time, so that the zone offset is the one in force then.
    const double seconds = secondsSinceMidnight();
    const double whole = std::floor(seconds);
    zuv::LocalDateTime local;
    local.year = int(year());
    local.month = int(month()) + 1;
    local.day = int(day()) + 1;
    // The whole time of day goes in as seconds, so 01:00:00 at 25 fps is passed as 3600, with hour
    // and minute not set.
    local.second = int(whole);
    ZUVAbsoluteTime time = 0;
    // A date that cannot be converted gives 0.
    if (!zuv::absoluteTimeFromLocal(local, time)) return 0;
    return time + (seconds - whole);
}

// Day and month are one-based again here, and the frames within the second are lost.
ZUVProjectCalendarDate ZUVProjectTimecode::toCalendarDate() const {
    const Labels l = labelsOf(ticks_);
    return {int(year()), int(month()) + 1, int(day()) + 1, int(l.hours), int(l.minutes), int(l.seconds)};
}

// Formats real elapsed time, not labels. At 23.98 fps the label 01:00:00:00 is 86400 frames, or
// 3603.6 seconds, and so prints as a few seconds past one.
std::string ZUVProjectTimecode::descriptionWithCalendarFormat(const char *format) const {
    return zuv::formatLocalTime(toDate(), format);
}

// ---- arithmetic -----------------------------------------------------------------------------------

void ZUVProjectTimecode::addFrames(uint32_t frames) { addFrameCount(ticks_, frames); }
void ZUVProjectTimecode::addSeconds(uint32_t seconds) {
    addFrameCount(ticks_, uint64_t(seconds) * gRate.framesPerSecond);
}
void ZUVProjectTimecode::addMinutes(uint32_t minutes) {
    addFrameCount(ticks_, uint64_t(minutes) * 60 * gRate.framesPerSecond);
}
void ZUVProjectTimecode::addHours(uint32_t hours) { addFrameCount(ticks_, uint64_t(hours) * gRate.framesPerHour); }
void ZUVProjectTimecode::addDays(uint32_t days) { zuvCSTimecode_addDays(&ticks_, days); }
void ZUVProjectTimecode::addMonths(uint32_t months) { zuvCSTimecode_addMonths(&ticks_, months); }
void ZUVProjectTimecode::addYears(uint32_t years) { zuvCSTimecode_addYears(&ticks_, years); }

void ZUVProjectTimecode::subtractFrames(uint32_t frames) { subtractFrameCount(ticks_, frames); }
void ZUVProjectTimecode::subtractSeconds(uint32_t seconds) {
    subtractFrameCount(ticks_, uint64_t(seconds) * gRate.framesPerSecond);
}
void ZUVProjectTimecode::subtractMinutes(uint32_t minutes) {
    subtractFrameCount(ticks_, uint64_t(minutes) * 60 * gRate.framesPerSecond);
}
void ZUVProjectTimecode::subtractHours(uint32_t hours) {
    subtractFrameCount(ticks_, uint64_t(hours) * gRate.framesPerHour);
}
void ZUVProjectTimecode::subtractDays(uint32_t days) { zuvCSTimecode_subtractDays(&ticks_, days); }
void ZUVProjectTimecode::subtractMonths(uint32_t months) { zuvCSTimecode_subtractMonths(&ticks_, months); }
void ZUVProjectTimecode::subtractYears(uint32_t years) { zuvCSTimecode_subtractYears(&ticks_, years); }

// Answers whether frames are left, so a countdown ends on false. Called at frame 0 with a rate
// set, it borrows a day and answers true, so a finished countdown must not be ticked again.
bool ZUVProjectTimecode::tickDown() {
    subtractFrames(1);
    return framesOf(ticks_) != 0;
}

// The other value is treated as a duration: its zero-based day field is the number of days to add,
// on top of a day carried by the frames. Its month and year are ignored.
void ZUVProjectTimecode::addTimecode(const ZUVProjectTimecode &other) {
    addFrames(framesOf(other.ticks_));
    addDays(other.day());
}

// The other value's days are left out; subtractTimecodeIncludingDays takes them off as well.
void ZUVProjectTimecode::subtractTimecode(const ZUVProjectTimecode &other) { subtractFrames(framesOf(other.ticks_)); }

void ZUVProjectTimecode::subtractTimecodeIncludingDays(const ZUVProjectTimecode &other) {
    subtractTimecode(other);
    subtractDays(other.day());
}

void ZUVProjectTimecode::multiplyBy(uint32_t factor) {
    // Adds the frame count factor - 1 more times, so factors 0 and 1 change nothing. Overflow
    // moves the date: 12 hours times 3 is one day and 12 hours.
    if (factor > 1) addFrameCount(ticks_, uint64_t(framesOf(ticks_)) * (factor - 1));
}

// A product of exactly one day passes, although multiplyBy then ends at frame 0 of the next day.
bool ZUVProjectTimecode::canMultiplyBy(uint32_t factor) const {
    return uint64_t(gRate.framesPerDay) >= uint64_t(factor) * framesOf(ticks_);
}

// Rounds down, so 7 hours fit 3 times. The answer is at least 1, even for an empty value or one
// longer than a day.
uint32_t ZUVProjectTimecode::maximumMultiplePerDay() const {
    const uint32_t frames = framesOf(ticks_), perDay = gRate.framesPerDay;
    if (frames == 0) return 1;
    return perDay >= frames ? perDay / frames : 1;
}

void ZUVProjectTimecode::snapToSeconds(double interval) {
    // Written as a negation so that NaN is turned away together with zero and negative intervals.
    if (!(interval > 0)) return;
    double t = interval * std::round(secondsSinceMidnight() / interval);
    // Rounding to the nearest step can reach midnight: 23:59:56 with an interval of 10 gives
    // 86400, which becomes 0 on the next day.
    if (t >= 86400) {
        addDays(1);
        t -= 86400;
    }
    setSecondsSinceMidnight(t);
}

// Rounds down, unlike snapToSeconds. From 60 minutes on, only whole hours count, so 90 snaps to 1
// hour; 0 is taken as 1 minute.
void ZUVProjectTimecode::snapToMinute(uint32_t minutes) {
    if (minutes >= 60) {
        snapToHour(minutes / 60);
        return;
    }
    const uint64_t unit = uint64_t(minutes ? minutes : 1) * 60 * gRate.framesPerSecond;
    // The unit is 0 while no rate is set, and the modulo must not run then.
    if (unit > 0) setFramesOf(ticks_, uint32_t(framesOf(ticks_) - framesOf(ticks_) % unit));
}

// An hour count of 0 leaves the value alone, where snapToMinute(0) snaps to one minute.
void ZUVProjectTimecode::snapToHour(uint32_t hours) {
    const uint64_t unit = uint64_t(hours) * gRate.framesPerHour;
    if (unit > 0) setFramesOf(ticks_, uint32_t(framesOf(ticks_) - framesOf(ticks_) % unit));
}

// ---- comparison ------------------------------------------------------------------------------------

int ZUVProjectTimecode::compareToTimecode(const ZUVProjectTimecode &other) const {
    // The sign is the reverse of strcmp's: 1 means that the other value is later. Comparing the
    // packed values is enough because year, month, day and frames lie in falling order of weight.
    return other.ticks_ > ticks_ ? 1 : other.ticks_ < ticks_ ? -1 : 0;
}

bool ZUVProjectTimecode::isSameCalendarDate(const ZUVProjectCalendarDate &date) const {
    return date.day == int(day()) + 1 && date.month == int(month()) + 1 && date.year == int(year());
}

bool ZUVProjectTimecode::isToday() const { return isSameDay(*calendarDate()); }

int32_t ZUVProjectTimecode::framesSinceTimecode(const ZUVProjectTimecode &other) const {
    // The unsigned difference is read as signed, so frame 10 against frame 20 gives -10. The dates
    // are not considered.
    return int32_t(framesOf(ticks_) - framesOf(other.ticks_));
}

// Positive when this value is the later one. Across days both sides go through toDate, so a change
// of the zone offset between them counts in the result.
double ZUVProjectTimecode::differenceInSecondsTo(const ZUVProjectTimecode &other) const {
    if (isSameDay(other)) return secondsSinceMidnight() - other.secondsSinceMidnight();
    return toDate() - other.toDate();
}

// ---- text --------------------------------------------------------------------------------------------

std::string ZUVProjectTimecode::descriptionWithPrefix(std::string_view prefix) const {
    const Labels l = labelsOf(ticks_);
    // A semicolon marks drop-frame clock times; durations keep the colon even at a drop-frame
    // rate.
    const char *separator = gRate.dropFrame && !isDuration() ? ";" : ":";
    return std::string(prefix) + format("%02u:%02u:%02u%s%02u", l.hours, l.minutes, l.seconds, separator, l.frames);
}

std::string ZUVProjectTimecode::description() const { return descriptionWithPrefix({}); }

std::string ZUVProjectTimecode::debugDescription() const {
    // The blank after the date is the one withString splits at, so that it can read this text
    // back.
    return descriptionWithPrefix(format("%i.%i.%i ", int(day()) + 1, int(month()) + 1, int(year())));
}

std::string ZUVProjectTimecode::SMPTERepresentation() const {
    return isDuration() ? description() : debugDescription();
}

// Stores the frame count instead of labels, so reading it back gives the same time of day only at
// the same rate. Both forms, with and without a date, are ones withString accepts.
std::string ZUVProjectTimecode::XMLRepresentation() const {
    const int frames = int(int32_t(framesOf(ticks_)));
    if (isDuration()) return format("%d", frames);
    return format("%d.%d.%d %d", int(day()) + 1, int(month()) + 1, int(year()), frames);
}
