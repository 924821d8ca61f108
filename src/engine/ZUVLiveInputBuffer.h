// ZUVLiveInputBuffer: captured frames of a live input held ahead of the
// output and handed to the engine frame they belong to. What the engine's
// stages ask of it: it starts with the first playback, it pre-rolls until it
// has collected enough frames, the output stage hands it every output frame,
// and the live-input track takes its pictures through a controller on it.
//
// The buffer opens one channel of the video input kit at configuration and
// becomes its device's delegate: the capture thread appends frames, the
// decode stage looks them up, the output stage flushes one per output frame.
// Index 0 of the buffer belongs to the engine timecode outputFrame, which
// advances with every output frame. Every loss of sync empties the buffer
// and pre-rolls again.
#pragma once

#include "inputkit/VRQDevice.h"
#include "preview/ZUVAudioBuffer.h"
#include "model/ZUVProjectTimecode.h"
#include "preview/ZUVRemoteDecoder.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZUVFrame;
class ZUVVantor;
class ZUVVideoController;

class ZUV_EXPORT ZUVLiveInputBuffer : public VRQDeviceDelegate,
                                      public std::enable_shared_from_this<ZUVLiveInputBuffer> {
  public:
    // What the buffer takes from the engine's configuration.
    struct Configuration {
        uint32_t pipelineFrames = 0;
        uint32_t extraFrames = 3;   // setting liveInputExtraFrames
        int32_t frameHeight = 0;    // of the render context
        int32_t interlaceMode = 0;  // of the output (2 progressive)
        uint32_t frameRateIndex = 0; // 0 23.98 ... 7 60
        // The controllers' audio: the engine's format and its device's channels (none without a device).
        ZUVAudioFormat::Ptr audioFormat;
        uint32_t audioChannels = 0;
    };

    // initWithEngine:input: the buffer on the engine's input channel; null
    // when there is no such channel (logged). A device that refuses the mode
    // gives a buffer that is not its delegate.
    static std::shared_ptr<ZUVLiveInputBuffer> initWithEngine(ZUVVantor &engine, uint32_t input);
    static std::shared_ptr<ZUVLiveInputBuffer> initWithConfiguration(const Configuration &configuration,
                                                                     uint32_t input);
    // "1080i25 8 Bit": the device mode of an output of that height, interlace mode and rate.
    static std::string videoModeName(int32_t frameHeight, int32_t interlaceMode, uint32_t frameRateIndex);

    ~ZUVLiveInputBuffer() override;
    ZUVLiveInputBuffer(const ZUVLiveInputBuffer &) = delete;
    ZUVLiveInputBuffer &operator=(const ZUVLiveInputBuffer &) = delete;

    // Starts streaming (the engine's first Play).
    virtual void start();
    // Stops streaming and lets go of the input (the engine's tear-down).
    virtual void stop();
    // Still collecting frames: nothing is handed out yet.
    virtual bool preRoll() const;
    // After every output frame (output stage).
    virtual void flushFrame(ZUVFrame *frame);
    // A new live-input controller that takes its pictures from this buffer.
    virtual std::shared_ptr<ZUVVideoController> createController();

    // device:didInputFrame: (capture thread).
    void device(VRQDevice &device, const VRQFrame::Ptr &frame) override;
    // The captured frame of the engine frame, or null (decode stage).
    VRQFrame::Ptr nextFrameForFrame(const ZUVFrame *frame, bool *isRepeated);
    // Bytes of one channel of the next frame period's audio, along the cycle; 0 without a cycle.
    uint32_t nextAudioPacketSize();
    // The device's native audio channel count.
    uint32_t audioChannels() const;
    // Learnt from the first captured frame.
    RemoteDecoderMediaHeader mediaInfo() const;

    // The device took the mode and the buffer is its delegate.
    bool configured() const { return delegateOfDevice_.load(); }
    uint32_t preRollFrames() const { return preRollFrames_; }
    uint32_t highWaterMark() const { return highWaterMark_; }
    size_t bufferedFrames() const;
    ZUVProjectTimecode outputFrame() const;
    uint32_t missedFrames() const;
    const Configuration &configuration() const { return configuration_; }

  protected:
    // For stand-ins: no input.
    ZUVLiveInputBuffer() = default;

  private:
    explicit ZUVLiveInputBuffer(const Configuration &configuration);
    bool openChannel(uint32_t input);
    void makeAudioWeave();
    // With the lock held.
    void restart(const std::string &reason);
    void countCaptions(const VRQFrame &frame);

    Configuration configuration_;
    mutable std::mutex deviceMutex_; // the device and channel
    VRQDevice::Ptr inputDevice_;
    VRQChannel::Ptr inputChannel_;
    std::atomic<bool> delegateOfDevice_{false};

    mutable std::mutex framesMutex_; // the buffer and what maps it to engine frames
    std::deque<VRQFrame::Ptr> frames_;
    ZUVProjectTimecode outputFrame_;
    uint32_t preRollFrames_ = 0, extraFrames_ = 0, missedFrames_ = 0, highWaterMark_ = 0;
    bool preRoll_ = true;

    mutable std::mutex mediaInfoMutex_;
    RemoteDecoderMediaHeader mediaInfo_{};
    std::atomic<bool> readMediaInfo_{false};
    // Capture thread only.
    int32_t cea708Frames_ = 0, cea608Frames_ = 0, noccFrames_ = 0;

    std::vector<uint32_t> audioWeavePackets_;
    std::atomic<uint32_t> audioWeaveCurrent_{0};
    uint32_t audioWeaveMaximumPacketSize_ = 0;
};
