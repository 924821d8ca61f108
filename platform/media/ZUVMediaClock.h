// Media clocks: a source of media time that timebases follow. Two kinds:
//   - the host clock, which runs with CLOCK_MONOTONIC (process-wide, never freed);
//   - an audio device's clock, which counts the device's samples in real time;
//   - a manual clock, which stands still until it is set, for tests and for
//     sources that are stepped from outside.
// Whoever follows a clock may register to hear when it jumps (a manual clock
// being set); a clock that runs in real time never jumps.
#pragma once

#include "platform/media/ZUVMediaTime.h"
#include "platform/base/ZUVValueRef.h"
#include "platform/base/zuv_export.h"

ZUV_EXTERN_C_BEGIN

typedef struct ZUVClock *ZUVClockRef;
typedef void (*ZUVClockJumpCallback)(void *context);

// The host clock; retain and release are allowed and do nothing.
ZUV_EXPORT ZUVClockRef ZUVClockGetHostTimeClock(void);
// A new manual clock at the given time, one reference owned by the caller.
ZUV_EXPORT ZUVClockRef ZUVManualClockCreate(ZUVMediaTime start);
// The clock of an audio device: its sample time (value in samples, timescale
// the device's nominal sample rate), running with the monotonic clock as the
// devices of this layer do. Null for an unknown device or one without a rate.
ZUV_EXPORT ZUVClockRef ZUVAudioDeviceClockCreate(uint32_t deviceID);
// Moves a manual clock (forward or back); ignored for other clocks. Returns 0, or -1 when not manual.
ZUV_EXPORT int32_t ZUVManualClockSetTime(ZUVClockRef clock, ZUVMediaTime time);

ZUV_EXPORT ZUVClockRef ZUVClockRetain(ZUVClockRef clock);
ZUV_EXPORT void ZUVClockRelease(ZUVClockRef clock);

ZUV_EXPORT ZUVMediaTime ZUVClockGetTime(ZUVClockRef clock);
// True when the clock advances with real time by itself (so one second of
// the clock takes one second to pass).
ZUV_EXPORT int ZUVClockRunsInRealTime(ZUVClockRef clock);

// Jump callbacks run on the thread that moves the clock; they must not add or
// remove observers of the same clock.
ZUV_EXPORT void ZUVClockAddJumpObserver(ZUVClockRef clock, void *context, ZUVClockJumpCallback callback);
ZUV_EXPORT void ZUVClockRemoveJumpObserver(ZUVClockRef clock, void *context, ZUVClockJumpCallback callback);

// Clocks in value dictionaries: the value form names a clock by a number of
// its own ({"ZUVClockID": n}), so a dictionary can hand a clock over. The
// value does not keep the clock alive.
// A new value (one reference owned by the caller), or null without a clock.
ZUV_EXPORT ZUVValueRef ZUVClockCopyAsValue(ZUVClockRef clock);
// The clock a value names, retained for the caller; null when the value is
// no clock's value form or that clock no longer exists.
ZUV_EXPORT ZUVClockRef ZUVClockCopyFromValue(ZUVValueRef value);

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include "platform/base/ZUVValue.h"
namespace zuv::media {
ZUV_EXPORT Value clockToValue(ZUVClockRef clock);
// As ZUVClockCopyFromValue: a retained clock or null.
ZUV_EXPORT ZUVClockRef copyClockFromValue(const Value &value);
} // namespace zuv::media
#endif
