/*
 * Runs a stopwatch that counts up to a duration or down from it and shows the time as text. A
 * reset loads the start and end values from the duration text, a change to play anchors the count
 * to the current patch time, and while playing the value is worked out from that anchor. The
 * formatter then turns it into the output string, also while paused. Reset, play and counting are
 * handled in that order within one execution, since each uses what the one before has set.
 */
#include "composer-patches/ZUVStopWatchPlugIn.h"

#include "platform/base/ZUVSystemLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using zuv::QCPortType;
using zuv::Value;

namespace {

void logLine(const char *text) {
    zuv::systemlog::log(4, "ZUVStopWatchPlugIn", text);
}

// A part read as a decimal integer: leading white space and a sign, digits up to the first other character.
long long integerOf(const std::string &part) {
    // A part without digits gives 0.
    return std::strtoll(part.c_str(), nullptr, 10);
}

} // namespace

// ---- formatter ----------------------------------------------------------------------------

std::string ZUVStopWatchFormatter::description() const {
    char text[64];
    std::snprintf(text, sizeof text, "<ZUVStopWatchFormatter: %p>", static_cast<const void *>(this));
    return text;
}

// An invalid format is only logged, and the one set before stays in force.
void ZUVStopWatchFormatter::setFormat(int32_t format) {
    if (format >= kHoursMinutesSeconds && format <= kSeconds) {
        format_ = format;
        return;
    }
    char text[160];
    std::snprintf(text, sizeof text, "%s %s trying to set invalid format: %i", description().c_str(),
                  "-[ZUVStopWatchFormatter setFormat:]", int(format));
    logLine(text);
}

std::optional<std::string> ZUVStopWatchFormatter::formatTime(double seconds) const {
    char text[96];
    // The parts are truncated toward zero into 32 bits, kept in range first.
    const double clamped =
        seconds != seconds ? 0.0 : std::max(-2147483647.0, std::min(seconds, 2147483647.0));
    // Converting a double that is not a number or lies outside int is undefined in C++, which is
    // why the value is limited first. Fractions are dropped: 59.9 shows as 59.
    const int t = int(clamped);
    switch (format_) {
    case kHoursMinutesSeconds: {
        // 3725 seconds split into 1, 2 and 5 and give "01:02:05". Hours are not wrapped and may
        // take more than two digits.
        const int h = t / 3600, m = (t - h * 3600) / 60, s = t - h * 3600 - m * 60;
        std::snprintf(text, sizeof text, "%02i:%02i:%02i", h, m, s);
        return std::string(text);
    }
    case kMinutesSeconds: {
        // Minutes run on past 59, as there is no hours field: 3725 gives "62:05".
        const int m = t / 60, s = t - m * 60;
        std::snprintf(text, sizeof text, "%02i:%02i", m, s);
        return std::string(text);
    }
    case kSeconds:
        std::snprintf(text, sizeof text, "%02i", t);
        return std::string(text);
    default:
        break;
    }
    char message[224];
    std::snprintf(message, sizeof message,
                  "%s %s can't format time: %f because an invalid format was set: %i", description().c_str(),
                  "-[ZUVStopWatchFormatter formatTime:]", seconds, int(format_));
    logLine(message);
    // execute() turns this missing text into an empty Value on the string output.
    return std::nullopt;
}

// ---- patch --------------------------------------------------------------------------------

zuv::QCPlugInClass ZUVStopWatchPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVStopWatchPlugIn";
    c.attributes =
        zuvPlugInAttributes("ZUV Stopwatch", "ZUV StopWatch has the following features: \nIt is possible to "
                                             "assign a duration time and the direction of the "
                                             "counter. \nWhen stopwatch has reached the end of duration time "
                                             "a signal will be sent.\nPlay / Pause is a "
                                             "toggle instead of two seperated inputs");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::TimeBase;
    Value::Dictionary direction = zuvPortAttributes("Count Direction", Value(0));
    // The position in the menu is the port's value: execute() counts up for 0 and down for
    // anything else, so the order of the entries matters.
    direction[zuv::QCPortAttributeMenuItemsKey] = Value(Value::Array{Value("Up"), Value("Down")});
    direction[zuv::QCPortAttributeMaximumValueKey] = Value(1);
    c.ports = {{"inputPlayPause", QCPortType::Boolean, zuvPortAttributes("Play Pause", Value(false))},
               {"inputReset", QCPortType::Boolean, zuvPortAttributes("Reset Signal", Value(false))},
               {"inputCountDirection", QCPortType::Index, direction},
               {"inputDuration", QCPortType::String, zuvPortAttributes("Stopwatch Duration", Value(""))},
               {"inputFormat", QCPortType::String, {}},
               {"outputTime", QCPortType::Number, zuvPortAttributes("Time")},
               {"outputTimeString", QCPortType::String, zuvPortAttributes("Time as String")},
               {"outputElapsed", QCPortType::Boolean, zuvPortAttributes("Elapsed")}};
    // No settings list at all, not even the base key.
    c.plugInKeys = std::nullopt;
    c.create = [] { return std::make_unique<ZUVStopWatchPlugIn>(); };
    return c;
}

// Splits the text at its colons and reads it as h:mm:ss, m:ss or plain seconds: "1:02:05" gives
// 3725, "2:30" gives 150 and "90" gives 90. Every field after the first must have exactly two
// characters, so "1:5" gives -1, as do more than three fields. Fields are not limited to 59, and
// "0:75" counts as 75. An empty text is a single part without digits and gives 0.
double ZUVStopWatchPlugIn::durationForText(const std::string &text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    switch (parts.size()) {
    case 3:
        if (parts[2].size() != 2 || parts[1].size() != 2) return -1;
        return double(integerOf(parts[0]) * 3600 + integerOf(parts[1]) * 60 + integerOf(parts[2]));
    case 2:
        if (parts[1].size() != 2) return -1;
        return double(integerOf(parts[0]) * 60 + integerOf(parts[1]));
    case 1:
        return double(integerOf(parts[0]));
    default:
        return -1;
    }
}

// Minutes and seconds apply until the format input brings one of the texts execute() knows.
ZUVStopWatchPlugIn::ZUVStopWatchPlugIn() : formatter_(std::make_unique<ZUVStopWatchFormatter>()) {
    formatter_->setFormat(ZUVStopWatchFormatter::kMinutesSeconds);
}

bool ZUVStopWatchPlugIn::startExecution(zuv::QCPlugInContext &) {
    firstRun_ = true;
    return true;
}

// Besides marking the next execution as the first, this takes back an elapsed signal left from
// before.
void ZUVStopWatchPlugIn::enableExecution(zuv::QCPlugInContext &) {
    firstRun_ = true;
    setValueForOutputKey(Value(false), "outputElapsed");
}

bool ZUVStopWatchPlugIn::execute(zuv::QCPlugInContext &, double time, const Value &) {
    // Only all-lowercase or all-uppercase spellings are recognised; any other text leaves the
    // formatter as it was.
    if (didValueForInputKeyChange("inputFormat")) {
        const std::string format = valueForInputKey("inputFormat").toString();
        if (format == "ss" || format == "SS")
            formatter_->setFormat(ZUVStopWatchFormatter::kSeconds);
        else if (format == "mm:ss" || format == "MM:SS")
            formatter_->setFormat(ZUVStopWatchFormatter::kMinutesSeconds);
        else if (format == "hh:mm:ss" || format == "HH:MM:SS")
            formatter_->setFormat(ZUVStopWatchFormatter::kHoursMinutesSeconds);
    }
    const bool playing = valueForInputKey("inputPlayPause").toBool();
    const bool up = valueForInputKey("inputCountDirection").toInteger() == 0;
    // A reset needs the signal to go on while the watch is paused. In the first execution a
    // reported change is enough, whatever the signal's value and even while playing, so that the
    // duration gets loaded at the start.
    if (didValueForInputKeyChange("inputReset") &&
        (firstRun_ || (valueForInputKey("inputReset").toBool() && !playing))) {
        setValueForOutputKey(Value(false), "outputElapsed");
        startExecuteTime_ = time;
        // The duration text is read nowhere else, so an edited duration takes effect with the next
        // reset.
        const double duration = durationForText(valueForInputKey("inputDuration").toString());
        // For "2:30", counting up runs from 0 to 150 and counting down from 150 to 0.
        startStopwatchTime_ = currentStopwatchTime_ = up ? 0.0 : duration;
        endStopwatchTime_ = up ? duration : 0.0;
    }
    // Resuming moves both anchors to the present, so the pause is not counted. Paused at 12 and
    // resumed at patch time 40, the watch stands at 15 at patch time 43 when counting up.
    if (didValueForInputKeyChange("inputPlayPause") && playing) {
        startExecuteTime_ = time;
        startStopwatchTime_ = currentStopwatchTime_;
    }
    if (playing) {
        // The value is derived from the anchors rather than added up per execution, so it does not
        // depend on how often the patch runs and gathers no rounding error.
        const double elapsed = time - startExecuteTime_;
        currentStopwatchTime_ = up ? startStopwatchTime_ + elapsed : startStopwatchTime_ - elapsed;
        if (up ? currentStopwatchTime_ >= endStopwatchTime_ : currentStopwatchTime_ <= endStopwatchTime_) {
            // The value is held exactly at the end, since an execution rarely hits it: from 150
            // downward, 150.4 elapsed seconds would give -0.4. The signal then stays on until a
            // reset or enableExecution().
            currentStopwatchTime_ = endStopwatchTime_;
            setValueForOutputKey(Value(true), "outputElapsed");
        }
    }
    const std::optional<std::string> text = formatter_->formatTime(currentStopwatchTime_);
    setValueForOutputKey(text ? Value(*text) : Value(), "outputTimeString");
    // Cleared last, because the reset condition above still has to see it.
    firstRun_ = false;
    return true;
}
