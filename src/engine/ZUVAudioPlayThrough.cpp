/*
 * Carries live input to the output through a ring addressed by sample time. The input callback
 * stores each buffer at its sample time plus the delay; the output callback turns its own sample
 * time into a ring frame by subtracting mInToOutSampleOffset, fetches from there, resamples if the
 * clock readings differ and applies the volume. The two threads meet in the ring's published time
 * bounds and in mFirstInputTime, which tells the output that there is something to align to. When
 * a fetch fails, the output plays silence and aligns itself anew to the ring's start.
 */
#include "engine/ZUVAudioPlayThrough.h"

#include "core/cs/ZUVCSLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- the ring -----------------------------------------------------------------------------

namespace {

// 0 and 1 give 1, and 10240 gives 16384. The second condition ends the loop at 2^31, where another
// shift would give 0.
uint32_t nextPowerOfTwo(uint32_t value) {
    uint32_t power = 1;
    while (power < value && power < 0x80000000u) power <<= 1;
    return power;
}

// Bounds the retries in getTimeBounds, so that an audio thread gives up with kCPUOverload instead
// of spinning.
constexpr int kSnapshotAttempts = 8;

} // namespace

ZUVAudioRingBuffer::ZUVAudioRingBuffer(int32_t channels, uint32_t bytesPerFrame, uint32_t capacityFrames)
    : mNumberChannels(std::max(channels, 0)), mBytesPerFrame(bytesPerFrame),
      mCapacityFrames(nextPowerOfTwo(capacityFrames)) {
    // The mask replaces a modulo and works only because the capacity is a power of two.
    mCapacityFramesMask = mCapacityFrames - 1;
    mCapacityBytes = mCapacityFrames * mBytesPerFrame;
    mBuffers.reset(new uint8_t[size_t(mCapacityBytes) * size_t(mNumberChannels)]());
    for (int32_t c = 0; c < mNumberChannels; ++c) mChannels.push_back(mBuffers.get() + size_t(c) * mCapacityBytes);
    clear();
}

void ZUVAudioRingBuffer::clear() {
    for (TimeBounds &bounds : mTimeBoundsQueue) {
        bounds.startTime.store(0);
        bounds.endTime.store(0);
        bounds.updateCounter.store(0);
    }
    mTimeBoundsQueuePtr.store(0);
}

// Fills the record after the current one, so a reader still on the current record is not disturbed
// until the queue has gone round. The counter is stored after both times and the pointer moves
// last: whoever sees the new pointer finds a finished record.
void ZUVAudioRingBuffer::setTimeBounds(int64_t startTime, int64_t endTime) {
    const uint32_t next = mTimeBoundsQueuePtr.load() + 1;
    TimeBounds &record = mTimeBoundsQueue[next % kTimeBoundsQueueSize];
    record.startTime.store(startTime);
    record.endTime.store(endTime);
    record.updateCounter.store(next);
    uint32_t expected = next - 1;
    mTimeBoundsQueuePtr.compare_exchange_strong(expected, next, std::memory_order_acq_rel);
}

int32_t ZUVAudioRingBuffer::getTimeBounds(int64_t &startTime, int64_t &endTime) const {
    for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
        const uint32_t current = mTimeBoundsQueuePtr.load(std::memory_order_acquire);
        const TimeBounds &record = mTimeBoundsQueue[current % kTimeBoundsQueueSize];
        startTime = record.startTime.load();
        endTime = record.endTime.load();
        // Pointer and counter agree only while the record still belongs to this turn of the queue.
        // Record 5 is used again for update 37, and a reader that came with 5 then sees the
        // mismatch and starts over.
        if (record.updateCounter.load() == current) return kOK;
    }
    return kCPUOverload;
}

int64_t ZUVAudioRingBuffer::startTime() const {
    int64_t start = 0, end = 0;
    getTimeBounds(start, end);
    return start;
}

int64_t ZUVAudioRingBuffer::endTime() const {
    int64_t start = 0, end = 0;
    getTimeBounds(start, end);
    return end;
}

// With [100, 200) buffered: [150, 200) is kOK, [50, 250) kTooMuch, [50, 90) kEndsBeforeStart, [50,
// 150) kStartsBeforeStart, [150, 250) kEndsAfterEnd and [250, 300) kStartsAfterEnd.
int32_t ZUVAudioRingBuffer::checkTimeBounds(int64_t startRead, int64_t endRead) const {
    int64_t startTime = 0, endTime = 0;
    if (getTimeBounds(startTime, endTime) != kOK) return kCPUOverload;
    if (startRead < startTime) {
        if (endRead > endTime) return kTooMuch;
        if (endRead < startTime) return kEndsBeforeStart;
        return kStartsBeforeStart;
    }
    if (endRead > endTime) return startRead > endTime ? kStartsAfterEnd : kEndsAfterEnd;
    return kOK;
}

// Zeroes frames [from, to) of every channel, wrapping at the end of the storage.
void ZUVAudioRingBuffer::zeroRange(int64_t from, int64_t to) {
    // A gap as long as the ring or longer needs each frame cleared just once. Both offsets then
    // coincide, and the wrapping branch below clears the whole storage.
    if (to - from >= int64_t(mCapacityFrames)) from = to - mCapacityFrames;
    const uint32_t offset0 = frameOffsetAtFrame(from), offset1 = frameOffsetAtFrame(to);
    for (uint8_t *channel : mChannels) {
        if (offset0 < offset1) {
            std::memset(channel + offset0, 0, offset1 - offset0);
        } else {
            std::memset(channel + offset0, 0, mCapacityBytes - offset0);
            std::memset(channel, 0, offset1);
        }
    }
}

// Works in a fixed order: withdraw the range about to be overwritten from the bounds, write the
// samples, then publish the new end. A reader caught in the middle finds its range gone at its
// second check.
int32_t ZUVAudioRingBuffer::storeBuffers(const ZUVAudioBufferList *buffers, uint32_t framesToWrite,
                                         int64_t frameNumber) {
    if (framesToWrite == 0) return kOK;
    if (framesToWrite > mCapacityFrames) return kTooMuch;
    // The value is not needed; the acquire load pairs with the reader's release increment in
    // fetchBuffers.
    mFetches.load(std::memory_order_acquire);
    const int64_t endWrite = frameNumber + framesToWrite;
    if (frameNumber < endTime()) {
        setTimeBounds(frameNumber, frameNumber); // going back: everything buffered is dropped
    } else if (endWrite - startTime() > int64_t(mCapacityFrames)) {
        const int64_t newStart = endWrite - mCapacityFrames;
        // Capacity 1024 with [0, 1024) buffered: 512 frames at 1024 leave [512, 1024). The same
        // write at 5000 puts the new start, 4488, past the old end, and max makes the range empty
        // instead of reversed.
        setTimeBounds(newStart, std::max(newStart, endTime()));
    }
    const int64_t currentEnd = endTime();
    // Frames skipped by the writer become silence; otherwise the reader would get older samples
    // still lying in that memory.
    if (frameNumber > currentEnd) zeroRange(currentEnd, frameNumber);

    const uint32_t offset0 = frameOffsetAtFrame(frameNumber), offset1 = frameOffsetAtFrame(endWrite);
    const uint32_t channels = buffers ? std::min<uint32_t>(buffers->numberBuffers, uint32_t(mNumberChannels)) : 0;
    for (uint32_t c = 0; c < channels; ++c) {
        const auto *source = static_cast<const uint8_t *>(buffers->buffers[c].data);
        if (!source) continue;
        // Equal offsets mean a write of the full capacity here, as zero frames returned above, so
        // the wrapping branch is right for them.
        if (offset0 < offset1) {
            std::memcpy(mChannels[c] + offset0, source, offset1 - offset0);
        } else {
            const uint32_t first = mCapacityBytes - offset0;
            std::memcpy(mChannels[c] + offset0, source, first);
            std::memcpy(mChannels[c], source + first, offset1);
        }
    }
    // Only now may the reader see the new frames: publishing the end before the copy would let it
    // fetch unwritten samples.
    setTimeBounds(startTime(), endWrite);
    return kOK;
}

int32_t ZUVAudioRingBuffer::fetchBuffers(ZUVAudioBufferList *buffers, uint32_t frames, int64_t frameNumber) {
    const int64_t endRead = frameNumber + frames;
    int32_t result = checkTimeBounds(frameNumber, endRead);
    if (result != kOK) return result;
    const uint32_t offset0 = frameOffsetAtFrame(frameNumber), offset1 = frameOffsetAtFrame(endRead);
    const uint32_t bytes = frames * mBytesPerFrame;
    const uint32_t channels = buffers ? std::min<uint32_t>(buffers->numberBuffers, uint32_t(mNumberChannels)) : 0;
    for (uint32_t c = 0; c < channels; ++c) {
        auto *target = static_cast<uint8_t *>(buffers->buffers[c].data);
        if (!target) continue;
        // Zero frames also give equal offsets; without this test the wrapping branch would copy
        // everything up to the end of the storage into the target.
        if (offset0 < offset1 || frames == 0) {
            std::memcpy(target, mChannels[c] + offset0, bytes);
        } else {
            const uint32_t first = mCapacityBytes - offset0;
            std::memcpy(target, mChannels[c] + offset0, first);
            std::memcpy(target + first, mChannels[c], offset1);
        }
    }
    if (buffers)
        for (uint32_t c = 0; c < buffers->numberBuffers; ++c) buffers->buffers[c].dataByteSize = bytes;
    mFetches.fetch_add(1, std::memory_order_release);
    // The writer may have moved the bounds during the copy. A result other than kOK means that the
    // target, though filled, may hold overwritten samples and must not be played.
    return checkTimeBounds(frameNumber, endRead);
}

// ---- the play-through ---------------------------------------------------------------------

namespace {

enum : int32_t { kNoInputDevice = -10851, kNoOutputDevice = -10852, kFormatError = -10868 };

// Output frame i takes the input at i × inFrames / outFrames, between its two neighbours.
void resampleLinear(const float *in, uint32_t inFrames, float *out, uint32_t outFrames) {
    const double step = double(inFrames) / double(outFrames);
    for (uint32_t i = 0; i < outFrames; ++i) {
        const double position = i * step;
        // Both indices stop at the last input frame, which is repeated where no right neighbour
        // exists. With 3 frames in and 4 out the positions are 0, 0.75, 1.5 and 2.25, and the last
        // one yields in[2]. inFrames must be at least 1.
        const uint32_t index = std::min(uint32_t(position), inFrames - 1);
        const uint32_t next = std::min(index + 1, inFrames - 1);
        const float fraction = float(position - index);
        out[i] = in[index] + (in[next] - in[index]) * fraction;
    }
}

} // namespace

ZUVAudioPlayThrough::ZUVAudioPlayThrough(ZUVAudioDevice::Ptr device, double delaySeconds)
    : audioDevice_(std::move(device)) {
    std::string error;
    if (audioDevice_) mInputUnit = zuv::AudioInputUnit::open(audioDevice_->deviceID(), &error);
    if (audioDevice_) mOutputUnit = zuv::AudioOutputUnit::open(audioDevice_->deviceID(), &error);
    // Without a device mInputUnit stays null, so the test ends before audioDevice_ is
    // dereferenced.
    if (!mInputUnit || audioDevice_->inputChannels() == 0) {
        setupError_ = kNoInputDevice;
    } else if (!mOutputUnit) {
        setupError_ = kNoOutputDevice;
    } else {
        bufferFrames_ = mInputUnit->bufferFrameSize();
        const ZUVAudioStreamDescription input = mInputUnit->deviceFormat();
        const ZUVAudioStreamDescription output = mOutputUnit->deviceFormat();
        channels_ = std::min(input.channelsPerFrame, output.channelsPerFrame);
        // The delay in input frames: 0.1 s at 48000 Hz is 4800.
        mDelaySamples = int32_t(input.sampleRate * delaySeconds);
        ZUVAudioStreamDescription client = output;
        client.channelsPerFrame = channels_;
        if (!mOutputUnit->setStreamFormat(client)) setupError_ = kFormatError;
    }
    if (setupError_ != 0) {
        // A machine without an audio input has nothing to play through: that is no fault.
        ZUVCSLogLevel(setupError_ == kNoInputDevice ? kZUVLogInfo : kZUVLogError,
                      "Audio Playthrough failed to initialize with error %li", long(setupError_));
        // With the units gone isRunning stays false and start returns the error. mBuffer is still
        // null, so the input callback does nothing and the output callback writes silence.
        mInputUnit.reset();
        mOutputUnit.reset();
        return;
    }
    setOutgoingFormat(mOutputUnit->streamFormat());
    mInputBuffer = zuv::media::makeAudioBufferList(channels_);
    if (mDelaySamples > 0) mDelayBuffer = zuv::media::makeAudioBufferList(channels_, uint32_t(mDelaySamples) * 4);
    mBuffer = std::make_unique<ZUVAudioRingBuffer>(int32_t(channels_), 4, kRingBuffers * bufferFrames_);
    // Sized for the largest inFrames that outputCallback's clamp lets through; the two limits must
    // change together.
    resampleBuffer_ = zuv::media::makeAudioBufferList(channels_, kResampleFrames * bufferFrames_ * 4);
    mInToOutSampleOffset = throughOffset();
    // The callbacks hold a bare this, so the units must be stopped before the object goes, which
    // the destructor does.
    mInputUnit->setInputCallback([this](const zuv::AudioTimeStamp &stamp, const float *const *channels,
                                        uint32_t count, uint32_t frames) { inputCallback(stamp, channels, count, frames); });
    mOutputUnit->setRenderCallback([this](const zuv::AudioTimeStamp &stamp, uint32_t frames, ZUVAudioBufferList *data) {
        outputCallback(stamp, frames, data);
    });
    deviceTime_ = [this](zuv::AudioTimeStamp *stamp, double *rate) { return mOutputUnit->currentTime(stamp, rate); };
}

ZUVAudioPlayThrough::~ZUVAudioPlayThrough() { stop(); }

// How many frames the output reads behind the input: a safety offset of 64 and buffers of 512
// frames give 1152.
double ZUVAudioPlayThrough::throughOffset() const {
    const uint32_t safety = mOutputUnit ? mOutputUnit->safetyOffset() : 0;
    return 2.0 * (double(safety) + double(bufferFrames_));
}

// A negative time means that no callback has come yet; the next one on each side then records its
// own.
void ZUVAudioPlayThrough::resetAlignment() {
    mFirstInputTime.store(-1);
    mFirstOutputTime = -1;
}

int32_t ZUVAudioPlayThrough::start() {
    if (setupError_ != 0) return setupError_;
    if (isRunning()) return 0;
    // Before the units start, since their callbacks may come at once and must not meet the times
    // of an earlier run.
    resetAlignment();
    if (!mInputUnit->start()) return kNoInputDevice;
    if (!mOutputUnit->start()) {
        // Leaves no half-running state behind when the output fails.
        mInputUnit->stop();
        return kNoOutputDevice;
    }
    return 0;
}

int32_t ZUVAudioPlayThrough::stop() {
    if (!isRunning()) return 0;
    mInputUnit->stop();
    mOutputUnit->stop();
    resetAlignment();
    return 0;
}

bool ZUVAudioPlayThrough::isRunning() const {
    return (mInputUnit && mInputUnit->isRunning()) || (mOutputUnit && mOutputUnit->isRunning());
}

void ZUVAudioPlayThrough::inputCallback(const zuv::AudioTimeStamp &stamp, const float *const *channels,
                                        uint32_t channelCount, uint32_t frames) {
    if (!mBuffer) return;
    if (mFirstInputTime.load() < 0) {
        if (mDelayBuffer) mBuffer->storeBuffers(mDelayBuffer.get(), uint32_t(mDelaySamples), int64_t(stamp.sampleTime));
        // Set after the delay's zeros are stored, because the output callback takes a time of 0 or
        // more as the sign that it may begin.
        mFirstInputTime.store(stamp.sampleTime);
    }
    for (uint32_t c = 0; c < mInputBuffer->numberBuffers; ++c) {
        // channels the device did not deliver are taken from the delay's zeros
        mInputBuffer->buffers[c].data = c < channelCount ? const_cast<float *>(channels[c]) : nullptr;
        mInputBuffer->buffers[c].dataByteSize = frames * 4;
    }
    // The delay lies in the frame number alone: input at sample time 1000 with a delay of 4800 is
    // stored at 5800, behind zeros for [1000, 5800).
    mBuffer->storeBuffers(mInputBuffer.get(), frames, int64_t(stamp.sampleTime) + mDelaySamples);
}

bool ZUVAudioPlayThrough::fetchResampled(ZUVAudioBufferList *data, uint32_t frames, uint32_t inFrames,
                                         int64_t frameNumber) {
    // Equal counts need no resampling and go straight from the ring into the device's buffer.
    if (inFrames == frames) return mBuffer->fetchBuffers(data, frames, frameNumber) == ZUVAudioRingBuffer::kOK;
    if (mBuffer->fetchBuffers(resampleBuffer_.get(), inFrames, frameNumber) != ZUVAudioRingBuffer::kOK) return false;
    const uint32_t count = std::min(data->numberBuffers, resampleBuffer_->numberBuffers);
    for (uint32_t c = 0; c < count; ++c) {
        if (!data->buffers[c].data) continue;
        resampleLinear(static_cast<const float *>(resampleBuffer_->buffers[c].data), inFrames,
                       static_cast<float *>(data->buffers[c].data), frames);
        data->buffers[c].dataByteSize = frames * 4;
    }
    return true;
}

void ZUVAudioPlayThrough::outputCallback(const zuv::AudioTimeStamp &stamp, uint32_t frames, ZUVAudioBufferList *data) {
    zuv::AudioTimeStamp now;
    double firstRate = 1.0, secondRate = 1.0;
    if (!mBuffer || mFirstInputTime.load() < 0 || !deviceTime_ || !deviceTime_(&now, &firstRate) ||
        !deviceTime_(&now, &secondRate)) {
        MakeBufferSilent(data);
        return;
    }
    // The ratio of two successive rate readings; while they agree it is 1 and the resampler is
    // bypassed.
    const double rate = secondRate != 0 ? firstRate / secondRate : 1.0;
    if (mFirstOutputTime < 0) {
        mFirstOutputTime = stamp.sampleTime;
        // Makes ring frame = first input time + output time elapsed - throughOffset. With first
        // input 1000, first output 3000 and 1152 frames through, the offset is 3152, and output
        // time 5000 reads frame 1848. This first callback only aligns and plays silence.
        mInToOutSampleOffset = throughOffset() - (mFirstInputTime.load() - mFirstOutputTime);
        MakeBufferSilent(data);
        return;
    }
    // The resampler reads rate × frames ring frames for the frames it plays.
    const uint32_t inFrames = std::clamp<uint32_t>(uint32_t(std::lround(frames * rate)), 1, kResampleFrames * bufferFrames_);
    const int64_t frameNumber = int64_t(stamp.sampleTime - mInToOutSampleOffset);
    if (!fetchResampled(data, frames, rate == 1.0 ? frames : inFrames, frameNumber)) {
        MakeBufferSilent(data);
        // Maps this callback's time to the oldest buffered frame, so the next callback reads one
        // buffer after it. At time 3512 with the ring starting at 1000 the offset becomes 2512,
        // and time 4024 reads frame 1512.
        mInToOutSampleOffset = stamp.sampleTime - double(mBuffer->startTime());
        return;
    }
    // The output time advances by frames but the ring was read by inFrames. After 512 frames made
    // from 513 the offset drops by 1, and the next read begins where this one ended.
    if (rate != 1.0) mInToOutSampleOffset += double(frames) - double(inFrames);
    adjustOutgoingBuffers(data);
}
