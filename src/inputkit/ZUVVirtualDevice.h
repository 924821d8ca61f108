// ZUVVirtualDevice: the simulated capture device (type 3). It plays the
// QuickTime movies of a folder that fit the selected mode in a loop and hands
// their pictures, audio (16 channels of 16 bits), time code and captions to
// its delegate, one frame per frame period of the mode.
//
// The movie folder is the one set with setMovieDirectoryPath, else the
// defaults key VRQVirtualDeviceMovieDirectory as it was when the device was
// made. Discovery lists its channels when VRQVirtualDevicesActive exists.
//
// Frames come from a timer source on a timebase that follows the host clock,
// re-armed at each firing on the device's serial queue, so that firings never
// overlap; the delegate is called there. stopStreaming cancels the timer,
// waits for a firing in progress and lets the movies go: no delegate call
// follows it, and a later start begins anew. Start and stop are called by
// the host, never from within the delegate call.
#pragma once

#include "inputkit/VRQDevice.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZUVVirtualDeviceFrameProvider;

class ZUV_EXPORT ZUVVirtualDevice : public VRQDevice {
  public:
    // initWithNumberOfChannels: 0 gives one channel.
    explicit ZUVVirtualDevice(uint64_t numberOfChannels);
    ~ZUVVirtualDevice() override;

    int32_t type() const override { return VRQDeviceTypeVirtual; }
    // "Virtual Device" i, serial numbers "ZUV0000<i>".
    std::vector<VRQChannel::Ptr> channels() override;
    bool setChannel(const VRQChannel::Ptr &channel) override;
    VRQChannel::Ptr channel() const;

    // The eight modes of the simulated device.
    std::vector<std::string> supportedVideoModes() override;
    bool setVideoModeWithName(const std::string &name) override;
    VRQVideoMode videoMode() const override;

    std::vector<uint64_t> availableAudioBitrates() const override { return {16}; }
    void setAudioBitrate(uint64_t bitrate) override;
    ZUVAudioProperties::Ptr audioProperties() const override;

    void setMovieDirectoryPath(const std::string &path);
    std::string movieDirectoryPath() const;
    // Sends null frames in place of the movies' while set; the movies go on.
    void simulateNoSignal(bool noSignal) { shouldSendNoSignal_.store(noSignal, std::memory_order_release); }

    // Scans the folder for the mode, starts the timer; false without a fitting movie.
    bool startStreaming() override;
    bool stopStreaming() override;
    uint64_t numberOfCurrentlyAllocatedFrames() const override { return 0; }

    static constexpr uint32_t kAudioChannels = 16;

  private:
    struct Streaming;
    static void timerFired(void *context);

    uint64_t channelCount_;
    mutable std::mutex mutex_; // the settings below and the streaming
    VRQChannel::Ptr channel_;
    VRQVideoMode videoMode_;
    uint64_t audioBitrate_ = 0;
    std::string movieDirectoryPath_;
    std::unique_ptr<Streaming> streaming_;
    std::atomic<bool> shouldSendNoSignal_{false};
};
