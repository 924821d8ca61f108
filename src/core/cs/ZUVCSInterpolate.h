// Frame-stepped animation of one number: up to 16 steps, each an eased move
// between two values over a number of frames or a hold, advanced once per
// video frame, optionally looping; and the easing curves that map a position
// 0..1 to a progress 0..1.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

enum {
    ZUVInterpolationFunctionLinear = 0,
    ZUVInterpolationFunctionQuadraticIn = 1,
    ZUVInterpolationFunctionQuadraticOut = 2,
    ZUVInterpolationFunctionQuadraticInOut = 3,
    ZUVInterpolationFunctionCubicIn = 4,
    ZUVInterpolationFunctionCubicOut = 5,
    ZUVInterpolationFunctionCubicInOut = 6,
    ZUVInterpolationFunctionExpIn = 7,
    ZUVInterpolationFunctionExpOut = 8,
    ZUVInterpolationFunctionExpInOut = 9,
    ZUVInterpolationFunctionSinIn = 10,
    ZUVInterpolationFunctionSinOut = 11,
    ZUVInterpolationFunctionSinInOut = 12,
    ZUVInterpolationFunctionMax = 13,
};

enum { ZUVInterpolationStepEase = 0, ZUVInterpolationStepHold = 1 };
enum { ZUVInterpolationMaxSteps = 16 };

#pragma pack(push, 1)
typedef struct ZUVCSInterpolationStep {
    uint32_t kind;     // ZUVInterpolationStepEase or ZUVInterpolationStepHold
    uint32_t function; // easing function number
    uint32_t frames;   // length of the step
    uint32_t counter;  // frames of the step already played
    double increment;  // position advance per frame: 1 / (frames - 1)
    double start;      // value at the step's first frame
    double delta;      // end value - start value
} ZUVCSInterpolationStep;

typedef struct ZUVCSInterpolation {
    ZUVCSInterpolationStep steps[ZUVInterpolationMaxSteps];
    uint32_t stepCount;
    uint32_t currentStep;
    double currentValue;
    int32_t looped;
} ZUVCSInterpolation;
#pragma pack(pop)

typedef double (*ZUVInterpolationCallback)(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_Linear(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_QuadraticIn(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_QuadraticOut(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_QuadraticInOut(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_CubicIn(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_CubicOut(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_CubicInOut(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_ExpIn(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_ExpOut(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_ExpInOut(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_SinIn(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_SinOut(double x);
ZUV_EXPORT double zuvCSInterpolationCallback_SinInOut(double x);

// The curve's value at the position. ZUVPLUGIN_PARAM_ERR for function 0 (the
// linear curve is not offered here) or above 12, a position outside 0..1 or
// a missing output.
ZUV_EXPORT ZUVErr zuvCSInterpolate_value(uint32_t function, double *outValue, double position);

ZUV_EXPORT ZUVErr zuvCSInterpolation_init(ZUVCSInterpolation *interpolation);
// Appends an eased move; a step of one frame shows its end position.
ZUV_EXPORT ZUVErr zuvCSInterpolation_addInterpolateStepInFrames(ZUVCSInterpolation *interpolation, uint32_t function,
                                                                uint32_t frames, double startValue, double endValue);
// The same with the length in seconds, turned into whole frames at the
// process-wide timecode rate (seconds x real frames per second, truncated).
ZUV_EXPORT ZUVErr zuvCSInterpolation_addInterpolateStepInSeconds(ZUVCSInterpolation *interpolation, uint32_t function,
                                                                 double startValue, double endValue, double seconds);
ZUV_EXPORT ZUVErr zuvCSInterpolation_addHoldStepInFrames(ZUVCSInterpolation *interpolation, uint32_t frames);
ZUV_EXPORT ZUVErr zuvCSInterpolation_addHoldStepInSeconds(ZUVCSInterpolation *interpolation, double seconds);
ZUV_EXPORT ZUVErr zuvCSInterpolation_setLooped(ZUVCSInterpolation *interpolation, int32_t looped);
// Advances one frame and gives the current value (when outValue is given).
ZUV_EXPORT ZUVErr zuvCSInterpolation_execute(ZUVCSInterpolation *interpolation, double *outValue);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSInterpolationStep) == 40);
static_assert(sizeof(ZUVCSInterpolation) == 660 && offsetof(ZUVCSInterpolation, currentValue) == 648);
#endif
