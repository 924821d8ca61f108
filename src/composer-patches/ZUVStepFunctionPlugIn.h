// The step function: time/value pairs from the patch's settings give a
// piecewise-constant output over the time since the start of execution.
#pragma once

#include "composer-patches/ZUVPlugIn.h"

#include <mutex>
#include <string>
#include <vector>

class ZUVStepPoint {
  public:
    double time = 0;
    double value = 0;

    static ZUVStepPoint stepPoint() { return ZUVStepPoint(); }
    zuv::Value dictionaryRepresentation() const;
    static ZUVStepPoint stepPointWithDictionaryRepresentation(const zuv::Value &dictionary);
    // Ascending by time: -1, 0 or 1.
    int compare(const ZUVStepPoint &other) const;
    // " time: %f, value: %f" after the object's name.
    std::string description() const;
};

class ZUVStepFunctionPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();

    std::vector<ZUVStepPoint> stepPoints() const;
    void setStepPoints(const std::vector<ZUVStepPoint> &points);
    // The value of the latest point passed in list order at the relative time x; 0 before any.
    double valueForTime(double x) const;

    zuv::Value valueForKey(const std::string &key) const override;
    void setValueForKey(const zuv::Value &value, const std::string &key) override;
    bool startExecution(zuv::QCPlugInContext &context) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

  private:
    mutable std::mutex mutex_;
    std::vector<ZUVStepPoint> stepPoints_;
    double startTime_ = 0;
    bool newStartTime_ = false;
};
