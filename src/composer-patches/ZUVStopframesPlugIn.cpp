/*
 * Turns running time into a time that can stand still, and into one that counts from a start.
 * Settings arrive through setValueForKey or the setters, which store them under mutex_ and flag a
 * new list; the next execute picks the flags up. startExecution asks for a new start time, and
 * execute then subtracts that start and the sum of all finished waits from the time it is given.
 * The wait state lies outside the mutex, because startExecution and execute alone touch it. The
 * patch-time class at the end subtracts its start and nothing else.
 */
#include "composer-patches/ZUVStopframesPlugIn.h"

#include "platform/composition/ZUVCompositionFile.h"

#include <utility>

using zuv::QCPortType;
using zuv::Value;

// ---- stop frame ---------------------------------------------------------------------------

Value ZUVStopframe::dictionaryRepresentation() const {
    return Value(Value::Dictionary{{"time", Value(time)}, {"name", Value(name)}});
}

// A missing time reads as 0 and a missing name as an empty text, not as the member's default
// "Stopframe".
ZUVStopframe ZUVStopframe::stopframeWithDictionaryRepresentation(const Value &dictionary) {
    ZUVStopframe stopframe;
    const Value *time = dictionary.find("time");
    const Value *name = dictionary.find("name");
    stopframe.time = time ? time->toReal() : 0.0;
    stopframe.name = name ? name->toString() : std::string();
    return stopframe;
}

int ZUVStopframe::compare(const ZUVStopframe &other) const {
    if (time == other.time) return 0;
    return time > other.time ? 1 : -1;
}

// ---- stop-frame patch ---------------------------------------------------------------------

zuv::QCPlugInClass ZUVStopframesPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVStopframesPlugIn";
    c.attributes =
        zuvPlugInAttributes("ZUV Stopframes", "Use this patch's Time output as the input time for other "
                                              "patches to pause their execution when a stopframe "
                                              "is reached. To see the time input in another patches, you may "
                                              "need to right-click it and set its Timebase "
                                              "to \"External\".\nYou can define stopframes in this path's "
                                              "settings.\n\nAdditionally, you can set the "
                                              "overall composition duration in the settings.");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::TimeBase;
    c.ports = {{"inputTrigger", QCPortType::Boolean, zuvPortAttributes("Trigger", Value(false))},
               {"outputTime", QCPortType::Number, zuvPortAttributes("Time")},
               {"outputWaitingForTrigger", QCPortType::Boolean, zuvPortAttributes("Waiting for Trigger")},
               {"outputStopframes", QCPortType::Structure, zuvPortAttributes("Stopframes")},
               {"outputCompositionDuration", QCPortType::Number, zuvPortAttributes("Composition Duration")},
               {"outputActive", QCPortType::Boolean, zuvPortAttributes("Active")}};
    // These names have to match the ones tested in valueForKey and setValueForKey; a name unknown
    // there falls through to the base class.
    c.plugInKeys = plugInKeysWith({"compositionDuration", "stopframes", "enableStopframesInZUVApps"});
    c.create = [] { return std::make_unique<ZUVStopframesPlugIn>(); };
    return c;
}

ZUVStopframesPlugIn::ZUVStopframesPlugIn() {
    // Going through the setter raises stopframesChanged_, which starts out false.
    setStopframes({});
}

std::vector<ZUVStopframe> ZUVStopframesPlugIn::stopframes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopframes_;
}

void ZUVStopframesPlugIn::setStopframes(const std::vector<ZUVStopframe> &stopframes) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopframes_ = stopframes;
    // Two flags, because execute uses them up at separate points: this one starts a new search for
    // the next stop frame, the other sends the list to its output port.
    stopframesChanged_ = true;
    stopframesOutputDue_ = true;
}

double ZUVStopframesPlugIn::compositionDuration() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return compositionDuration_;
}

void ZUVStopframesPlugIn::setCompositionDuration(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    compositionDuration_ = seconds;
}

bool ZUVStopframesPlugIn::enableStopframesInZUVApps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enableStopframesInZUVApps_;
}

void ZUVStopframesPlugIn::setEnableStopframesInZUVApps(bool enable) {
    std::lock_guard<std::mutex> lock(mutex_);
    enableStopframesInZUVApps_ = enable;
}

// The comparison is strict, so a search from the time of a halt does not find the same stop frame
// again. The list is not sorted here: {3, 8} searched from 0 gives 3, but {8, 3} gives 8.
double ZUVStopframesPlugIn::nextStopframeAfterTime(double x) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const ZUVStopframe &stopframe : stopframes_) {
        if (stopframe.time > x) return stopframe.time >= 0 ? stopframe.time : zuv::kQCPlugInNoExecutionTime;
    }
    return zuv::kQCPlugInNoExecutionTime;
}

Value ZUVStopframesPlugIn::stopframesValue() const {
    Value::Array list;
    // Works on the copy that stopframes() returns, so the lock is free again while the list is
    // built. A caller must not hold mutex_, which one thread cannot lock twice.
    for (const ZUVStopframe &stopframe : stopframes())
        list.push_back(stopframe.dictionaryRepresentation());
    return Value(std::move(list));
}

Value ZUVStopframesPlugIn::valueForKey(const std::string &key) const {
    if (key == "stopframes") return stopframesValue();
    if (key == "compositionDuration") return Value(compositionDuration());
    if (key == "enableStopframesInZUVApps") return Value(enableStopframesInZUVApps());
    return ZUVPlugIn::valueForKey(key);
}

void ZUVStopframesPlugIn::setValueForKey(const Value &value, const std::string &key) {
    if (key == "stopframes") {
        // A value that is not an array leaves this list empty and so clears the stop frames.
        std::vector<ZUVStopframe> list;
        if (const Value::Array *entries = value.array())
            for (const Value &entry : *entries)
                list.push_back(ZUVStopframe::stopframeWithDictionaryRepresentation(entry));
        setStopframes(list);
    } else if (key == "compositionDuration") {
        setCompositionDuration(value.toReal(kDefaultDuration));
    } else if (key == "enableStopframesInZUVApps") {
        setEnableStopframesInZUVApps(value.toBool(true));
    } else {
        ZUVPlugIn::setValueForKey(value, key);
    }
}

bool ZUVStopframesPlugIn::startExecution(zuv::QCPlugInContext &context) {
    if (enableStopframesInZUVApps()) {
        context.setUserInfoValue(Value(compositionDuration()), zuv::kCompositionUserInfoDurationKey);
        context.setUserInfoValue(stopframesValue(), zuv::kCompositionUserInfoStopframesKey);
    }
    // The time is not known here; execute takes it from its first run after this.
    newStartTime_ = true;
    // Locked only now, because the getters used above lock the same mutex themselves.
    std::lock_guard<std::mutex> lock(mutex_);
    stopframesOutputDue_ = true;
    return true;
}

bool ZUVStopframesPlugIn::execute(zuv::QCPlugInContext &, double time, const Value &) {
    if (newStartTime_) {
        newStartTime_ = false;
        startTime_ = time;
    }
    const double t = time - startTime_;
    // True on the first run after a start, and again whenever the host goes back to exactly that
    // time; either way the waits so far are forgotten.
    if (t == 0) {
        waiting_ = false;
        waitTime_ = 0;
        timeOffset_ = 0;
        // Searching from -1 rather than 0 lets the strict comparison find a stop frame at 0.
        currentStopFrame_ = nextStopframeAfterTime(-1.0);
        // This search already took the list as it is now: a stop frame at 0
        // halts on the first run after the list was set, as on every other.
        std::lock_guard<std::mutex> lock(mutex_);
        stopframesChanged_ = false;
    }
    // The running time less all finished waits; a wait still going on is not in timeOffset_ yet.
    double p = t - timeOffset_;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        changed = stopframesChanged_;
        stopframesChanged_ = false;
    }
    if (changed) currentStopFrame_ = nextStopframeAfterTime(p);
    // trigger_ keeps its value between changes of the port. A trigger left on releases each halt
    // on the run after it began.
    if (didValueForInputKeyChange("inputTrigger")) trigger_ = valueForInputKey("inputTrigger").toBool();
    if (waiting_) {
        if (trigger_) {
            waiting_ = false;
            // The wait is added to the offset, so the output goes on from where it stood. Halted
            // at 5.02 and released at 8, the offset grows by 2.98 and p is 8 - 2.98 = 5.02 again.
            timeOffset_ += t - waitTime_;
            p = t - timeOffset_;
            currentStopFrame_ = nextStopframeAfterTime(p);
        } else {
            // Both terms stay fixed during a wait, which holds the output at the value it had when
            // the halt began.
            p = waitTime_ - timeOffset_;
        }
    } else if (p >= currentStopFrame_) {
        // This run still puts out its own p, which may lie a little past the stop frame: with a
        // stop frame at 5 and a run at 5.02, the output halts at 5.02.
        waiting_ = true;
        waitTime_ = t;
    }
    const double duration = compositionDuration();
    setValueForOutputKey(Value(p), "outputTime");
    setValueForOutputKey(Value(waiting_), "outputWaitingForTrigger");
    // The list goes out when it is new: a steady frame builds nothing.
    bool publish = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        publish = std::exchange(stopframesOutputDue_, false);
    }
    // Called after the block above has ended, since stopframesValue takes the lock itself.
    if (publish) setValueForOutputKey(stopframesValue(), "outputStopframes");
    setValueForOutputKey(Value(duration), "outputCompositionDuration");
    // Compared with the halted time, so waiting does not use up the duration. The end counts as
    // active: a duration of 30 is still active at 30.
    setValueForOutputKey(Value(duration >= p), "outputActive");
    return true;
}

// ---- patch time ---------------------------------------------------------------------------

zuv::QCPlugInClass ZUVPatchTimePlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVPatchTimePlugIn";
    c.attributes =
        zuvPlugInAttributes("ZUV Patch Time", "This patch is the same as the standard \"Patch Time\" patch, "
                                              "but it works correctly with QCCompositionLayer.");
    c.executionMode = zuv::QCPlugInExecutionMode::Provider;
    c.timeMode = zuv::QCPlugInTimeMode::TimeBase;
    c.ports = {{"outputTime", QCPortType::Number, zuvPortAttributes("Time")}};
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<ZUVPatchTimePlugIn>(); };
    return c;
}

bool ZUVPatchTimePlugIn::execute(zuv::QCPlugInContext &, double time, const Value &) {
    // The flag starts out true and is not raised again, so the start stays the same for the life
    // of the object.
    if (newStartTime_) {
        newStartTime_ = false;
        startTime_ = time;
    }
    setValueForOutputKey(Value(time - startTime_), "outputTime");
    return true;
}
