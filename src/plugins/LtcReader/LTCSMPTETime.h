// One SMPTE time as the audio platform lays it out, with its frame-rate type
// and drop-frame flag, and the field arithmetic of LTC frames.
#pragma once

#include <cstdint>

// The platform's SMPTE time record (24 bytes).
struct ZUVSMPTETime {
    int16_t subframes;
    int16_t subframeDivisor;
    uint32_t counter;
    uint32_t type; // LTCTimeType
    uint32_t flags;
    int16_t hours;
    int16_t minutes;
    int16_t seconds;
    int16_t frames;
};
static_assert(sizeof(ZUVSMPTETime) == 24, "the SMPTE time record is 24 bytes");

// Time type codes, with the text 'suts' gives and the frame base of each.
enum LTCTimeType : uint32_t {
    kLTCTime24 = 0,
    kLTCTime25 = 1,
    kLTCTime30Drop = 2,
    kLTCTime30 = 3,
    kLTCTime2997 = 4,
    kLTCTime2997Drop = 5,
    kLTCTime60 = 6,
    kLTCTime5994 = 7,
    kLTCTime60Drop = 8,
    kLTCTime5994Drop = 9,
    kLTCTime50 = 10,
    kLTCTime2398 = 11,
    kLTCTimeTypeCount = 12,
};
const char *LTCTimeTypeName(uint32_t type); // null for an unknown code

class LTCSMPTETime {
  public:
    // The record comes first: a pointer to the time is a pointer to its record.
    ZUVSMPTETime time{0, 0, 0, kLTCTime25, 1, 0, 0, 0, 0};
    uint8_t dropFrame = 0;

    void setDropFrame(bool drop);
    int frameBase() const;
    bool isDropFrameType() const { return time.type == kLTCTime30Drop || time.type == kLTCTime2997Drop; }
    bool is2997Type() const { return time.type == kLTCTime2997 || time.type == kLTCTime2997Drop; }

    void setHours(int hours);
    void setMinutes(int minutes);
    void setSeconds(int seconds);
    void setFrames(int frames);
    void setTime(int hours, int minutes, int seconds, int frames);
    void addFrames(int count);
    // Field by field with normalisation; the result's drop flag is clear.
    LTCSMPTETime operator+(const LTCSMPTETime &other) const;
    LTCSMPTETime operator-(const LTCSMPTETime &other) const;

    // Brings the fields into range by carrying and borrowing; hours wrap at 24;
    // drop-frame types skip frames 0 and 1 of every minute but each tenth.
    void validate();
    // Clears hours to frames and the drop flag; type and flags stay.
    void reset();
    bool sameTime(const LTCSMPTETime &other) const;
};
static_assert(sizeof(LTCSMPTETime) == 26 || sizeof(LTCSMPTETime) == 28, "the record followed by the flag");
