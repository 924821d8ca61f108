// ZUVBlackmagicVideoDevice: capture from one input of a Blackmagic DeckLink
// card, with the card's RS-422 port driving a tape deck. The card is reached
// through the DeckLink driver interface (drivers/ZUVDeckLinkDriver.h).
#pragma once

#include "inputkit/VRQDevice.h"
#include "inputkit/VRQVideoMode.h"
#include "inputkit/ZUVVTRControlProtocol.h"
#include "core/cs/ZUVCSTimecode.h"
#include "platform/base/zuv_export.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// One mode the Blackmagic device offers: a common mode with the card's
// display mode and pixel format.
struct ZUVBlackmagicMode {
    VRQVideoMode mode;
    uint32_t displayMode = 0;
    uint32_t pixelFormat = 0;
};

namespace zuv::decklink {
class Device;
class Input;
class DeckControl;
class VideoInputFrame;
class AudioInputPacket;
} // namespace zuv::decklink
class BlackmagicVideoCallback;
class DeckControlCallback;

// The 52 modes, in the order they are offered.
ZUV_EXPORT const std::vector<ZUVBlackmagicMode> &supportedBlackmagicModes();

// Sony 9-pin commands sent over the card's RS-422 port.
// Status sense of the first status bytes.
inline constexpr std::array<uint8_t, 3> kSonyStatusSense{0x61, 0x20, 0x09};
// Cue up with data: 0x24 0x31, frames, seconds, minutes, hours in BCD (the
// frames byte with 0x40 added for drop frame), then the sum of those six
// bytes modulo 256.
ZUV_EXPORT std::array<uint8_t, 7> sonyCueUpWithData(const ZUVCSTimecodeValue &timecode, bool dropFrame);

// Bytes of the audio of `sampleFrames` sample frames: 2 bytes a sample at
// depth 16, otherwise 4.
ZUV_EXPORT size_t blackmagicAudioByteCount(uint64_t depth, size_t sampleFrames, size_t channels);

class ZUV_EXPORT ZUVBlackmagicVideoDevice : public VRQDevice, public ZUVVTRControlProtocol {
  public:
    ZUVBlackmagicVideoDevice();
    ~ZUVBlackmagicVideoDevice() override;

    int32_t type() const override { return VRQDeviceTypeBlackmagic; }
    // One channel per DeckLink device (empty without DeckLink software).
    std::vector<VRQChannel::Ptr> channels() override;
    bool setChannel(const VRQChannel::Ptr &channel) override;

    std::vector<std::string> supportedVideoModes() override;
    bool setVideoModeWithName(const std::string &name) override;
    VRQVideoMode videoMode() const override;

    std::vector<uint64_t> availableAudioBitrates() const override { return {16, 24}; }
    void setAudioBitrate(uint64_t bitrate) override;
    ZUVAudioProperties::Ptr audioProperties() const override;

    bool startStreaming() override;
    bool stopStreaming() override;
    uint64_t numberOfCurrentlyAllocatedFrames() const override { return 1; }
    // Bytes of one picture: the AJA sizes at 486, 576, 720 and 1080 lines, 0
    // at 2160.
    static uint32_t frameSizeForVideoMode(const VRQVideoMode &mode);

    // The count of frames handed to the delegate.
    uint64_t allocatedFrameCount() const { return allocatedFrames_.load(); }
    uint32_t audioDeviceChannelCount() const { return audioDeviceChannelCount_; }

    // The card's frame callback: either argument may be null.
    void videoInputFrameArrived(const zuv::decklink::VideoInputFrame *video,
                                const zuv::decklink::AudioInputPacket *audio);

    // Deck control over the card's RS-422 port.
    int32_t controlType() const override { return 1; }
    uint32_t machineStatus() const override { return machineStatus_.load(); }
    void setVTRDelegate(ZUVVTRControlProtocolDelegate *delegate) override { vtrDelegate_ = delegate; }
    void setIsDropframe(bool dropFrame) override { dropFrame_ = dropFrame; }
    bool openVTRControlWithPath(const std::string &path) override;
    bool closeVTRControl() override;
    bool play() override;
    bool stop() override;
    bool eject() override;
    bool fastForward() override;
    bool rewind() override;
    bool pause() override { return false; }
    bool cueing() override;
    bool gotoTimecode(ZUVCSTimecodeValue timecode) override;
    ZUVCSTimecodeValue timecode() const override;
    bool stepForward() override;
    bool stepBackward() override;
    bool connected() const override { return deckConnected_.load(); }
    bool controllable() const override { return deckControllable_.load() && !deckInErrorState_.load(); }
    bool playing() const override { return deckPlaying_.load(); }

    // Serial device names of the cards that have a port (empty without
    // DeckLink software).
    static std::vector<std::string> availableSerialPorts();

    // The deck's callbacks.
    void deckTimecodeUpdate(uint32_t bcd);
    void deckStateChanged(uint32_t state, uint32_t error);
    void deckStatusChanged(uint32_t flags, uint32_t mask);

  private:
    struct HeldFrame;
    bool deckResult(int32_t result, uint32_t error);
    void getVTRStatus();
    void stopPolling(); // a half frame kept until the other half arrives

    std::shared_ptr<zuv::decklink::Device> deckLink_;
    std::shared_ptr<zuv::decklink::Input> inputCard_;
    BlackmagicVideoCallback *inputCallback_ = nullptr;
    uint32_t cardVideoMode_ = 0;
    uint32_t bits_ = 0;
    VRQVideoMode videoMode_;
    uint64_t framerate_ = 0;
    std::atomic<uint64_t> audioBitrate_{16};
    uint32_t audioDeviceChannelCount_ = 8;
    int64_t frameTimestamp_ = 0;
    std::atomic<uint64_t> allocatedFrames_{0};
    int64_t maxInvalidFrames_ = 0;
    int64_t invalidFramesUsed_ = 0;
    std::unique_ptr<HeldFrame> backup_;

    std::shared_ptr<zuv::decklink::DeckControl> deckControl_;
    DeckControlCallback *deckCallback_ = nullptr;
    std::atomic<ZUVVTRControlProtocolDelegate *> vtrDelegate_{nullptr};
    std::atomic<bool> deckConnected_{false}, deckControllable_{false}, deckInErrorState_{false},
        deckPlaying_{false}, dropFrame_{false};
    std::atomic<uint32_t> machineStatus_{0};
    mutable std::mutex lockObject_; // guards rs422Timecode_
    ZUVCSTimecodeValue rs422Timecode_ = 0;
    std::mutex commandLock_; // serialises custom deck commands
    // The status poll: ends, and is joined, when the device goes.
    std::thread pollThread_;
    std::mutex pollLock_;
    std::condition_variable pollWake_;
    bool pollStop_ = false;
};
