// Stop frames and patch time. The stop-frame patch turns the time it is
// given into an output time that halts at each stop frame of its list until
// its trigger input releases it, and publishes the composition's duration and
// stop frames in the renderer's user information when it starts. The
// patch-time patch outputs the time since its own first execution.
#pragma once

#include "composer-patches/ZUVPlugIn.h"

#include <mutex>
#include <string>
#include <vector>

class ZUVStopframe {
  public:
    double time = 0;
    std::string name = "Stopframe";

    static ZUVStopframe stopframe() { return ZUVStopframe(); }
    zuv::Value dictionaryRepresentation() const;
    static ZUVStopframe stopframeWithDictionaryRepresentation(const zuv::Value &dictionary);
    // Ascending by time: -1, 0 or 1.
    int compare(const ZUVStopframe &other) const;
};

class ZUVStopframesPlugIn : public ZUVPlugIn {
  public:
    static constexpr double kDefaultDuration = 30.0;
    static zuv::QCPlugInClass plugInClass();

    ZUVStopframesPlugIn();

    std::vector<ZUVStopframe> stopframes() const;
    // Stores a copy and marks the list changed.
    void setStopframes(const std::vector<ZUVStopframe> &stopframes);
    double compositionDuration() const;
    void setCompositionDuration(double seconds);
    bool enableStopframesInZUVApps() const;
    void setEnableStopframesInZUVApps(bool enable);
    // The first stop frame after x in list order, or kQCPlugInNoExecutionTime.
    double nextStopframeAfterTime(double x) const;

    zuv::Value valueForKey(const std::string &key) const override;
    void setValueForKey(const zuv::Value &value, const std::string &key) override;
    bool startExecution(zuv::QCPlugInContext &context) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

  private:
    zuv::Value stopframesValue() const;

    // The settings may be set from a thread other than the rendering one.
    mutable std::mutex mutex_;
    std::vector<ZUVStopframe> stopframes_;
    double compositionDuration_ = kDefaultDuration;
    bool enableStopframesInZUVApps_ = true;
    bool stopframesChanged_ = false;
    // The list is still to go out on "outputStopframes" (at the start and after a change).
    bool stopframesOutputDue_ = true;

    bool waiting_ = false;
    bool trigger_ = false;
    double waitTime_ = 0;
    double timeOffset_ = 0;
    double currentStopFrame_ = 0;
    double startTime_ = 0;
    bool newStartTime_ = false;
};

class ZUVPatchTimePlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;

  private:
    double startTime_ = 0;
    bool newStartTime_ = true;
};
