/*
 * Maps a position from 0 to 1 through one of thirteen easing curves and animates numbers with the
 * result. Curves are picked by index through one checked lookup, which both patches use and whose
 * refusal each of them turns into a value of its own. The cycling patch derives its output from
 * the time and its polled inputs alone, finding the phase first and blending afterwards. The
 * smoothing patch carries state from run to run: the value it left, the value it heads for and the
 * time it should arrive.
 */
#include "composer-patches/ZUVInterpolation.h"

#include "platform/base/ZUVSystemLog.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

using zuv::QCPortType;
using zuv::Value;

namespace {

// Sets how steep the exponential curves are. Since exp(-kExp) is about 0.001, these curves come
// that close to 0 or 1 at their flat end without meeting it exactly.
constexpr double kExp = 6.931618662570565;
constexpr double kPi = 3.14159265358979323846;

} // namespace

double zuvInterpolationCallbackLinear(double x) {
    return x;
}
double zuvInterpolationCallbackQuadraticIn(double x) {
    return x * x;
}
double zuvInterpolationCallbackQuadraticOut(double x) {
    return (x + x) - x * x;
}
double zuvInterpolationCallbackQuadraticInOut(double x) {
    // Both halves give 0.5 at x = 0.5: 2 * 0.25 on the left and 2 * 0.5 * 1.5 - 1 on the right, so
    // the curve has no step in the middle.
    return x <= 0.5 ? 2 * x * x : 2 * x * (2 - x) - 1;
}
double zuvInterpolationCallbackCubicIn(double x) {
    return x * x * x;
}
double zuvInterpolationCallbackCubicOut(double x) {
    // Shifting x to the range -1 to 0 runs the cube backwards: x = 0 gives -1 + 1 = 0, and x = 0.5
    // gives -0.125 + 1 = 0.875.
    const double t = x - 1;
    return t * t * t + 1;
}
double zuvInterpolationCallbackCubicInOut(double x) {
    if (x <= 0.5) return 4 * x * x * x;
    // The upper half maps x from 0.5 to 1 onto t from -1 to 0. At x = 0.75, t is -0.5 and the
    // result is 0.5 * -0.125 + 1 = 0.9375.
    const double t = 2 * x - 2;
    return 0.5 * t * t * t + 1;
}
double zuvInterpolationCallbackExpIn(double x) {
    // Reaches exactly 1 at x = 1, where the exponent is 0, and begins at about 0.001.
    return std::exp(kExp * (x - 1));
}
double zuvInterpolationCallbackExpOut(double x) {
    // The mirror of the curve above: exactly 0 at x = 0 and about 0.999 at x = 1.
    return 1 - std::exp(-kExp * x);
}
double zuvInterpolationCallbackExpInOut(double x) {
    // The exponent is 0 at x = 0.5 in both branches, so each yields 0.5 there. The ends lie about
    // 0.0005 away from 0 and 1.
    return x <= 0.5 ? 0.5 * std::exp(kExp * (2 * x - 1)) : 1 - 0.5 * std::exp(-kExp * (2 * x - 1));
}
double zuvInterpolationCallbackSinIn(double x) {
    // Adding a quarter turn makes the sine a cosine, so this is 1 - cos(x * pi / 2), slow at the
    // start and steepest at the end.
    return 1 - std::sin(x * kPi / 2 + kPi / 2);
}
double zuvInterpolationCallbackSinOut(double x) {
    return std::sin(x * kPi / 2);
}
double zuvInterpolationCallbackSinInOut(double x) {
    // The same quarter turn gives 0.5 - 0.5 * cos(x * pi): 0 at the start, 0.5 in the middle, 1 at
    // the end.
    return 0.5 - 0.5 * std::sin(x * kPi + kPi / 2);
}

int32_t zuvInterpolate(uint32_t index, double x, double *result) {
    // The order has to follow the menu with its separators left out, because a port stores the
    // position in this table. "Cubic In" is the seventh menu item, but with two separators before
    // it its index is 4. A new curve needs an entry here, one in the menu, a larger count and
    // larger port maximums.
    static constexpr double (*kCurves[kZUVInterpolationCount])(double) = {
        zuvInterpolationCallbackLinear,       zuvInterpolationCallbackQuadraticIn,
        zuvInterpolationCallbackQuadraticOut, zuvInterpolationCallbackQuadraticInOut,
        zuvInterpolationCallbackCubicIn,      zuvInterpolationCallbackCubicOut,
        zuvInterpolationCallbackCubicInOut,   zuvInterpolationCallbackExpIn,
        zuvInterpolationCallbackExpOut,       zuvInterpolationCallbackExpInOut,
        zuvInterpolationCallbackSinIn,        zuvInterpolationCallbackSinOut,
        zuvInterpolationCallbackSinInOut};
    // Written so that a NaN x is refused too.
    if (index >= kZUVInterpolationCount || !(x >= 0 && x <= 1) || !result) return kZUVInterpolationParamError;
    *result = kCurves[index](x);
    return 0;
}

Value zuvInterpolationMenuItems() {
    Value::Array items;
    for (const char *item :
         {"Linear", "-", "Quadratic In", "Quadratic Out", "Quadratic In-Out", "-", "Cubic In", "Cubic Out",
          "Cubic In-Out", "-", "Exponential In", "Exponential Out", "Exponential In-Out", "-",
          "Sinusoidal In", "Sinusoidal Out", "Sinusoidal In-Out"})
        items.emplace_back(item);
    return Value(std::move(items));
}

namespace {

Value::Dictionary curvePort(const std::string &name) {
    Value::Dictionary attributes = zuvPortAttributes(name, Value(0));
    attributes[zuv::QCPortAttributeMenuItemsKey] = zuvInterpolationMenuItems();
    // The highest valid index, one less than the number of curves; the separators do not count.
    attributes[zuv::QCPortAttributeMaximumValueKey] = Value(12);
    return attributes;
}

} // namespace

// ---- interpolation ------------------------------------------------------------------------

zuv::QCPlugInClass ZUVInterpolationPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVInterpolationPlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV Interpolation",
        "This patch is more flexible than the stock Interpolation patch. In addition to the two values to "
        "interpolate "
        "between, the hold duration, interpolation duration and interpolation function can be set for both "
        "interpolation directions independently.");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::TimeBase;
    c.ports = {{"inputValue1", QCPortType::Number, zuvPortAttributes("Value 1", Value(0.0))},
               {"inputValue2", QCPortType::Number, zuvPortAttributes("Value 2", Value(1.0))},
               {"inputHoldDuration1", QCPortType::Number, zuvPortAttributes("Hold Duration 1", Value(5.0))},
               {"inputHoldDuration2", QCPortType::Number, zuvPortAttributes("Hold Duration 2", Value(3.0))},
               {"inputInterpolationDuration1", QCPortType::Number,
                zuvPortAttributes("Interpolation Duration 1", Value(0.5))},
               {"inputInterpolationDuration2", QCPortType::Number,
                zuvPortAttributes("Interpolation Duration 2", Value(0.5))},
               {"inputInterpolation1", QCPortType::Index, curvePort("Interpolation 1")},
               {"inputInterpolation2", QCPortType::Index, curvePort("Interpolation 2")},
               {"outputValue", QCPortType::Number, zuvPortAttributes("Result")}};
    c.sortedPropertyPortKeys = {"inputValue1",
                                "inputValue2",
                                "inputHoldDuration1",
                                "inputHoldDuration2",
                                "inputInterpolationDuration1",
                                "inputInterpolationDuration2",
                                "inputInterpolation1",
                                "inputInterpolation2"};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<ZUVInterpolationPlugIn>(); };
    return c;
}

void ZUVInterpolationPlugIn::pollInputPorts() {
    auto number = [this](const char *key, double &field) {
        // Members are refreshed only for ports reported as changed, so between changes the phase
        // search works from the last values polled.
        if (didValueForInputKeyChange(key)) field = valueForInputKey(key).toReal();
    };
    auto index = [this](const char *key, int32_t &field) {
        if (didValueForInputKeyChange(key)) field = int32_t(valueForInputKey(key).toInteger());
    };
    number("inputValue1", mValue1);
    number("inputValue2", mValue2);
    number("inputHoldDuration1", mHoldDuration1);
    number("inputHoldDuration2", mHoldDuration2);
    number("inputInterpolationDuration1", mInterpolationDuration1);
    number("inputInterpolationDuration2", mInterpolationDuration2);
    index("inputInterpolation1", mInterpolation1);
    index("inputInterpolation2", mInterpolation2);
}

double ZUVInterpolationPlugIn::interpolatedValueAtTime(double x, int32_t function) const {
    double result = 0;
    // A refused index, including a negative one that the cast makes huge, yields 0. The output
    // then stays at the value the transition starts from until the next hold phase.
    return zuvInterpolate(uint32_t(function), x, &result) == 0 ? result : 0.0;
}

double ZUVInterpolationPlugIn::normalizedTimeForTime(double time) {
    // A negative duration counts as none; a time that is not finite has no phase but the first.
    const double durations[4] = {std::max(mHoldDuration1, 0.0), std::max(mInterpolationDuration1, 0.0),
                                 std::max(mHoldDuration2, 0.0), std::max(mInterpolationDuration2, 0.0)};
    // Reset before the early return, because outputValueForTime reads the phase after every call,
    // including one that finds no usable cycle.
    mPhase = 0;
    const double cycle = durations[0] + durations[1] + durations[2] + durations[3];
    // Phrased as a negation so that a NaN sum is caught as well. With no positive cycle the search
    // below would have no phase to stop in.
    if (!(cycle > 0) || !std::isfinite(time) || !std::isfinite(cycle)) return 0;
    double r = time;
    // Whole cycles at once, so that a late time costs no more than an early one.
    if (r >= cycle) r = std::fmod(r, cycle);
    // With the default durations 5, 0.5, 3 and 0.5 the cycle is 9. Time 14.25 is reduced to 5.25;
    // the first hold takes 5 of it, and 0.25 is left in phase 1, halfway through that transition.
    // A phase of length 0 is passed over, and a negative time stops at phase 0.
    for (;;) {
        const double d = durations[mPhase];
        if (d > r) break;
        r -= d;
        mPhase = (mPhase + 1) % 4;
    }
    // The search stops only in a phase longer than the rest, so the divisor is positive here and
    // the quotient lies within the range the curves accept.
    if (mPhase == 1) return interpolatedValueAtTime(r / durations[1], mInterpolation1);
    if (mPhase == 3) return interpolatedValueAtTime(r / durations[3], mInterpolation2);
    return 0;
}

double ZUVInterpolationPlugIn::outputValueForTime(double time) {
    // Must come before the switch, since this call is what sets the phase. In the two hold phases
    // its result is 0 and goes unused.
    const double e = normalizedTimeForTime(time);
    switch (mPhase) {
    case 1:
        return mValue1 + e * (mValue2 - mValue1);
    case 2:
        return mValue2;
    case 3:
        return mValue2 + e * (mValue1 - mValue2);
    default:
        return mValue1;
    }
}

bool ZUVInterpolationPlugIn::execute(zuv::QCPlugInContext &, double time, const Value &) {
    pollInputPorts();
    setValueForOutputKey(Value(outputValueForTime(time)), "outputValue");
    return true;
}

// ---- smooth -------------------------------------------------------------------------------

zuv::QCPlugInClass ZUVSmoothPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVSmoothPlugIn";
    c.attributes = zuvPlugInAttributes("ZUV Smooth", "Same as the stock Smooth patch, but behaves correctly "
                                                     "when the time is reset to 0 during playout in ZUV "
                                                     "applications.");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::TimeBase;
    Value::Dictionary increasing = zuvPortAttributes("Increasing Duration", Value(1.0));
    increasing[zuv::QCPortAttributeMinimumValueKey] = Value(0.0);
    Value::Dictionary decreasing = zuvPortAttributes("Decreasing Duration", Value(1.0));
    decreasing[zuv::QCPortAttributeMinimumValueKey] = Value(0.0);
    // The menu's item count minus its separators and one.
    const Value menu = zuvInterpolationMenuItems();
    auto curve = [&menu](const std::string &name) {
        Value::Dictionary attributes = zuvPortAttributes(name, Value(0));
        attributes[zuv::QCPortAttributeMenuItemsKey] = menu;
        // That is 17 items less 4 separators less 1, which gives 12. Adding a separator to the
        // menu would require changing the 5.
        attributes[zuv::QCPortAttributeMaximumValueKey] = Value(int64_t(menu.array()->size()) - 5);
        return attributes;
    };
    c.ports = {{"inputValue", QCPortType::Number, zuvPortAttributes("Value")},
               {"inputIncreasingDuration", QCPortType::Number, increasing},
               {"inputIncreasingInterpolation", QCPortType::Index, curve("Increasing Interpolation")},
               {"inputDecreasingDuration", QCPortType::Number, decreasing},
               {"inputDecreasingInterpolation", QCPortType::Index, curve("Decreasing Interpolation")},
               {"outputSmoothedValue", QCPortType::Number, zuvPortAttributes("Smoothed Value")}};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<ZUVSmoothPlugIn>(); };
    return c;
}

bool ZUVSmoothPlugIn::startExecution(zuv::QCPlugInContext &) {
    firstExecute_ = true;
    return true;
}

void ZUVSmoothPlugIn::enableExecution(zuv::QCPlugInContext &) {
    // A patch switched on again takes the input as it is, without easing from the value it had
    // when it was switched off.
    firstExecute_ = true;
}

uint32_t ZUVSmoothPlugIn::currentInterpolationFunction() const {
    // The direction decides which port is read, so isIncreasing_ has to be up to date before this
    // call. The same holds for duration().
    const int64_t index =
        valueForInputKey(isIncreasing_ ? "inputIncreasingInterpolation" : "inputDecreasingInterpolation")
            .toInteger();
    if (index >= 0 && index < int64_t(kZUVInterpolationCount)) return uint32_t(index);
    char text[160];
    std::snprintf(text, sizeof text, "%s Invalid interpolation function index: %i",
                  "-[ZUVSmoothPlugIn currentInterpolationFunction]", int(index));
    zuv::systemlog::log(4, "ZUVSmoothPlugIn", text);
    // An index out of range is logged and the linear curve is used, so smoothing carries on.
    return 0;
}

double ZUVSmoothPlugIn::duration() const {
    return valueForInputKey(isIncreasing_ ? "inputIncreasingDuration" : "inputDecreasingDuration").toReal();
}

bool ZUVSmoothPlugIn::execute(zuv::QCPlugInContext &, double time, const Value &) {
    // Time 0 counts as a restart: the output takes the input at once and the old and target values
    // are made equal, leaving nothing to ease.
    if (time == 0 || firstExecute_) {
        firstExecute_ = false;
        const double v = valueForInputKey("inputValue").toReal();
        currentValue_ = oldInputValue_ = updatedInputValue_ = v;
        setValueForOutputKey(Value(v), "outputSmoothedValue");
        smoothingEndTime_ = 0;
        return true;
    }
    if (didValueForInputKeyChange("inputValue")) {
        const double input = valueForInputKey("inputValue").toReal();
        // Easing starts from the last output and not from the previous target. If the input
        // changes halfway from 0 to 10, the new move begins at the value shown at that moment,
        // without a jump.
        oldInputValue_ = currentValue_;
        updatedInputValue_ = input;
        // Has to be settled before duration() is called on the next line, which picks the
        // increasing or decreasing port by it. An equal input counts as decreasing.
        isIncreasing_ = input > oldInputValue_;
        smoothingEndTime_ = time + duration();
    } else if (didValueForInputKeyChange("inputIncreasingDuration") ||
               didValueForInputKeyChange("inputDecreasingDuration")) {
        smoothingEndTime_ = time + duration();
    }
    const double d = duration();
    // A change at time 10 with duration 2 ends at 12, so time 11 gives 1 - 1 / 2 = 0.5. The lower
    // bound of 0 covers a time that has moved back before the start. A duration of 0 or less goes
    // straight to the end of the curve.
    const double p = d > 0 ? std::max(1 - (smoothingEndTime_ - time) / d, 0.0) : 1.0;
    double e = 0;
    // Progress is not capped above 1: past the end time the lookup refuses it, and the target
    // value itself is taken. This is how the output settles exactly, even on curves that end just
    // short of 1.
    const double value = zuvInterpolate(currentInterpolationFunction(), p, &e) == 0
                             ? (updatedInputValue_ - oldInputValue_) * e + oldInputValue_
                             : updatedInputValue_;
    currentValue_ = value;
    setValueForOutputKey(Value(value), "outputSmoothedValue");
    return true;
}

double ZUVSmoothPlugIn::executionTimeForContext(zuv::QCPlugInContext &, double time, const Value &) {
    // The extra half second asks for runs beyond the end time, in which the output can reach its
    // target. Afterwards the patch asks to run only when one of its inputs changes.
    if (time <= smoothingEndTime_ + 0.5) return time;
    for (const char *key : {"inputIncreasingDuration", "inputDecreasingDuration", "inputValue",
                            "inputIncreasingInterpolation", "inputDecreasingInterpolation"})
        if (didValueForInputKeyChange(key)) return time;
    return zuv::kQCPlugInNoExecutionTime;
}
