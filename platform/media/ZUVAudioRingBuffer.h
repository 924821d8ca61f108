// A ring of audio frames indexed by absolute sample time, for one writer and
// one reader on different threads without a lock. It keeps the newest
// capacity frames that were stored; reading a range that is not (or no
// longer) stored gives zeros for the missing part.
#pragma once

#include "platform/media/ZUVAudioBufferList.h"
#include "platform/media/ZUVAudioFormat.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace zuv::media {

class ZUV_EXPORT AudioRingBuffer {
  public:
    enum Result : int32_t { kOK = 0, kTooMuch = 3, kCPUOverload = 4 };

    AudioRingBuffer() = default;
    AudioRingBuffer(const AudioRingBuffer &) = delete;
    AudioRingBuffer &operator=(const AudioRingBuffer &) = delete;

    // Buffers of bytesPerFrame bytes a frame; the capacity is rounded up to a
    // power of two. Empties the ring. Not to be called while either side works.
    void Allocate(uint32_t bufferCount, uint32_t bytesPerFrame, uint32_t capacityFrames);
    void Deallocate();

    // Writer: kTooMuch when frameCount exceeds the capacity. A start after the
    // stored range leaves zeros in the gap; a start before it empties the ring.
    Result Store(const ZUVAudioBufferList *list, uint32_t frameCount, int64_t startSampleTime);
    // Reader: kCPUOverload when the writer overwrote the range while it was read.
    Result Fetch(ZUVAudioBufferList *list, uint32_t frameCount, int64_t startSampleTime);

    uint32_t capacity_frames() const { return capacity_; }
    // The stored range [start, end).
    void GetTimeBounds(int64_t &start, int64_t &end) const;

  private:
    bool read_bounds(int64_t &start, int64_t &end) const;
    void set_bounds(int64_t start, int64_t end);
    void zero_range(int64_t start, int64_t end);

    uint32_t buffer_count_ = 0;
    uint32_t bytes_per_frame_ = 0;
    uint32_t capacity_ = 0;
    std::vector<std::unique_ptr<uint8_t[]>> buffers_;
    // The bounds, published through a sequence counter that is odd while they change.
    std::atomic<uint64_t> sequence_{0};
    std::atomic<int64_t> start_{0};
    std::atomic<int64_t> end_{0};
    // Advanced by the reader after each fetch and read by the writer before
    // each store, so that the writer's reuse of memory follows the reads of it.
    std::atomic<uint64_t> fetches_{0};
};

} // namespace zuv::media
