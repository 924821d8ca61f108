/*
 * Does the field arithmetic of one SMPTE time, counted at the frame base of its type. The setters
 * and the sum and difference operators write raw fields and then call validate(), which carries
 * from frames up to hours and applies the drop-frame rule. The base is read from time.type at that
 * moment, so the type has to be right before fields are set. Nothing here locks; threads that
 * share a time need their own guard.
 */
#include "plugins/LtcReader/LTCSMPTETime.h"

namespace {
const char *const kTypeNames[kLTCTimeTypeCount] = {"24 fps",    "25 fps",    "30 drop",    "30 fps",
                                                   "29.97 fps", "29.97 drop", "60 fps",     "59.94 fps",
                                                   "60 drop",   "59.94 drop", "50 fps",     "23.98 fps"};

// Brings value into 0 ... base - 1, returning the carry (negative for a borrow).
int carry(int &value, int base) {
    // Division truncates toward zero, so a negative value leaves a negative remainder and is moved
    // up by one base: -1 at base 24 gives over 0 and remainder -1, then value 23 and carry -1.
    int over = value / base;
    value %= base;
    if (value < 0) {
        value += base;
        --over;
    }
    return over;
}
} // namespace

const char *LTCTimeTypeName(uint32_t type) { return type < kLTCTimeTypeCount ? kTypeNames[type] : nullptr; }

void LTCSMPTETime::setDropFrame(bool drop) {
    dropFrame = drop ? 1 : 0;
    if (drop) {
        if (time.type == kLTCTime30) time.type = kLTCTime30Drop;
        else if (time.type == kLTCTime2997) time.type = kLTCTime2997Drop;
    } else {
        if (time.type == kLTCTime30Drop) time.type = kLTCTime30;
        else if (time.type == kLTCTime2997Drop) time.type = kLTCTime2997;
    }
}

// 29.97 fps counts 30 frame numbers a second and 23.98 fps counts 24: the base numbers the frames
// and is not their speed.
int LTCSMPTETime::frameBase() const {
    switch (time.type) {
    case kLTCTime24:
    case kLTCTime2398: return 24;
    case kLTCTime25: return 25;
    default: return 30;
    }
}

void LTCSMPTETime::validate() {
    int frames = time.frames, seconds = time.seconds, minutes = time.minutes, hours = time.hours;
    seconds += carry(frames, frameBase());
    minutes += carry(seconds, 60);
    hours += carry(minutes, 60);
    carry(hours, 24);
    // Runs after the carries, on the final minute: 00:00:59:30 in 29.97 drop becomes 00:01:00:00
    // and then 00:01:00:02, while 00:10:00:00 stays.
    if (isDropFrameType() && seconds == 0 && minutes % 10 != 0 && frames < 2) frames = 2;
    time.frames = int16_t(frames);
    time.seconds = int16_t(seconds);
    time.minutes = int16_t(minutes);
    time.hours = int16_t(hours);
}

void LTCSMPTETime::setHours(int hours) {
    time.hours = int16_t(hours);
    validate();
}
void LTCSMPTETime::setMinutes(int minutes) {
    time.minutes = int16_t(minutes);
    validate();
}
void LTCSMPTETime::setSeconds(int seconds) {
    time.seconds = int16_t(seconds);
    validate();
}
void LTCSMPTETime::setFrames(int frames) {
    time.frames = int16_t(frames);
    validate();
}
// Stores the four fields before one validate(). Calling the single setters in turn would normalise
// half-set times, and on a drop type could push frame 0 to 2 on the way.
void LTCSMPTETime::setTime(int hours, int minutes, int seconds, int frames) {
    time.hours = int16_t(hours);
    time.minutes = int16_t(minutes);
    time.seconds = int16_t(seconds);
    time.frames = int16_t(frames);
    validate();
}

void LTCSMPTETime::addFrames(int count) {
    // carried in int: a large count never overflows a 16-bit field
    int frames = time.frames + count;
    int seconds = time.seconds + carry(frames, frameBase());
    int minutes = time.minutes + carry(seconds, 60);
    int hours = time.hours + carry(minutes, 60);
    carry(hours, 24);
    setTime(hours, minutes, seconds, frames);
}

LTCSMPTETime LTCSMPTETime::operator+(const LTCSMPTETime &other) const {
    LTCSMPTETime sum = *this;
    sum.dropFrame = 0;
    sum.time.hours = int16_t(time.hours + other.time.hours);
    sum.time.minutes = int16_t(time.minutes + other.time.minutes);
    sum.time.seconds = int16_t(time.seconds + other.time.seconds);
    sum.time.frames = int16_t(time.frames + other.time.frames);
    sum.validate();
    return sum;
}

// Keeps the left operand's type: 1:00:00:00 minus one frame at base 25 borrows through each field
// to 0:59:59:24.
LTCSMPTETime LTCSMPTETime::operator-(const LTCSMPTETime &other) const {
    LTCSMPTETime difference = *this;
    difference.dropFrame = 0;
    difference.time.hours = int16_t(time.hours - other.time.hours);
    difference.time.minutes = int16_t(time.minutes - other.time.minutes);
    difference.time.seconds = int16_t(time.seconds - other.time.seconds);
    difference.time.frames = int16_t(time.frames - other.time.frames);
    difference.validate();
    return difference;
}

void LTCSMPTETime::reset() {
    time.hours = time.minutes = time.seconds = time.frames = 0;
    dropFrame = 0;
}

// Type and drop flag are not compared.
bool LTCSMPTETime::sameTime(const LTCSMPTETime &other) const {
    return time.hours == other.time.hours && time.minutes == other.time.minutes &&
           time.seconds == other.time.seconds && time.frames == other.time.frames;
}
