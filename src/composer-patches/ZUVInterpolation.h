// Easing curves and the two value-animation patches built on them: the
// interpolation patch swings between two values forever, the smooth patch
// eases towards a changing input and snaps to it at time 0.
#pragma once

#include "composer-patches/ZUVPlugIn.h"

#include <cstdint>

double zuvInterpolationCallbackLinear(double x);
double zuvInterpolationCallbackQuadraticIn(double x);
double zuvInterpolationCallbackQuadraticOut(double x);
double zuvInterpolationCallbackQuadraticInOut(double x);
double zuvInterpolationCallbackCubicIn(double x);
double zuvInterpolationCallbackCubicOut(double x);
double zuvInterpolationCallbackCubicInOut(double x);
double zuvInterpolationCallbackExpIn(double x);
double zuvInterpolationCallbackExpOut(double x);
double zuvInterpolationCallbackExpInOut(double x);
double zuvInterpolationCallbackSinIn(double x);
double zuvInterpolationCallbackSinOut(double x);
double zuvInterpolationCallbackSinInOut(double x);

inline constexpr uint32_t kZUVInterpolationCount = 13;
inline constexpr int32_t kZUVInterpolationParamError = -50;
// The curve of the index at x (0 <= x <= 1) into result: 0, or -50 (result
// untouched) for an index above 12, x outside [0, 1] or no result.
int32_t zuvInterpolate(uint32_t index, double x, double *result);

// The curve menu: 17 items with four "-" separators that take no index.
zuv::Value zuvInterpolationMenuItems();

class ZUVInterpolationPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    static zuv::Value interpolationFunctions() { return zuvInterpolationMenuItems(); }
    static zuv::Value interpolationFunctionsMaximumIndex() { return zuv::Value(12); }

    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    void pollInputPorts();
    // The phase search: sets the phase and answers its normalized (eased) time.
    double normalizedTimeForTime(double time);
    double outputValueForTime(double time);
    double interpolatedValueAtTime(double x, int32_t function) const;
    int32_t phase() const { return mPhase; }

  private:
    int32_t mPhase = 0;
    double mValue1 = 0, mValue2 = 0;
    double mHoldDuration1 = 0, mHoldDuration2 = 0;
    double mInterpolationDuration1 = 0, mInterpolationDuration2 = 0;
    int32_t mInterpolation1 = 0, mInterpolation2 = 0;
};

class ZUVSmoothPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();

    bool startExecution(zuv::QCPlugInContext &context) override;
    void enableExecution(zuv::QCPlugInContext &context) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    double executionTimeForContext(zuv::QCPlugInContext &context, double time,
                                   const zuv::Value &arguments) override;
    uint32_t currentInterpolationFunction() const;

  private:
    double duration() const;

    double oldInputValue_ = 0;
    double updatedInputValue_ = 0;
    double currentValue_ = 0;
    double smoothingEndTime_ = 0;
    bool isIncreasing_ = false;
    bool firstExecute_ = true;
};
