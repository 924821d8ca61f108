// Live sound played through with the picture's delay.
//
// ZUVAudioRingBuffer: audio frames of several channels indexed by absolute
// frame number, for one writer and one reader on different threads without a
// lock. The writer publishes the buffered range through a queue of 32
// time-bounds records and an atomic increment of the queue pointer; the
// reader takes a consistent snapshot of the bounds, copies, and checks the
// bounds again, so that frames overwritten while it copied are reported.
//
// ZUVAudioPlayThrough: records the audio device's input, stores it in the
// ring stamped with its sample time plus the delay, and plays it out of the
// same device from the ring at the matching time, through a linear resampler
// that follows the ratio of the device's input and output rates.
#pragma once

#include "platform/media/ZUVAudioDevice.h"
#include "platform/media/ZUVAudioInput.h"
#include "engine/ZUVAudioOutputCommon.h"
#include "platform/media/ZUVAudioOutputUnit.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ZUV_EXPORT ZUVAudioRingBuffer {
  public:
    // Ring results.
    enum : int32_t {
        kOK = 0,
        kEndsBeforeStart = -2, // the range ends before the buffered range
        kStartsBeforeStart = -1,
        kEndsAfterEnd = 1,
        kStartsAfterEnd = 2,
        kTooMuch = 3,     // larger than the buffered range on both sides, or a write over the capacity
        kCPUOverload = 4, // no consistent snapshot of the bounds
    };
    static constexpr uint32_t kTimeBoundsQueueSize = 32;

    // The capacity is rounded up to a power of two; memory zeroed, bounds cleared.
    ZUVAudioRingBuffer(int32_t channels, uint32_t bytesPerFrame, uint32_t capacityFrames);
    ZUVAudioRingBuffer(const ZUVAudioRingBuffer &) = delete;
    ZUVAudioRingBuffer &operator=(const ZUVAudioRingBuffer &) = delete;

    // All time-bound records and the queue pointer to 0. Not while either side works.
    void clear();
    // Writer: one buffer per channel, n frames from frame number s.
    int32_t storeBuffers(const ZUVAudioBufferList *buffers, uint32_t framesToWrite, int64_t frameNumber);
    // Reader: n frames from frame number s into one buffer per channel.
    int32_t fetchBuffers(ZUVAudioBufferList *buffers, uint32_t frames, int64_t frameNumber);

    int32_t getTimeBounds(int64_t &startTime, int64_t &endTime) const;
    int64_t startTime() const;
    int64_t endTime() const;
    int32_t checkTimeBounds(int64_t startTime, int64_t endTime) const;
    void setTimeBounds(int64_t startTime, int64_t endTime);
    uint32_t frameOffsetAtFrame(int64_t frameNumber) const {
        return uint32_t(uint64_t(frameNumber) & mCapacityFramesMask) * mBytesPerFrame;
    }

    int32_t channels() const { return mNumberChannels; }
    uint32_t capacityFrames() const { return mCapacityFrames; }
    uint32_t bytesPerFrame() const { return mBytesPerFrame; }

  private:
    struct TimeBounds {
        std::atomic<int64_t> startTime{0};
        std::atomic<int64_t> endTime{0};
        std::atomic<uint32_t> updateCounter{0};
    };
    void zeroRange(int64_t from, int64_t to);

    std::unique_ptr<uint8_t[]> mBuffers; // every channel's data, one after the other
    std::vector<uint8_t *> mChannels;
    int32_t mNumberChannels = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mCapacityFrames = 0;
    uint64_t mCapacityFramesMask = 0;
    uint32_t mCapacityBytes = 0;
    TimeBounds mTimeBoundsQueue[kTimeBoundsQueueSize];
    std::atomic<uint32_t> mTimeBoundsQueuePtr{0};
    // Raised by the reader after each fetch and read by the writer before each
    // store, so that a store follows the reads of the memory it reuses.
    std::atomic<uint64_t> mFetches{0};
};

class ZUV_EXPORT ZUVAudioPlayThrough : public ZUVAudioOutputCommon {
  public:
    // The ring holds this many input buffers (rounded up to a power of two).
    static constexpr uint32_t kRingBuffers = 20;
    // The resampler reads at most this many input buffers for one output buffer.
    static constexpr uint32_t kResampleFrames = 4;
    // The device's current time (sample time and rate scalar); false when it cannot be read.
    using DeviceTime = std::function<bool(zuv::AudioTimeStamp *stamp, double *rateScalar)>;

    // Set-up on the device's input and output; an error is logged once and
    // leaves the object silent (setupError tells).
    ZUVAudioPlayThrough(ZUVAudioDevice::Ptr device, double delaySeconds);
    ~ZUVAudioPlayThrough() override; // stops
    int32_t setupError() const { return setupError_; }

    // Start (stop) input and output when not running (running); both restart
    // the time alignment. 0 or an error code.
    int32_t start();
    int32_t stop();
    bool isRunning() const;

    // The device callbacks, public so that they can be driven directly.
    void inputCallback(const zuv::AudioTimeStamp &stamp, const float *const *channels, uint32_t channelCount,
                       uint32_t frames);
    void outputCallback(const zuv::AudioTimeStamp &stamp, uint32_t frames, ZUVAudioBufferList *data);
    // In place of the output unit's clock.
    void setDeviceTime(DeviceTime deviceTime) { deviceTime_ = std::move(deviceTime); }

    ZUVAudioRingBuffer *ringBuffer() const { return mBuffer.get(); }
    int32_t delaySamples() const { return mDelaySamples; }
    uint32_t bufferFrameSize() const { return bufferFrames_; }
    uint32_t channels() const { return channels_; }
    double inToOutSampleOffset() const { return mInToOutSampleOffset; }
    double firstInputTime() const { return mFirstInputTime.load(); }

  private:
    double throughOffset() const;
    void resetAlignment();
    // frames output frames from inFrames ring frames at the frame number; false on a ring error.
    bool fetchResampled(ZUVAudioBufferList *data, uint32_t frames, uint32_t inFrames, int64_t frameNumber);

    ZUVAudioDevice::Ptr audioDevice_;
    std::unique_ptr<zuv::AudioInputUnit> mInputUnit;
    std::unique_ptr<zuv::AudioOutputUnit> mOutputUnit;
    zuv::media::AudioBufferListPtr mInputBuffer; // addresses the input callback's channels
    zuv::media::AudioBufferListPtr mDelayBuffer; // delay frames of zeros per channel
    std::unique_ptr<ZUVAudioRingBuffer> mBuffer;
    zuv::media::AudioBufferListPtr resampleBuffer_; // ring frames read for the resampler
    DeviceTime deviceTime_;
    std::atomic<double> mFirstInputTime{-1};
    double mFirstOutputTime = -1;   // output thread
    double mInToOutSampleOffset = 0; // output thread
    int32_t mDelaySamples = 0;
    uint32_t bufferFrames_ = 512;
    uint32_t channels_ = 0;
    int32_t setupError_ = 0;
};
