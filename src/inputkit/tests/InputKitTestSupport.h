// What the kit's tests share: the log lines written while a capture lives,
// a device class that tests register as a family, a delegate that collects
// what a capture thread delivers, and the simulated-cards file.
#pragma once

#include "inputkit/VRQDevice.h"
#include "platform/base/ZUVFolders.h"
#include "core/testsupport/ZUVHostLogCapture.h"
#include "platform/base/ZUVPropertyList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace inputkittest {

using LogCapture = zuv::test::HostLogCapture;

// A device of a family that answers as its test sets it up.
class FakeDevice : public VRQDevice {
  public:
    FakeDevice(int32_t type, std::vector<VRQChannel::Ptr> channels, bool acceptsChannels = true)
        : type_(type), channels_(std::move(channels)), acceptsChannels_(acceptsChannels) {}

    int32_t type() const override { return type_; }
    std::vector<VRQChannel::Ptr> channels() override { return channels_; }
    bool setChannel(const VRQChannel::Ptr &channel) override {
        bound = channel;
        return acceptsChannels_;
    }
    std::vector<std::string> supportedVideoModes() override { return {"1080i25 8 Bit", "1080p60 8 A Bit"}; }
    bool setVideoModeWithName(const std::string &name) override {
        auto mode = VRQVideoMode::modeWithName(name);
        if (mode) mode_ = *mode;
        return bool(mode);
    }
    VRQVideoMode videoMode() const override { return mode_; }
    std::vector<uint64_t> availableAudioBitrates() const override { return {16, 24}; }
    void setAudioBitrate(uint64_t bitrate) override { bitrate_ = bitrate; }
    ZUVAudioProperties::Ptr audioProperties() const override {
        return ZUVAudioProperties::propertiesForDevice(type_, bitrate_, 16);
    }
    bool startStreaming() override { return true; }
    bool stopStreaming() override { return true; }
    uint64_t numberOfCurrentlyAllocatedFrames() const override { return 0; }

    // What a capture thread does with each frame.
    void deliver(const VRQFrame::Ptr &frame) { sendFrameToDelegate(frame); }

    VRQChannel::Ptr bound;

  private:
    int32_t type_;
    std::vector<VRQChannel::Ptr> channels_;
    bool acceptsChannels_;
    VRQVideoMode mode_;
    uint64_t bitrate_ = 0;
};

// Collects the frames a capture thread delivers, with the time of each.
class FrameCollector : public VRQDeviceDelegate {
  public:
    void device(VRQDevice &, const VRQFrame::Ptr &frame) override {
        std::lock_guard guard(mutex_);
        frames_.push_back(frame);
        times_.push_back(std::chrono::steady_clock::now());
        arrived_.notify_all();
    }
    // Waits (at most 10 s) until `count` deliveries have come.
    std::vector<VRQFrame::Ptr> waitFor(size_t count) {
        std::unique_lock guard(mutex_);
        arrived_.wait_for(guard, std::chrono::seconds(10), [&] { return frames_.size() >= count; });
        return frames_;
    }
    std::vector<std::chrono::steady_clock::time_point> times() {
        std::lock_guard guard(mutex_);
        return times_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<VRQFrame::Ptr> frames_;
    std::vector<std::chrono::steady_clock::time_point> times_;
};

// Writes the simulated-cards file of the user root with these cards.
inline void writeSimulatedCards(const zuv::Value &cards) {
    const std::string folder = zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane");
    zuv::folders::makeFolders(folder);
    ASSERT_TRUE(zuv::writePropertyListFile(folder + "/SimulatedCards.plist", zuv::Value::Dictionary{{"Cards", cards}}));
}

} // namespace inputkittest
