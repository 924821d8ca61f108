/*
 * Evaluates a list of time/value points as a staircase over the time since execution began. The
 * list comes in through setValueForKey() as an array of dictionaries, is stored as a whole under a
 * mutex, and is walked by valueForTime() on each execution. startExecution() only raises a flag;
 * the first execute() after it takes its own time as the zero point.
 */
#include "composer-patches/ZUVStepFunctionPlugIn.h"

#include <cstdio>

using zuv::QCPortType;
using zuv::Value;

Value ZUVStepPoint::dictionaryRepresentation() const {
    return Value(Value::Dictionary{{"time", Value(time)}, {"value", Value(value)}});
}

// Reads the two keys dictionaryRepresentation() writes. A missing key counts as 0, so an
// incomplete entry still yields a point.
ZUVStepPoint ZUVStepPoint::stepPointWithDictionaryRepresentation(const Value &dictionary) {
    ZUVStepPoint point;
    const Value *time = dictionary.find("time");
    const Value *value = dictionary.find("value");
    point.time = time ? time->toReal() : 0.0;
    point.value = value ? value->toReal() : 0.0;
    return point;
}

// Exactly equal times compare as 0, whatever the values of the two points are.
int ZUVStepPoint::compare(const ZUVStepPoint &other) const {
    if (time == other.time) return 0;
    return time > other.time ? 1 : -1;
}

std::string ZUVStepPoint::description() const {
    char text[160];
    std::snprintf(text, sizeof text, "<ZUVStepPoint: %p> time: %f, value: %f",
                  static_cast<const void *>(this), time, value);
    return text;
}

zuv::QCPlugInClass ZUVStepFunctionPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVStepFunctionPlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV Step Function",
        "Enter some time/value pairs in this patch's settings to describe the step function on the output.");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::TimeBase;
    c.ports = {{"outputValue", QCPortType::Number, zuvPortAttributes("Value")}};
    // The same key must be handled in valueForKey() and setValueForKey(), or the points would not
    // pass through them.
    c.plugInKeys = plugInKeysWith({"stepPoints"});
    c.create = [] { return std::make_unique<ZUVStepFunctionPlugIn>(); };
    return c;
}

std::vector<ZUVStepPoint> ZUVStepFunctionPlugIn::stepPoints() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stepPoints_;
}

void ZUVStepFunctionPlugIn::setStepPoints(const std::vector<ZUVStepPoint> &points) {
    std::lock_guard<std::mutex> lock(mutex_);
    stepPoints_ = points;
}

// With the points (1, 10) and (3, 20), x = 0.5 gives 0, x = 1 and x = 2.9 give 10, and x = 3 or
// later gives 20. The walk relies on the list order and does not sort.
double ZUVStepFunctionPlugIn::valueForTime(double x) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Points into stepPoints_, which is valid because the lock is held until the value has been
    // returned.
    const ZUVStepPoint *passed = nullptr;
    for (const ZUVStepPoint &point : stepPoints_) {
        // A point later than x, or one that does not compare with it, ends the walk.
        if (!(point.time <= x)) return passed ? passed->value : 0.0;
        passed = &point;
    }
    return passed ? passed->value : 0.0;
}

Value ZUVStepFunctionPlugIn::valueForKey(const std::string &key) const {
    if (key != "stepPoints") return ZUVPlugIn::valueForKey(key);
    Value::Array list;
    // Works on the copy stepPoints() returns, so the mutex is not held while the dictionaries are
    // built.
    for (const ZUVStepPoint &point : stepPoints())
        list.push_back(point.dictionaryRepresentation());
    return Value(std::move(list));
}

void ZUVStepFunctionPlugIn::setValueForKey(const Value &value, const std::string &key) {
    if (key != "stepPoints") return ZUVPlugIn::setValueForKey(value, key);
    // The new list is complete before setStepPoints() swaps it in under the lock. A value that is
    // not an array leaves it empty and so clears the points.
    std::vector<ZUVStepPoint> points;
    if (const Value::Array *entries = value.array())
        for (const Value &entry : *entries)
            points.push_back(ZUVStepPoint::stepPointWithDictionaryRepresentation(entry));
    setStepPoints(points);
}

bool ZUVStepFunctionPlugIn::startExecution(zuv::QCPlugInContext &) {
    newStartTime_ = true;
    return true;
}

bool ZUVStepFunctionPlugIn::execute(zuv::QCPlugInContext &, double time, const Value &) {
    if (newStartTime_) {
        newStartTime_ = false;
        startTime_ = time;
    }
    setValueForOutputKey(Value(valueForTime(time - startTime_)), "outputValue");
    return true;
}
