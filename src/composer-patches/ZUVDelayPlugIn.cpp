/*
 * Holds back a changed input value and puts it out once the delay has passed. There is a single
 * pending slot: execute stores a changed input with its due time, and the first execution at or
 * after that time hands it on, which executionTimeForContext asks for. A newer input replaces a
 * pending one and restarts the wait. The value ports are rebuilt whenever typeIndex selects
 * another type, and images get an extra alpha output for fading the old picture out and the new
 * one in.
 */
#include "composer-patches/ZUVDelayPlugIn.h"

#include "composer-patches/ZUVInterpolation.h"
#include "composer-patches/ZUVOutputImageProvider.h"

using zuv::QCPortType;
using zuv::Value;

namespace {

struct DelayType {
    const char *name;
    QCPortType type;
};
// The row number is the typeIndex value, so reordering rows changes what an index selects. Boolean
// must stay first, as init builds its ports for index 0. Names must differ, because adjustPorts
// compares them to detect a change.
constexpr DelayType kTypes[ZUVDelayPlugIn::kTypeCount] = {
    {"Boolean", QCPortType::Boolean}, {"Index", QCPortType::Index},   {"Number", QCPortType::Number},
    {"Color", QCPortType::Color},     {"String", QCPortType::String}, {"Image", QCPortType::Image},
    {"Structure", QCPortType::Structure}};

// "Sinusoidal In-Out" among the easing curves.
constexpr uint32_t kFadeCurve = 12;

double fadeAt(double p) {
    double alpha = 0;
    zuvInterpolate(kFadeCurve, p, &alpha);
    return alpha;
}

} // namespace

zuv::QCPlugInClass ZUVDelayPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "ZUVDelayPlugIn";
    c.attributes = zuvPlugInAttributes("ZUV Delay", "Passes the given input value to the output after a delay.");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::Idle;
    // With a delay of 0 a value is due in the very execution that sees it change, and the image
    // alpha stays at 1.
    Value::Dictionary delay = zuvPortAttributes("Delay", Value(1.0));
    delay[zuv::QCPortAttributeMinimumValueKey] = Value(0.0);
    c.ports = {{"inputDelay", QCPortType::Number, delay}};
    c.plugInKeys = ZUVPlugIn::plugInKeysWith({"typeIndex", "representationIndex"});
    c.create = [] { return std::make_unique<ZUVDelayPlugIn>(); };
    return c;
}

bool ZUVDelayPlugIn::init() {
    if (!ZUVPlugIn::init()) return false;
    addInputPortWithType(QCPortType::Boolean, "inputValue", zuvPortAttributes("Boolean"));
    addOutputPortWithType(QCPortType::Boolean, "outputValue", zuvPortAttributes("Value"));
    // Set before the index, so that adjustPorts finds the type already in place and does not
    // rebuild the two ports just added.
    portType_ = "Boolean";
    setTypeIndex(Value(int64_t(0)));
    setRepresentationIndex(Value(int64_t(0)));
    return true;
}

Value ZUVDelayPlugIn::valueForKey(const std::string &key) const {
    if (key == "typeIndex") return typeIndex_;
    if (key == "representationIndex") return representationIndex_;
    return ZUVPlugIn::valueForKey(key);
}

void ZUVDelayPlugIn::setValueForKey(const Value &value, const std::string &key) {
    if (key == "typeIndex") return setTypeIndex(value);
    if (key == "representationIndex") return setRepresentationIndex(value);
    ZUVPlugIn::setValueForKey(value, key);
}

void ZUVDelayPlugIn::setTypeIndex(const Value &index) {
    if (!index.isNumber() || index == typeIndex_) return;
    typeIndex_ = index;
    adjustPorts();
}

void ZUVDelayPlugIn::adjustPorts() {
    const int64_t index = typeIndex_.toInteger();
    // An index outside the table keeps the present ports, although typeIndex_ already holds it.
    if (index < 0 || index >= kTypeCount) return;
    const DelayType &type = kTypes[index];
    if (portType_ == type.name) return;
    // The alpha output exists only for images: it is removed before portType_ changes and added
    // after the new type is set.
    if (isImageType()) removeOutputPortForKey("outputAlpha");
    portType_ = type.name;
    removeInputPortForKey("inputValue");
    removeOutputPortForKey("outputValue");
    addInputPortWithType(type.type, "inputValue", zuvPortAttributes(type.name));
    addOutputPortWithType(type.type, "outputValue", zuvPortAttributes("Value"));
    if (isImageType()) addOutputPortWithType(QCPortType::Number, "outputAlpha", zuvPortAttributes("Alpha", Value(1.0)));
}

bool ZUVDelayPlugIn::execute(zuv::QCPlugInContext &context, double time, const Value &) {
    if (didValueForInputKeyChange("inputDelay")) {
        const double delay = valueForInputKey("inputDelay").toReal();
        // Moves the due time by the change in delay. A value that came at 10 with delay 1 is due
        // at 11; a new delay of 3 makes it 13. This runs before the input check, so a value
        // arriving now gets the new delay.
        updatedValueTimestamp_ = updatedValueTimestamp_ - delay_ + delay;
        delay_ = delay;
    }
    if (didValueForInputKeyChange("inputValue")) {
        hasUpdatedValue_ = true;
        updatedValueTimestamp_ = time + delay_;
        if (isImageType())
            updatedImage_ = ZUVOutputImageProviderFromInputImage::outputImageProviderWithInputImage(
                imageForInputKey("inputValue"), zuv::QCPlugInContext::PixelFormat::BGRA8, context,
                representationIndex_.toInteger() == 0);
        else
            updatedValue_ = valueForInputKey("inputValue");
    }
    if (isImageType()) {
        double alpha = 1;
        if (delay_ != 0) {
            if (hasUpdatedValue_) {
                // Falls from 1 to 0 while the old picture waits to be replaced. With delay 2 and a
                // change at 10, the due time is 12, and at 11 p is 0.5.
                const double p = (updatedValueTimestamp_ - time) / delay_;
                alpha = p < 0 || p > 1 ? 0 : fadeAt(p);
            } else {
                // Rises from 0 to 1 over one more delay after the swap: in the same example from
                // 12 to 14, and 1 from then on.
                const double p = (time - updatedValueTimestamp_) / delay_;
                alpha = p > 1 || p < 0 ? 1 : fadeAt(p);
            }
        }
        setValueForOutputKey(Value(alpha), "outputAlpha");
    }
    // Follows the alpha step, so the execution that swaps the picture puts out the alpha of the
    // finished fade-out, 0, even when it runs late.
    if (hasUpdatedValue_ && time >= updatedValueTimestamp_) {
        if (isImageType())
            setImageForOutputKey(updatedImage_, "outputValue");
        else
            setValueForOutputKey(updatedValue_, "outputValue");
        updatedValue_ = Value();
        updatedImage_.reset();
        hasUpdatedValue_ = false;
    }
    return true;
}

// Drops a pending value, so it is not delivered late when execution resumes.
void ZUVDelayPlugIn::disableExecution(zuv::QCPlugInContext &) {
    updatedValue_ = Value();
    updatedImage_.reset();
    hasUpdatedValue_ = false;
}

double ZUVDelayPlugIn::executionTimeForContext(zuv::QCPlugInContext &, double time, const Value &) {
    if (didValueForInputKeyChange("inputDelay") || didValueForInputKeyChange("inputValue")) return time;
    // Images run continuously through both fades and half a second more, to 14.5 in the example
    // above, so that an execution after the end can put out the final 1.
    if (isImageType() &&
        (time <= updatedValueTimestamp_ + 0.5 || time - updatedValueTimestamp_ <= delay_ + 0.5))
        return time;
    // Other types need just one execution, at the due time.
    if (hasUpdatedValue_) return updatedValueTimestamp_;
    return zuv::kQCPlugInNoExecutionTime;
}
