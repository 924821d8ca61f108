// Clip audio on its way to the audio output.
//
// ZUVAudioFormat: the stream format that measures it (48 kHz signed 16-bit
// linear PCM, one buffer per channel, in the standard form).
//
// ZUVAudioBuffer: one ring per channel between one writer (the clip's decode
// side, which pulls audio from a provider) and one reader (the audio output,
// which asks for fixed-size blocks), without a lock. Picture and sound stay
// together by counting: audio that could not be stored is played later as
// silence of the same length (fillBytes), audio missing when the output asked
// is dropped later by the same amount (skipBytes).
//
// The heads are 64-bit byte counts that only grow; ring addresses are the
// heads modulo the ring size. The writer publishes writeHead, the reader
// readHead (release, read with acquire). Both counters change by atomic add
// and subtract, since both threads book into them.
#pragma once

#include "platform/media/ZUVAudioBufferList.h"
#include "platform/media/ZUVAudioFormat.h"
#include "preview/ZUVAudioMapping.h"

#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZUV_EXPORT ZUVAudioFormat {
  public:
    using Ptr = std::shared_ptr<ZUVAudioFormat>;
    // The standard format with the channel count.
    static Ptr initWithChannels(uint32_t channels);
    // A copy of the description; channels from its channels per frame.
    static Ptr initWithStreamDescription(const ZUVAudioStreamDescription &description);

    const ZUVAudioStreamDescription *streamDescriptionRef() const { return &streamFormat; }
    // Bytes per channel for that many seconds, rounded in single precision.
    uint32_t bytesForSeconds(float seconds) const;
    uint32_t bytesForFrames(uint32_t sampleFrames) const { return sampleFrames * streamFormat.bytesPerFrame; }
    // The standard format for the count, with this format's bits per channel.
    void getStreamDescription(ZUVAudioStreamDescription *description, uint32_t channels) const;
    uint32_t channels() const { return channels_; }

  private:
    ZUVAudioStreamDescription streamFormat{};
    uint32_t channels_ = 0;
};

// What moves audio into a ring: fills the list's buffers (their byte sizes
// give the room), sets each byte size to what it wrote and answers that count.
class ZUVAudioBufferProvider {
  public:
    virtual ~ZUVAudioBufferProvider() = default;
    virtual uint32_t fillBuffersIncoming(ZUVAudioBufferList *list) = 0;
};

class ZUV_EXPORT ZUVAudioBuffer {
  public:
    // A ring of that many seconds per channel; one write moves at most maxReadSeconds.
    ZUVAudioBuffer(ZUVAudioFormat::Ptr format, float seconds, float maxReadSeconds, uint32_t channels);
    ZUVAudioBuffer(const ZUVAudioBuffer &) = delete;
    ZUVAudioBuffer &operator=(const ZUVAudioBuffer &) = delete;

    uint32_t availableBytes() const;

    // ---- the writer ----
    // Moves what the provider has, as far as there is room, into the ring.
    void taskWithProvider(ZUVAudioBufferProvider &provider);
    // 0 when the list's first buffer has no room, else the provider's byte count (at most the room).
    uint32_t writeBuffers(ZUVAudioBufferList *list, ZUVAudioBufferProvider &provider);

    // ---- the reader ----
    // Fills the output list (the first buffer's byte size is the request)
    // through the mapping (none: output i from channel i). Answers 0.
    int32_t fillBuffers(ZUVAudioBufferList *output, const ZUVAudioMapping *mapping);

    // The two contiguous pieces of count bytes from the position in the ring list.
    void getBuffersForPosition(uint64_t position, uint32_t count, const ZUVAudioBufferList *sourceBuffer,
                               ZUVAudioBufferList *buffer1, ZUVAudioBufferList *buffer2) const;

    // ---- bookings (bytes per channel, sample frames, video frames) ----
    void fillBytes(uint32_t bytes) { fillBytes_.fetch_add(bytes, std::memory_order_acq_rel); }
    void skipBytes(uint32_t bytes) { skipBytes_.fetch_add(bytes, std::memory_order_acq_rel); }
    void fillSamples(uint32_t samples) { fillBytes(format_->bytesForFrames(samples)); }
    void skipSamples(uint32_t samples) { skipBytes(format_->bytesForFrames(samples)); }
    void fillFrames(uint32_t videoFrames) { fillSamples(samplesForVideoFrames(videoFrames)); }
    void skipFrames(uint32_t videoFrames) { skipSamples(samplesForVideoFrames(videoFrames)); }
    uint32_t pendingFillBytes() const { return fillBytes_.load(std::memory_order_acquire); }
    uint32_t pendingSkipBytes() const { return skipBytes_.load(std::memory_order_acquire); }

    // Empties the ring logically: heads and counters to 0, the contents stay.
    void reset();

    const ZUVAudioFormat::Ptr &format() const { return format_; }
    uint32_t bufferSize() const { return bufferSize_; }
    uint32_t channels() const { return channels_; }
    uint32_t maxReadBytes() const { return maxReadBytes_; }

    // For tests: both heads at the position, as after that many bytes.
    void setHeadsForTesting(uint64_t position);

  private:
    uint32_t samplesForVideoFrames(uint32_t videoFrames) const;
    zuv::media::AudioBufferListPtr allocAudioBuffers() const {
        return zuv::media::makeAudioBufferList(channels_);
    }

    ZUVAudioFormat::Ptr format_;
    uint32_t bufferSize_ = 0, channels_ = 0, maxReadBytes_ = 0;
    zuv::media::AudioBufferListPtr audioBuffers; // the ring, one buffer per channel
    // Work lists of the two pieces of a region: the reader's and the writer's.
    zuv::media::AudioBufferListPtr readBuffers1, readBuffers2, writeBuffers1, writeBuffers2;
    std::atomic<uint64_t> readHead_{0}, writeHead_{0};
    std::atomic<uint32_t> skipBytes_{0}, fillBytes_{0};
};
