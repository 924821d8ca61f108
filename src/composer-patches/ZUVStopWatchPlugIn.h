// The stopwatch: counts a duration given as text up from zero or down to
// zero on the patch time while Play Pause is true, raises Elapsed at the end
// and publishes the count as clock text.
#pragma once

#include "composer-patches/ZUVPlugIn.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ZUVStopWatchFormatter {
  public:
    static constexpr int32_t kHoursMinutesSeconds = 1;
    static constexpr int32_t kMinutesSeconds = 2;
    static constexpr int32_t kSeconds = 3;

    int32_t format() const { return format_; }
    // 1 to 3; any other value is logged and keeps the format.
    void setFormat(int32_t format);
    // The count as "%02i:%02i:%02i", "%02i:%02i" or "%02i" (every part
    // truncated toward zero); none (logged) for an invalid stored format.
    std::optional<std::string> formatTime(double seconds) const;
    std::string description() const;

  private:
    friend class ZUVStopWatchPlugIn;
    int32_t format_ = kMinutesSeconds;
};

class ZUVStopWatchPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    // The duration text in seconds: "h:mm:ss", "m:ss" or whole seconds; -1
    // for a text that does not read so.
    static double durationForText(const std::string &text);

    ZUVStopWatchPlugIn();
    bool startExecution(zuv::QCPlugInContext &context) override;
    void enableExecution(zuv::QCPlugInContext &context) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    const ZUVStopWatchFormatter &formatter() const { return *formatter_; }

  private:
    bool firstRun_ = false;
    double startExecuteTime_ = 0;
    double startStopwatchTime_ = 0;
    double endStopwatchTime_ = 0;
    double currentStopwatchTime_ = 0;
    std::unique_ptr<ZUVStopWatchFormatter> formatter_;
};
