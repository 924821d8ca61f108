/*
 * Turns device events into script text, a context class and a line for the event list. The base
 * class writes the expression that names the device, and the router and GPI events append their
 * calls to it, chosen by protocol or trigger type. The recorder event adds no script of its own
 * and differs by its context and description. Nothing here talks to equipment or changes an event:
 * each method builds its result from the values given at construction and from the shared setting.
 */
#include "preview/deviceevents/ZUVEventDevice.h"

#include "preview/deviceevents/ZUVEventDeviceContext.h"
#include "platform/base/ZUVNKJSON.h"
#include "model/ZUVProjectPlay.h"

namespace {

// The name at the index, or "" outside the list.
const std::string &nameAt(const std::vector<std::string> &names, int64_t index) {
    // Static, because the function returns a reference that has to outlive the call.
    static const std::string none;
    // The sign is tested before the cast to size_t. With four names, index 3 gives the last one,
    // while -1 and 4 give the empty string.
    return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : none;
}

} // namespace

// ---- the base ---------------------------------------------------------------------------------------

ZUVEventDevice::~ZUVEventDevice() = default;

// Ends without a semicolon so that subclasses can append a method call. An event without a setting
// gives devices[""].
std::string ZUVEventDevice::eventScript() const {
    // A JSON string is a script string literal: a uid cannot end it early.
    return "devices[" + zuv::json::write(zuv::Value(setting_ ? setting_->uid() : std::string())) + "]";
}

const ZUVEventDeviceContextClass &ZUVEventDevice::contextClass() const {
    return ZUVEventDeviceJavaScriptContext::contextClass();
}

std::string ZUVEventDevice::description() const { return {}; }

// ---- routers ----------------------------------------------------------------------------------------

ZUVVideoRouterEvent::Ptr ZUVVideoRouterEvent::videoRouterEventForSetting(ZUVEventDeviceSetting::Ptr setting,
                                                                        uint32_t input, uint32_t output,
                                                                        bool transition) {
    return std::make_shared<ZUVVideoRouterEvent>(std::move(setting), input, output, transition);
}

// Operator input 1 is sent as 0 to a Videohub but stays 1 for an ATEM. Protocols not listed pass
// the numbers on unchanged, so a new router that counts from 0 needs a case here as well as in
// eventScript().
int32_t ZUVVideoRouterEvent::inputOffsetForProtocol(int32_t protocol) {
    switch (protocol) {
    case ZUVEventDeviceSetting::kProtocolNCB:
    case ZUVEventDeviceSetting::kProtocolRouterOneTerminal:
    case ZUVEventDeviceSetting::kProtocolRouterOnePassThrough:
    case ZUVEventDeviceSetting::kProtocolVideohub: return 1;
    default: return 0;
    }
}

std::string ZUVVideoRouterEvent::eventScript() const {
    const std::string base = ZUVEventDevice::eventScript();
    switch (protocol()) {
    case ZUVEventDeviceSetting::kProtocolNCB:
    case ZUVEventDeviceSetting::kProtocolRouterOneTerminal:
    case ZUVEventDeviceSetting::kProtocolRouterOnePassThrough:
    case ZUVEventDeviceSetting::kProtocolRouterTwo:
    case ZUVEventDeviceSetting::kProtocolVideohub:
    case ZUVEventDeviceSetting::kProtocolKUMO:
    case ZUVEventDeviceSetting::kProtocolATEM:
    case ZUVEventDeviceSetting::kProtocolEvertzQuartz: {
        // "%i": the operator's numbers less the router's offset, as signed words.
        const int32_t offset = inputOffsetForProtocol(protocol());
        // The subtraction is done unsigned, where wrapping is defined, and then read as signed:
        // with offset 1, input 3 is written as 2 and input 0 as -1.
        return base + ".switchVideo(" + std::to_string(int32_t(input_ - uint32_t(offset))) + ", " +
               std::to_string(int32_t(output_ - uint32_t(offset))) + ", " + (transition_ ? "true" : "false") + ");";
    }
    // Other protocols, Aspen among them, get only the device expression, with no switchVideo call.
    default: return base;
    }
}

const ZUVEventDeviceContextClass &ZUVVideoRouterEvent::contextClass() const {
    return protocol() == ZUVEventDeviceSetting::kProtocolAspen ? ZUVEventDeviceAspenContext::contextClass()
                                                              : ZUVEventDeviceJavaScriptContext::contextClass();
}

// Shows the operator's own numbers, without the offset used in the script. The ATEM text names the
// input only, such as "Cut to input #3"; for other protocols the transition flag does not appear.
std::string ZUVVideoRouterEvent::description() const {
    if (protocol() == ZUVEventDeviceSetting::kProtocolATEM)
        return std::string(transition_ ? "Transition" : "Cut") + " to input #" + std::to_string(int32_t(input_));
    return "Route input #" + std::to_string(int32_t(input_)) + " to output #" + std::to_string(int32_t(output_));
}

// ---- GPI outputs ------------------------------------------------------------------------------------

ZUVGPIOutEvent::Ptr ZUVGPIOutEvent::gpiOutEventForSetting(ZUVEventDeviceSetting::Ptr setting, uint32_t index,
                                                         int32_t triggerType) {
    return std::make_shared<ZUVGPIOutEvent>(std::move(setting), index, triggerType);
}

// The order must follow the kTrigger values 0 to 3, since description() uses the trigger type as
// an index into this list.
const std::vector<std::string> &ZUVGPIOutEvent::triggerTypeNames() {
    static const std::vector<std::string> names = {"Pulse Rising Edge", "Pulse Falling Edge", "Level High",
                                                   "Level Low"};
    return names;
}

std::string ZUVGPIOutEvent::eventScript() const {
    const std::string device = ZUVEventDevice::eventScript();
    // The box counts its outputs from 0, the operator from 1.
    const std::string n = std::to_string(int32_t(index_ - 1));
    const std::string set = device + ".setOutput(" + n + ");";
    const std::string clear = device + ".clearOutput(" + n + ");";
    const std::string wait = "sleep(5);\n";
    switch (triggerType_) {
    // A pulse first sets the opposite level, so there is an edge even if the output already stood
    // at the target level, and ends by going back to it. For output 3 this gives clearOutput(2),
    // setOutput(2), clearOutput(2), with a sleep between the steps.
    case kTriggerPulseRisingEdge: return clear + "\n" + wait + set + "\n" + wait + clear;
    case kTriggerPulseFallingEdge: return set + "\n" + wait + clear + "\n" + wait + set;
    case kTriggerLevelHigh: return set;
    case kTriggerLevelLow: return clear;
    // An unknown trigger type gives no statement at all, not even the device expression.
    default: return {};
    }
}

std::string ZUVGPIOutEvent::description() const {
    return nameAt(triggerTypeNames(), triggerType_) + " on GPI Out #" + std::to_string(int32_t(index_));
}

// ---- the ingest recorder ----------------------------------------------------------------------------

ZUVEmvarEvent::Ptr ZUVEmvarEvent::emvarEventForSetting(ZUVEventDeviceSetting::Ptr setting,
                                                      ZUVNamingConvention::Ptr namingConvention,
                                                      std::string capturePreset, std::string destinationPreset,
                                                      int32_t eventType) {
    return std::make_shared<ZUVEmvarEvent>(std::move(setting), std::move(namingConvention), std::move(capturePreset),
                                           std::move(destinationPreset), eventType);
}

const ZUVEventDeviceContextClass &ZUVEmvarEvent::contextClass() const {
    return ZUVEventDeviceEmvarContext::contextClass();
}

// The event type indexes a list kept by ZUVProjectPlay, so the two must stay in step. The
// separators are written even when a part is empty: without a naming convention two commas follow
// each other.
std::string ZUVEmvarEvent::description() const {
    return nameAt(ZUVProjectPlay::emvarTypeNames(), eventType_) + ", " +
           (namingConvention_ ? namingConvention_->name() : std::string()) + ", " + capturePreset_ + ", " +
           destinationPreset_;
}
