/*
 * Plays a list of eased moves and holds one video frame at a time, and evaluates the easing curves
 * behind them. Steps are appended to a fixed array in the caller's struct, with lengths in seconds
 * first turned into frames. Each execute call works out the current step's value, then advances
 * its counter and, when the step is done, the step index. All playing state lives in that struct,
 * which must be initialised before steps are added.
 */
#include "core/cs/ZUVCSInterpolate.h"

#include "core/cs/ZUVCSTimecode.h"
#include "core/cs/ZUVCoreServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {
// Steepness of the exponential curves. e to the power of -kExp is about 0.001, so ExpIn starts
// near 0.001 instead of 0 and ExpOut ends near 0.999 instead of 1.
constexpr double kExp = 6.931618662570565;
constexpr double kHalfPi = std::numbers::pi / 2;
constexpr double kPi = std::numbers::pi;

// Whole frames of a duration in seconds at the timecode rate.
ZUVErr framesForSeconds(double seconds, uint32_t *outFrames) {
    // A duration shorter than one frame comes out as 0 frames, which the frames > 0 check of the
    // step functions then refuses.
    ZUVCSTimecodeValue tc = 0;
    const ZUVErr err = zuvCSTimecode_initWithSeconds(&tc, seconds);
    if (ZUV_FAILED(err)) return err;
    return zuvCSTimecode_getFramesSinceMidnight(&tc, outFrames);
}

// Copies the step into the next free slot; a seventeenth step is refused and the list stays as it
// was.
ZUVErr appendStep(ZUVCSInterpolation *interpolation, const ZUVCSInterpolationStep &step) {
    if (interpolation->stepCount >= ZUVInterpolationMaxSteps) return ZUVPLUGIN_PARAM_ERR;
    interpolation->steps[interpolation->stepCount++] = step;
    return ZUVPLUGIN_NOERR;
}
} // namespace

double zuvCSInterpolationCallback_Linear(double x) { return x; }
double zuvCSInterpolationCallback_QuadraticIn(double x) { return x * x; }
double zuvCSInterpolationCallback_QuadraticOut(double x) { return -x * x + 2 * x; }
// Both halves give 0.5 at x = 0.5 (2 * 0.25 and 2 * 0.5 * 1.5 - 1), so the curve has no jump in
// the middle.
double zuvCSInterpolationCallback_QuadraticInOut(double x) { return x <= 0.5 ? 2 * x * x : 2 * x * (2 - x) - 1; }
double zuvCSInterpolationCallback_CubicIn(double x) { return x * x * x; }
double zuvCSInterpolationCallback_CubicOut(double x) { return 1 + std::pow(x - 1, 3); }
double zuvCSInterpolationCallback_CubicInOut(double x) {
    return x <= 0.5 ? 4 * x * x * x : 0.5 * std::pow(2 * x - 2, 3) + 1;
}
double zuvCSInterpolationCallback_ExpIn(double x) { return std::exp((x - 1) * kExp); }
double zuvCSInterpolationCallback_ExpOut(double x) { return 1 - std::exp(-kExp * x); }
double zuvCSInterpolationCallback_ExpInOut(double x) {
    // The two halves meet at 0.5, and each end misses its target by half of what ExpIn and ExpOut
    // miss, about 0.0005.
    return x <= 0.5 ? 0.5 * std::exp((2 * x - 1) * kExp) : 1 - 0.5 * std::exp(-(2 * x - 1) * kExp);
}
// sin(pi/2 + t) equals cos(t), so this is 1 - cos(pi/2 * x): 0 at x = 0 and 1 at x = 1.
double zuvCSInterpolationCallback_SinIn(double x) { return 1 - std::sin(kHalfPi + kHalfPi * x); }
double zuvCSInterpolationCallback_SinOut(double x) { return std::sin(kHalfPi * x); }
double zuvCSInterpolationCallback_SinInOut(double x) { return 0.5 - 0.5 * std::sin(kHalfPi + kPi * x); }

ZUVErr zuvCSInterpolate_value(uint32_t function, double *outValue, double position) {
    // The function number is the index, so the order must match the ZUVInterpolationFunction enum.
    static const ZUVInterpolationCallback callbacks[ZUVInterpolationFunctionMax] = {
        zuvCSInterpolationCallback_Linear,       zuvCSInterpolationCallback_QuadraticIn,
        zuvCSInterpolationCallback_QuadraticOut, zuvCSInterpolationCallback_QuadraticInOut,
        zuvCSInterpolationCallback_CubicIn,      zuvCSInterpolationCallback_CubicOut,
        zuvCSInterpolationCallback_CubicInOut,   zuvCSInterpolationCallback_ExpIn,
        zuvCSInterpolationCallback_ExpOut,       zuvCSInterpolationCallback_ExpInOut,
        zuvCSInterpolationCallback_SinIn,        zuvCSInterpolationCallback_SinOut,
        zuvCSInterpolationCallback_SinInOut,
    };
    // The range test is written as a negated "inside" so that NaN, which fails both comparisons,
    // is refused too.
    if (function == ZUVInterpolationFunctionLinear || function >= ZUVInterpolationFunctionMax || !outValue ||
        !(position >= 0.0 && position <= 1.0))
        return ZUVPLUGIN_PARAM_ERR;
    *outValue = callbacks[function](position);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSInterpolation_init(ZUVCSInterpolation *interpolation) {
    ZUVCS_REQUIRE(interpolation);
    // Zero means no steps, not looped and a current value of 0, which is what a leading hold step
    // shows.
    std::memset(interpolation, 0, sizeof *interpolation);
    return ZUVPLUGIN_NOERR;
}

// For 5 frames the increment is 1 / 4, so the frames sit at positions 0, 0.25, 0.5, 0.75 and 1,
// and both end positions are shown.
ZUVErr zuvCSInterpolation_addInterpolateStepInFrames(ZUVCSInterpolation *interpolation, uint32_t function,
                                                     uint32_t frames, double startValue, double endValue) {
    ZUVCS_REQUIRE(interpolation);
    ZUVCS_REQUIRE(function < ZUVInterpolationFunctionMax);
    ZUVCS_REQUIRE(frames > 0);
    ZUVCSInterpolationStep step{};
    step.kind = ZUVInterpolationStepEase;
    step.function = function;
    step.frames = frames;
    // A one-frame step has no advance: its only frame is its last.
    step.increment = frames > 1 ? 1.0 / (frames - 1) : 0.0;
    step.start = startValue;
    step.delta = endValue - startValue;
    return appendStep(interpolation, step);
}

ZUVErr zuvCSInterpolation_addInterpolateStepInSeconds(ZUVCSInterpolation *interpolation, uint32_t function,
                                                      double startValue, double endValue, double seconds) {
    uint32_t frames = 0;
    const ZUVErr err = framesForSeconds(seconds, &frames);
    if (ZUV_FAILED(err)) return err;
    return zuvCSInterpolation_addInterpolateStepInFrames(interpolation, function, frames, startValue, endValue);
}

ZUVErr zuvCSInterpolation_addHoldStepInSeconds(ZUVCSInterpolation *interpolation, double seconds) {
    uint32_t frames = 0;
    const ZUVErr err = framesForSeconds(seconds, &frames);
    if (ZUV_FAILED(err)) return err;
    return zuvCSInterpolation_addHoldStepInFrames(interpolation, frames);
}

// Start and delta stay 0 because execute never reads them for a hold; it just leaves currentValue
// alone.
ZUVErr zuvCSInterpolation_addHoldStepInFrames(ZUVCSInterpolation *interpolation, uint32_t frames) {
    ZUVCS_REQUIRE(interpolation);
    ZUVCS_REQUIRE(frames > 0);
    ZUVCSInterpolationStep step{};
    step.kind = ZUVInterpolationStepHold;
    step.frames = frames;
    return appendStep(interpolation, step);
}

// Read only when the last step finishes, so setting it after the animation has ended does not
// restart it.
ZUVErr zuvCSInterpolation_setLooped(ZUVCSInterpolation *interpolation, int32_t looped) {
    ZUVCS_REQUIRE(interpolation);
    interpolation->looped = looped;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSInterpolation_execute(ZUVCSInterpolation *interpolation, double *outValue) {
    ZUVCS_REQUIRE(interpolation);
    if (interpolation->currentStep < interpolation->stepCount) {
        // Taken by reference because the counter advanced below must persist in the struct until
        // the next call.
        ZUVCSInterpolationStep &step = interpolation->steps[interpolation->currentStep];
        if (step.kind == ZUVInterpolationStepEase) {
            // The product can land a rounding step above 1 on the last frame.
            const double position = step.frames > 1 ? std::min(step.counter * step.increment, 1.0) : 1.0;
            double progress = 0;
            // This call refuses positions above 1, so the capping above is needed for the last
            // frame to play.
            const ZUVErr err = zuvCSInterpolate_value(step.function, &progress, position);
            if (ZUV_FAILED(err)) return err;
            interpolation->currentValue = step.start + step.delta * progress;
        }
        // The counter moves after the value is computed, so a step's first call plays frame 0.
        // With looped steps of 3 and 2 frames, calls 1 to 3 play the first, 4 and 5 the second,
        // and call 6 the first again.
        if (++step.counter >= step.frames) {
            if (++interpolation->currentStep >= interpolation->stepCount && interpolation->looped)
                interpolation->currentStep = 0;
            // A step played before still holds its full count, so without this reset a looped step
            // would last a single call.
            if (interpolation->currentStep < interpolation->stepCount)
                interpolation->steps[interpolation->currentStep].counter = 0;
        }
    }
    // Once all steps are done and nothing loops, currentStep equals stepCount and each call
    // repeats the last value.
    if (outValue) *outValue = interpolation->currentValue;
    return ZUVPLUGIN_NOERR;
}
