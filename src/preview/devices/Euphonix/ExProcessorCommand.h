// ExProcessorCommand: three banks of soft keys ("Controls", "Preview",
// "Selection") whose presses send fixed manager keys.
#pragma once

#include "platform/devices/ZUVEuCon.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PlayoutEuMCTransportDevice;

class ZUV_EXPORT ExProcessorCommand : public EuProcessor {
  public:
    struct SoftKeyDefinition {
        const char *label;
        uint32_t managerKey;
    };
    struct SoftKey {
        SoftKeyDefinition definition;
        uint32_t index; // given by the container when the key was added
        std::unique_ptr<EuControlSwitch> control;
    };
    static constexpr size_t kContainerCount = 3;

    explicit ExProcessorCommand(PlayoutEuMCTransportDevice &device);
    // Takes every key out of its container, then the containers out of the processor.
    ~ExProcessorCommand() override;

    void Callback(const EuEvent &event) override;

    const std::vector<SoftKey> &Keys(size_t container) const { return keys_[container]; }

  private:
    PlayoutEuMCTransportDevice &device_;
    std::array<EuControlSwitchArray, kContainerCount> containers_;
    std::array<std::vector<SoftKey>, kContainerCount> keys_;
};
