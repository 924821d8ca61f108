// ZUVDeltacastVideoDevice: capture from one receive channel of a Deltacast
// SDI board, on a capture thread of its own. The board is reached through
// the VideoMaster driver interface (drivers/ZUVVideoMasterDriver.h).
#pragma once

#include "inputkit/VRQDevice.h"
#include "inputkit/VRQVideoMode.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuv::videomaster {
class Driver;
}

// One mode the Deltacast device offers: a common mode with the board's video
// standard, buffer packing (0 for 8-bit, 2 for 10-bit) and clock divisor (1
// for the 1000/1001 rates, which alone carry captions).
struct ZUVDeltacastMode {
    VRQVideoMode mode;
    uint32_t videoStandard = 0;
    uint32_t bufferPacking = 0;
    uint32_t clockDivisor = 0;
};

// The 42 modes, in the order they are offered.
ZUV_EXPORT const std::vector<ZUVDeltacastMode> &supportedDeltacastModes();

// The text of a VideoMasterHD result code ("Unknown code error" above 37).
ZUV_EXPORT const char *GetErrorDescription(uint32_t code);

// The name of a video standard ("Unknown video standard" beyond the known).
ZUV_EXPORT std::string GetNameVideoStandard(uint32_t videoStandard);

// The name of a board type ("" for an unknown one).
ZUV_EXPORT std::string boardNameFromBoardType(uint32_t boardType);

// The receive stream type of receive channel `channel` (0 to 7).
ZUV_EXPORT uint32_t GetRxStreamType(uint32_t channel);
// The board property holding the status of receive channel `channel`.
ZUV_EXPORT uint32_t ChnIdx2BpStatus(uint32_t channel);

// Captures one receive channel of a Deltacast board on a capture thread of
// its own. The board, its stream and the caption records are one set for the
// process: while one device holds the board (from its mode selection until
// it stops streaming or goes), another device cannot select a mode.
class ZUV_EXPORT ZUVDeltacastVideoDevice : public VRQDevice {
  public:
    ZUVDeltacastVideoDevice() = default;
    ~ZUVDeltacastVideoDevice() override;

    int32_t type() const override { return VRQDeviceTypeDeltacast; }
    // One channel per receive channel of each board; empty without boards.
    std::vector<VRQChannel::Ptr> channels() override;
    // Always YES; an absent channel leaves the device on receive channel 0.
    bool setChannel(const VRQChannel::Ptr &channel) override;
    uint32_t boardIterator() const { return boardIterator_; }

    std::vector<std::string> supportedVideoModes() override;
    bool setVideoModeWithName(const std::string &name) override;
    VRQVideoMode videoMode() const override;

    std::vector<uint64_t> availableAudioBitrates() const override { return {16, 24}; }
    void setAudioBitrate(uint64_t bitrate) override { audioBitrate_ = uint32_t(bitrate); }
    ZUVAudioProperties::Ptr audioProperties() const override;

    bool startStreaming() override;
    bool stopStreaming() override;
    uint64_t numberOfCurrentlyAllocatedFrames() const override { return 0; }

    bool isStreaming() const { return isStreaming_.load(); }
    bool frameLoopRunning() const { return frameLoopRunning_.load(); }

  private:
    void frameLoop();
    // Reads the next slot into a frame for the delegate; false when the slot
    // has no picture buffer (the capture thread then ends). With the device
    // lock held.
    bool captureSlot(zuv::videomaster::Driver &driver);
    // The receive channel of the bound channel (0 when unbound).
    uint32_t receiveChannel() const;
    // Stops the stream, closes the board and gives the board up; with the
    // device lock held.
    void releaseBoard();
    // The device lock, taken so that the capture thread, which takes it for
    // every pass, lets a waiting caller in before its next pass.
    std::unique_lock<std::mutex> deviceLock() const;

    VRQChannel::Ptr device_;
    VRQVideoMode videoMode_;
    std::atomic<uint32_t> audioBitrate_{0};
    std::atomic<bool> frameLoopRunning_{false};
    std::atomic<bool> isStreaming_{false};
    uint64_t timestamp_ = 0;
    uint32_t boardIterator_ = 0;
    mutable std::mutex lock_;  // the device lock
    mutable std::atomic<int> lockWaiters_{0};
    std::mutex threadLock_;    // serialises starting and stopping the thread
    std::thread frameThread_;
};
