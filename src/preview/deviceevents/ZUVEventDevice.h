// Device events: one action on one piece of outside equipment (a router
// switch, a GPI output, a recorder start or stop), composed by the operator
// and saved in lists as device-event presets. Each event gives the script
// statements a script preset runs for it, names the preset context that can
// hold it, and describes itself for the event list.
#pragma once

#include "preview/deviceevents/ZUVEventDeviceSetting.h"
#include "network/ZUVNamingConvention.h"

#include <memory>
#include <string>

struct ZUVEventDeviceContextClass;

class ZUV_EXPORT ZUVEventDevice {
  public:
    using Ptr = std::shared_ptr<ZUVEventDevice>;

    explicit ZUVEventDevice(ZUVEventDeviceSetting::Ptr setting) : setting_(std::move(setting)) {}
    virtual ~ZUVEventDevice();

    // The device object of the event-script environment: devices["<uid>"],
    // the uid written as a string literal (quotes and controls escaped).
    virtual std::string eventScript() const;
    virtual const ZUVEventDeviceContextClass &contextClass() const;
    virtual std::string description() const;

    const ZUVEventDeviceSetting::Ptr &setting() const { return setting_; }
    int32_t protocol() const { return setting_ ? setting_->protocol() : 0; }

  private:
    ZUVEventDeviceSetting::Ptr setting_;
};

class ZUV_EXPORT ZUVVideoRouterEvent : public ZUVEventDevice {
  public:
    using Ptr = std::shared_ptr<ZUVVideoRouterEvent>;
    static Ptr videoRouterEventForSetting(ZUVEventDeviceSetting::Ptr setting, uint32_t input, uint32_t output,
                                          bool transition);
    ZUVVideoRouterEvent(ZUVEventDeviceSetting::Ptr setting, uint32_t input, uint32_t output, bool transition)
        : ZUVEventDevice(std::move(setting)), input_(input), output_(output), transition_(transition) {}

    // What the routers count from: 1 for the routers that count from 0 while
    // the operator counts from 1, else 0.
    static int32_t inputOffsetForProtocol(int32_t protocol);

    std::string eventScript() const override;
    const ZUVEventDeviceContextClass &contextClass() const override;
    std::string description() const override;

    uint32_t input() const { return input_; }
    uint32_t output() const { return output_; }
    bool transition() const { return transition_; }

  private:
    uint32_t input_;
    uint32_t output_;
    bool transition_;
};

class ZUV_EXPORT ZUVGPIOutEvent : public ZUVEventDevice {
  public:
    using Ptr = std::shared_ptr<ZUVGPIOutEvent>;
    enum : int32_t {
        kTriggerPulseRisingEdge = 0,
        kTriggerPulseFallingEdge = 1,
        kTriggerLevelHigh = 2,
        kTriggerLevelLow = 3,
    };
    static Ptr gpiOutEventForSetting(ZUVEventDeviceSetting::Ptr setting, uint32_t index, int32_t triggerType);
    ZUVGPIOutEvent(ZUVEventDeviceSetting::Ptr setting, uint32_t index, int32_t triggerType)
        : ZUVEventDevice(std::move(setting)), index_(index), triggerType_(triggerType) {}

    // "Pulse Rising Edge", "Pulse Falling Edge", "Level High", "Level Low".
    static const std::vector<std::string> &triggerTypeNames();

    std::string eventScript() const override;
    std::string description() const override;

    // The GPI output as the operator counts, from 1.
    uint32_t index() const { return index_; }
    int32_t triggerType() const { return triggerType_; }

  private:
    uint32_t index_;
    int32_t triggerType_;
};

class ZUV_EXPORT ZUVEmvarEvent : public ZUVEventDevice {
  public:
    using Ptr = std::shared_ptr<ZUVEmvarEvent>;
    // Event types, indexes into the play's recorder type names.
    enum : int32_t { kStartRecording = 0, kStopRecording = 1, kTimedRecording = 2 };
    static Ptr emvarEventForSetting(ZUVEventDeviceSetting::Ptr setting, ZUVNamingConvention::Ptr namingConvention,
                                    std::string capturePreset, std::string destinationPreset, int32_t eventType);
    ZUVEmvarEvent(ZUVEventDeviceSetting::Ptr setting, ZUVNamingConvention::Ptr namingConvention,
                  std::string capturePreset, std::string destinationPreset, int32_t eventType)
        : ZUVEventDevice(std::move(setting)), namingConvention_(std::move(namingConvention)),
          capturePreset_(std::move(capturePreset)), destinationPreset_(std::move(destinationPreset)),
          eventType_(eventType) {}

    const ZUVEventDeviceContextClass &contextClass() const override;
    std::string description() const override;

    const ZUVNamingConvention::Ptr &namingConvention() const { return namingConvention_; }
    const std::string &capturePreset() const { return capturePreset_; }
    const std::string &destinationPreset() const { return destinationPreset_; }
    int32_t eventType() const { return eventType_; }

  private:
    ZUVNamingConvention::Ptr namingConvention_;
    std::string capturePreset_;
    std::string destinationPreset_;
    int32_t eventType_;
};
