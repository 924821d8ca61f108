// The timecode value: one packed 64-bit word holding a count of frames since
// midnight at the process-wide frame rate and an optional calendar date.
//
//   bits  0-31  frames since midnight (0xFFFFFFFF: invalid)
//   bits 32-39  day of the month - 1 (in a duration: whole days)
//   bits 40-47  month - 1
//   bits 48-63  year (0: no date; the value is a duration or a bare time of day)
//
// Comparing two values as unsigned integers orders them in time. The frame
// rate is set once per process (zuvCSTimecode_setFrameRate) before values are
// split into fields, parsed or printed; drop-frame counting applies at 29.97
// and 59.94. Text form: "hh:mm:ss:ff" (";" before the frames under drop
// frame), preceded by "d.m.yyyy " when the value has a date.
#pragma once

#include "platform/base/ZUVDate.h"
#include "core/plugin/ZUVPlugInErrors.h"
#include "platform/base/ZUVString.h"

#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef uint64_t ZUVCSTimecodeValue;

#define ZUV_CS_TIMECODE_INVALID_FRAMES 0xFFFFFFFFu

typedef uint32_t ZUVCSFrameRateIndex;
enum {
    ZUVCSFrameRate2398 = 0,
    ZUVCSFrameRate24 = 1,
    ZUVCSFrameRate25 = 2,
    ZUVCSFrameRate2997DropFrame = 3,
    ZUVCSFrameRate30 = 4,
    ZUVCSFrameRate50 = 5,
    ZUVCSFrameRate5994DropFrame = 6,
    ZUVCSFrameRate60 = 7,
    ZUVCSFrameRateCount = 8,
};

// ---- frame rate ------------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex index);
ZUV_EXPORT ZUVErr zuvCSTimecode_getFramesPerSecond(uint32_t *outFps);
ZUV_EXPORT ZUVErr zuvCSTimecode_getRealFramesPerSecond(double *outFps);
ZUV_EXPORT ZUVErr zuvCSTimecode_getFramesPerDay(uint32_t *outFrames);
ZUV_EXPORT ZUVErr zuvCSTimecode_getDropFrame(uint8_t *outDropFrame);
ZUV_EXPORT ZUVErr zuvCSTimecode_getTimeAndScale(uint32_t *outFrameDuration, uint32_t *outTimeScale);

// ---- fields ------------------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSTimecode_getHours(const ZUVCSTimecodeValue *tc, uint32_t *outHours);
ZUV_EXPORT ZUVErr zuvCSTimecode_getMinutes(const ZUVCSTimecodeValue *tc, uint32_t *outMinutes);
ZUV_EXPORT ZUVErr zuvCSTimecode_getSeconds(const ZUVCSTimecodeValue *tc, uint32_t *outSeconds);
ZUV_EXPORT ZUVErr zuvCSTimecode_getFrames(const ZUVCSTimecodeValue *tc, uint32_t *outFrames);
ZUV_EXPORT ZUVErr zuvCSTimecode_setHours(ZUVCSTimecodeValue *tc, uint32_t hours);
ZUV_EXPORT ZUVErr zuvCSTimecode_setMinutes(ZUVCSTimecodeValue *tc, uint32_t minutes);
ZUV_EXPORT ZUVErr zuvCSTimecode_setSeconds(ZUVCSTimecodeValue *tc, uint32_t seconds);
ZUV_EXPORT ZUVErr zuvCSTimecode_setFrames(ZUVCSTimecodeValue *tc, uint32_t frames);
ZUV_EXPORT ZUVErr zuvCSTimecode_getDay(const ZUVCSTimecodeValue *tc, uint32_t *outDay);
ZUV_EXPORT ZUVErr zuvCSTimecode_getMonth(const ZUVCSTimecodeValue *tc, uint32_t *outMonth);
ZUV_EXPORT ZUVErr zuvCSTimecode_getYear(const ZUVCSTimecodeValue *tc, uint32_t *outYear);
ZUV_EXPORT ZUVErr zuvCSTimecode_setFramesSinceMidnight(ZUVCSTimecodeValue *tc, uint32_t frames);
ZUV_EXPORT ZUVErr zuvCSTimecode_getFramesSinceMidnight(const ZUVCSTimecodeValue *tc, uint32_t *outFrames);
ZUV_EXPORT ZUVErr zuvCSTimecode_setSecondsSinceMidnight(ZUVCSTimecodeValue *tc, double seconds);
ZUV_EXPORT ZUVErr zuvCSTimecode_getSecondsSinceMidnight(const ZUVCSTimecodeValue *tc, double *outSeconds);
ZUV_EXPORT ZUVErr zuvCSTimecode_setInvalidTimecode(ZUVCSTimecodeValue *tc);
ZUV_EXPORT ZUVErr zuvCSTimecode_checkValidTimecode(const ZUVCSTimecodeValue *tc);

// ---- building values -----------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSTimecode_init(ZUVCSTimecodeValue *tc);
ZUV_EXPORT ZUVErr zuvCSTimecode_copy(ZUVCSTimecodeValue *dest, const ZUVCSTimecodeValue *source);
ZUV_EXPORT ZUVErr zuvCSTimecode_copyTimecode(ZUVCSTimecodeValue *dest, const ZUVCSTimecodeValue *source);
ZUV_EXPORT ZUVErr zuvCSTimecode_copyDate(ZUVCSTimecodeValue *dest, const ZUVCSTimecodeValue *source);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithDateAndTimecode(ZUVCSTimecodeValue *result, const ZUVCSTimecodeValue *date,
                                                        const ZUVCSTimecodeValue *time);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithTimecodeFields(ZUVCSTimecodeValue *tc, uint32_t hours, uint32_t minutes,
                                                       uint32_t seconds, uint32_t frames);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithTimecodeFieldsForDuration(ZUVCSTimecodeValue *tc, uint32_t hours,
                                                                  uint32_t minutes, uint32_t seconds, uint32_t frames);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithFrames(ZUVCSTimecodeValue *tc, uint32_t frames);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithDuration(ZUVCSTimecodeValue *tc, uint32_t frames);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithSeconds(ZUVCSTimecodeValue *tc, double seconds);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithTimeAndScale(ZUVCSTimecodeValue *tc, uint32_t time, uint32_t scale);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithHours(ZUVCSTimecodeValue *tc, uint32_t hours);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithBCD(ZUVCSTimecodeValue *tc, uint32_t bcd);
ZUV_EXPORT ZUVErr zuvCSTimecode_convertMillisecondsToDuration(uint64_t milliseconds, uint32_t *outFrames);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithCalendarDate(ZUVCSTimecodeValue *tc);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithNow(ZUVCSTimecodeValue *tc);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithDate(ZUVCSTimecodeValue *tc, ZUVDateRef date, int32_t includeTime);
ZUV_EXPORT ZUVErr zuvCSTimecode_createCFDate(const ZUVCSTimecodeValue *tc, ZUVDateRef *date);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithString(ZUVCSTimecodeValue *tc, const char *string);
ZUV_EXPORT ZUVErr zuvCSTimecode_initWithCFString(ZUVCSTimecodeValue *tc, ZUVStringRef string);

// ---- text and BCD out -------------------------------------------------------------------
// Needs 12 bytes for a value without date, 24 with one.
ZUV_EXPORT ZUVErr zuvCSTimecode_timecodeToString(const ZUVCSTimecodeValue *tc, char *buffer, uint32_t length);
ZUV_EXPORT ZUVErr zuvCSTimecode_print(const ZUVCSTimecodeValue *tc);
ZUV_EXPORT ZUVErr zuvCSTimecode_getBCDFromTimecode(const ZUVCSTimecodeValue *tc, uint32_t *outBCD);

// ---- calendar ------------------------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSTimecode_isLeapYear(const ZUVCSTimecodeValue *tc, int32_t *outLeap);
ZUV_EXPORT ZUVErr zuvCSTimecode_getDaysInYear(const ZUVCSTimecodeValue *tc, uint32_t *days);
ZUV_EXPORT ZUVErr zuvCSTimecode_getDaysThisYear(const ZUVCSTimecodeValue *tc, uint32_t *days);
ZUV_EXPORT ZUVErr zuvCSTimecode_getDaysInMonth(const ZUVCSTimecodeValue *tc, uint32_t *days);
ZUV_EXPORT int32_t zuvCSTimecodePrv_isLeapYear(uint32_t year);
ZUV_EXPORT uint32_t zuvCSTimecodePrv_getDaysInYear(uint32_t year);

// ---- arithmetic --------------------------------------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSTimecode_addFrames(ZUVCSTimecodeValue *tc, uint32_t frames);
ZUV_EXPORT ZUVErr zuvCSTimecode_addSeconds(ZUVCSTimecodeValue *tc, uint32_t seconds);
ZUV_EXPORT ZUVErr zuvCSTimecode_addMinutes(ZUVCSTimecodeValue *tc, uint32_t minutes);
ZUV_EXPORT ZUVErr zuvCSTimecode_addHours(ZUVCSTimecodeValue *tc, uint32_t hours);
ZUV_EXPORT ZUVErr zuvCSTimecode_addDays(ZUVCSTimecodeValue *tc, uint32_t days);
ZUV_EXPORT ZUVErr zuvCSTimecode_addMonths(ZUVCSTimecodeValue *tc, uint32_t months);
ZUV_EXPORT ZUVErr zuvCSTimecode_addYears(ZUVCSTimecodeValue *tc, uint32_t years);
ZUV_EXPORT ZUVErr zuvCSTimecode_addTimecode(ZUVCSTimecodeValue *tc, const ZUVCSTimecodeValue *other);
ZUV_EXPORT ZUVErr zuvCSTimecode_initByAddingTimecodes(ZUVCSTimecodeValue *result, const ZUVCSTimecodeValue *a,
                                                      const ZUVCSTimecodeValue *b);
ZUV_EXPORT ZUVErr zuvCSTimecode_subtractFrames(ZUVCSTimecodeValue *tc, uint32_t frames);
ZUV_EXPORT ZUVErr zuvCSTimecode_subtractSeconds(ZUVCSTimecodeValue *tc, uint32_t seconds);
ZUV_EXPORT ZUVErr zuvCSTimecode_subtractMinutes(ZUVCSTimecodeValue *tc, uint32_t minutes);
ZUV_EXPORT ZUVErr zuvCSTimecode_subtractHours(ZUVCSTimecodeValue *tc, uint32_t hours);
ZUV_EXPORT ZUVErr zuvCSTimecode_subtractDays(ZUVCSTimecodeValue *tc, uint32_t days);
ZUV_EXPORT ZUVErr zuvCSTimecode_subtractMonths(ZUVCSTimecodeValue *tc, uint32_t months);
ZUV_EXPORT ZUVErr zuvCSTimecode_subtractYears(ZUVCSTimecodeValue *tc, uint32_t years);
ZUV_EXPORT ZUVErr zuvCSTimecode_subtractTimecode(ZUVCSTimecodeValue *tc, const ZUVCSTimecodeValue *other);
// result = b - a; with timeOnly set the result is a duration.
ZUV_EXPORT ZUVErr zuvCSTimecode_initBySubtractingTimecodes(ZUVCSTimecodeValue *result, const ZUVCSTimecodeValue *a,
                                                           const ZUVCSTimecodeValue *b, int32_t timeOnly);
ZUV_EXPORT ZUVErr zuvCSTimecode_multiply(ZUVCSTimecodeValue *tc, uint32_t factor);
ZUV_EXPORT ZUVErr zuvCSTimecode_initByMultiplyingTimecode(ZUVCSTimecodeValue *result, const ZUVCSTimecodeValue *source,
                                                          uint32_t factor);
ZUV_EXPORT ZUVErr zuvCSTimecode_ensureLegalDuration(ZUVCSTimecodeValue *tc);
ZUV_EXPORT ZUVErr zuvCSTimecode_zeroDate(ZUVCSTimecodeValue *tc);
ZUV_EXPORT ZUVErr zuvCSTimecode_zeroTime(ZUVCSTimecodeValue *tc);
ZUV_EXPORT ZUVErr zuvCSTimecode_snapToMinute(ZUVCSTimecodeValue *tc, uint32_t minutes);
ZUV_EXPORT ZUVErr zuvCSTimecode_snapToHour(ZUVCSTimecodeValue *tc, uint32_t hours);
ZUV_EXPORT ZUVErr zuvCSTimecode_tick(ZUVCSTimecodeValue *tc);
// outNotMidnight: 1 unless the new frame count is 0.
ZUV_EXPORT ZUVErr zuvCSTimecode_tickDown(ZUVCSTimecodeValue *tc, int32_t *outNotMidnight);

// ---- comparison ----------------------------------------------------------------------------------
// outOrder: 1 when a is later than b, -1 when earlier, 0 when equal.
ZUV_EXPORT ZUVErr zuvCSTimecode_compare(const ZUVCSTimecodeValue *a, const ZUVCSTimecodeValue *b, int32_t *outOrder);
ZUV_EXPORT ZUVErr zuvCSTimecode_isSameTimecode(const ZUVCSTimecodeValue *a, const ZUVCSTimecodeValue *b,
                                               int32_t *outSame);
ZUV_EXPORT ZUVErr zuvCSTimecode_isSameDay(const ZUVCSTimecodeValue *a, const ZUVCSTimecodeValue *b, int32_t *outSame);
ZUV_EXPORT ZUVErr zuvCSTimecode_isToday(const ZUVCSTimecodeValue *tc, int32_t *outToday);
ZUV_EXPORT ZUVErr zuvCSTimecode_isDuration(const ZUVCSTimecodeValue *tc, int32_t *outDuration);
// a's seconds since midnight minus b's, written only when both fall on the same day.
ZUV_EXPORT ZUVErr zuvCSTimecode_differenceInSeconds(const ZUVCSTimecodeValue *a, const ZUVCSTimecodeValue *b,
                                                    double *difference);
// The signed number of frames from a to b.
ZUV_EXPORT ZUVErr zuvCSTimecode_differenceInFrames(const ZUVCSTimecodeValue *a, const ZUVCSTimecodeValue *b,
                                                   int64_t *difference);

// ---- label tables ----------------------------------------------------------------------------------
// The frame, second and minute label of every frame position within an hour,
// one byte each. The schedule model's timecode objects keep tables of their own
// at their own rate and build and search them with these same functions.
typedef struct ZUVCSTimecodeLabelTables {
    const uint8_t *frame;
    const uint8_t *second;
    const uint8_t *minute;
    uint32_t framesPerHour;
    uint32_t framesPerSecond;
} ZUVCSTimecodeLabelTables;

// Fills tables of framesPerHour bytes each; drop-frame counting (droppedPerMinute
// above 0) skips the first labels of every minute but each tenth.
ZUV_EXPORT void zuvCSTimecodePrv_fillLabelTables(uint8_t *frame, uint8_t *second, uint8_t *minute,
                                                 uint32_t framesPerHour, uint32_t framesPerSecond,
                                                 uint32_t droppedPerMinute);
// The position within the hour of minute m, second s and the given number of
// frames into that second (kept within the second). 0 without tables.
ZUV_EXPORT uint32_t zuvCSTimecodePrv_positionInHour(const ZUVCSTimecodeLabelTables *tables, uint32_t minute,
                                                    uint32_t second, uint32_t framesIntoSecond);
// The position that carries exactly these labels: 1 and the position, or 0 when none does.
ZUV_EXPORT int32_t zuvCSTimecodePrv_findLabels(const ZUVCSTimecodeLabelTables *tables, uint32_t minute,
                                               uint32_t second, uint32_t frame, uint32_t *outPosition);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSTimecodeValue) == 8);
#endif
