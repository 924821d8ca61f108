// ZUVAJAVideoDevice: captures video, audio, RP 188 time code and captions
// from one input port of an AJA card (type 0), through the card driver
// interface (ZUVAJADriver). It sets the card up for a mode, routes the
// selected input (videoInput, audioInput) to the channel's frame store, and
// runs its own capture thread that pulls each frame with AutoCirculate and
// hands one frame to the delegate. While the input does not carry the mode's
// format the delegate receives null about every 16 ms; when the signal comes
// back, streaming is restarted.
//
// The capture thread starts with the first startStreaming and idles while
// stopped; the device's destructor ends it and waits for it before the card
// is closed. The delegate is called on that thread; once stopStreaming has
// returned to the host, no delegate call follows until the next start.
#pragma once

#include "inputkit/VRQDevice.h"
#include "inputkit/drivers/ZUVAJADriver.h"
#include "inputkit/ZUVAJAModes.h"
#include "inputkit/ZUVEmvarAudioConverter.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ZUV_EXPORT ZUVAJAVideoDevice : public VRQDevice {
  public:
    ZUVAJAVideoDevice();
    ~ZUVAJAVideoDevice() override;
    ZUVAJAVideoDevice(const ZUVAJAVideoDevice &) = delete;
    ZUVAJAVideoDevice &operator=(const ZUVAJAVideoDevice &) = delete;

    int32_t type() const override { return VRQDeviceTypeAJA; }
    std::vector<VRQChannel::Ptr> channels() override;
    bool setChannel(const VRQChannel::Ptr &channel) override;
    std::vector<std::string> supportedVideoModes() override;
    bool setVideoModeWithName(const std::string &name) override;
    VRQVideoMode videoMode() const override;

    std::vector<uint64_t> availableAudioBitrates() const override { return {16, 24}; }
    void setAudioBitrate(uint64_t bitrate) override { audioBitrate_.store(bitrate); }
    ZUVAudioProperties::Ptr audioPropertiesForBitRate(uint64_t bitrate) const;
    ZUVAudioProperties::Ptr audioProperties() const override;

    bool startStreaming() override;
    bool stopStreaming() override;
    void setRP188Source(int32_t source) override;
    uint64_t numberOfCurrentlyAllocatedFrames() const override { return 1; }
    uint64_t allocatedFrameCount() const { return allocatedFrames_.load(); }
    bool supportsRS422Timecode() const { return false; }
    ZUVCSTimecodeValue RS422Timecode() const { return 0; }

    // Bytes of one picture of the mode (0 for a size the cards do not capture).
    static uint32_t frameSizeForVideoMode(const VRQVideoMode &mode);
    // Puts every card back to standard every-frame services.
    static void releaseCardsIntoStandardMode();

    // The mode entry chosen last by any AJA device of the process (null before
    // the first choice); it points into supportedAJAModes().
    static std::atomic<const ZUVAJAModeEntry *> m_current_video_mode;

  private:
    struct Buffers;

    void setChannelWithDevice(const VRQChannel &channel);
    void setInputFrameStart(bool first);
    void routeVideo();
    void routeAudio();
    void buildRouting();
    void setReferenceSource();
    bool initAutoCirculate();
    uint32_t inputFormat();
    void autoCirculateLoop();
    // One pass of the loop; false ends the thread.
    bool capturePass();
    VRQFrame::Ptr frameFromTransfer(uint32_t geometry, uint32_t referenceFormat, uint32_t inputFormat);
    void convertAudio(VRQFrame &frame, const std::vector<uint8_t> &cardAudio);
    void extractCaptionsFromFrame(VRQFrame &frame, const Buffers &buffers);
    bool parseCCFromFrame(VRQFrame &frame, const Buffers &buffers, long line);
    // Sleeps, cut short when the device goes (false then) or the host stops it.
    bool pause(int milliseconds);
    void setStreaming(bool streaming);
    bool stoppedByHost() const { return hostStops_.load() != passStops_; }

    std::unique_ptr<zuv::aja::ZUVAJADriver> card_;
    zuv::aja::DeviceInfo deviceInfo_;
    uint32_t deviceID_ = 0;
    VRQChannel::Ptr device_;

    // Set up by the caller's thread, read by the capture thread.
    mutable std::mutex settingsMutex_;
    uint32_t channel_ = 0, channelSpec_ = 0, audioSystem_ = 0;
    uint32_t inputSource_ = 0, inputSourceID_ = 0;
    uint32_t currentVideoFormat_ = 0, currentFrameBufferFormat_ = 0;
    VRQVideoMode videoMode_;
    uint32_t videoFrameSize_ = 0;
    uint64_t framerate_ = 0;
    uint32_t nativeAudioChannels_ = 0;
    std::atomic<uint64_t> audioBitrate_{0};
    std::atomic<bool> fourKModeActive_{false}, bModeActive_{false};
    bool wantsVideoInputPassthrough_ = false;

    // The transfer buffers; the capture thread holds the lock while it uses them.
    std::mutex buffersMutex_;
    std::unique_ptr<Buffers> buffers_;

    // The capture thread's own state.
    ZUVEmvarAudioConverter::Ptr audioConverter_;
    int64_t timestamp_ = 0;
    long currentActiveCCScanLine_ = -1;
    std::atomic<bool> warnAboutNonDecodableCC_{true};
    std::atomic<uint64_t> allocatedFrames_{0};

    std::atomic<bool> isStreaming_{false}, lostSignal_{false};
    std::mutex threadMutex_; // the thread's start and end
    std::condition_variable wake_;
    bool quit_ = false; // under threadMutex_
    int stopsPending_ = 0; // host stops waiting for the pass; no pass begins meanwhile (under threadMutex_)
    std::thread thread_;
    std::atomic<bool> loopRunning_{false};
    std::atomic<std::thread::id> captureThread_{};
    // Held by the capture thread for a pass; the host's stop waits for it.
    std::mutex passMutex_;
    std::atomic<uint64_t> hostStops_{0};
    uint64_t passStops_ = 0; // hostStops_ when the pass began (capture thread)
};

// The captions of a VANC line of a transfer buffer: line L starts (L - 1)
// rows into the buffer (row 3 for a 10-bit 1280 x 740 picture). An 8-bit
// line gives the 97 luma bytes from offset 1, a 10-bit one the luma and
// chroma of `width` pixels in big-endian 16-bit words; either is read for a
// SMPTE 291M packet with the ancillary data flag, whose caption packet is
// answered as a 'ccdp' atom. Nothing is read outside the buffer.
ZUV_EXPORT bool ajaCaptionPacketFromLine(const uint8_t *buffer, size_t bufferSize, uint32_t bytesPerRow,
                                         uint32_t width, bool tenBit, uint32_t geometry, long line,
                                         std::vector<uint8_t> &atom);
// The CEA-608 pair of the line-21 waveform in a picture row ('2vuy', or
// 'v210' reduced to 8-bit samples first); false when the row is not inside
// the buffer or holds no pair.
ZUV_EXPORT bool ajaLine21Pair(const uint8_t *buffer, size_t bufferSize, size_t rowOffset, uint32_t bytesPerRow,
                              bool tenBit, uint8_t pair[2]);
