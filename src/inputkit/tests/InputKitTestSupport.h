// What the kit's tests share: the log lines written while a capture lives,
// and a device class that tests register as a family.
#pragma once

#include "VRQDevice.h"
#include "ZUVCSLog.h"
#include "ZUVCoreServicesHost.h"
#include "ZUVSystemLog.h"
#include "ZUVTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace inputkittest {

// The process logs as a plug-in host (every level), and a capture receives
// every line logged while it lives.
class LogCapture {
  public:
    LogCapture() {
        static const bool host = [] {
            static zuv::test::TempFolder plugIns;
            return zuvCS_initHost("input kit test", plugIns.path().c_str(), kZUVLogDebug, kZUVLogEmergency, 0) ==
                   ZUVPLUGIN_NOERR;
        }();
        EXPECT_TRUE(host);
        fd_ = ::open(folder_.file("log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        EXPECT_TRUE(zuv::systemlog::addOutput(fd_, false));
    }
    ~LogCapture() {
        zuv::systemlog::removeOutput(fd_);
        ::close(fd_);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    std::string text() const { return zuv::test::readFile(folder_.file("log")); }
    bool contains(const std::string &line) const { return text().find(line) != std::string::npos; }

  private:
    zuv::test::TempFolder folder_;
    int fd_ = -1;
};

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

} // namespace inputkittest
