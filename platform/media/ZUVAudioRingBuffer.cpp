/*
 * Keeps the latest audio frames by sample time, for one thread that stores and others that fetch
 * without a lock. Store() first withdraws the frames it will overwrite from the bounds, then
 * copies, then publishes the new end; Fetch() copies what lies inside the bounds, fills the rest
 * with silence and reads the bounds again to see whether its frames were given up meanwhile. A
 * sequence number keeps the start and end consistent as a pair. Allocate() and Deallocate()
 * replace the storage itself, so no other call may run during them.
 */
#include "platform/media/ZUVAudioRingBuffer.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace zuv::media {

namespace {
// Rounds up: 1000 gives 1024, and 1024 stays. Values above 2^31 give 2^31, the largest power that
// fits.
uint32_t next_power_of_two(uint32_t value) {
    uint32_t power = 1;
    while (power < value && power < (1u << 31))
        power <<= 1;
    return power;
}

// Copies frames between a ring buffer and a list buffer, wrapping at the ring's end.
void copy_wrapped(uint8_t *ring, size_t ringBytes, size_t ringOffset, uint8_t *other, size_t bytes,
                  bool intoRing) {
    // At most one wrap is handled, so bytes must not exceed ringBytes. In a ring of 1024 bytes,
    // 100 bytes at offset 1000 split into 24 at the end and 76 at the front.
    const size_t first = std::min(bytes, ringBytes - ringOffset);
    if (intoRing) {
        std::memcpy(ring + ringOffset, other, first);
        std::memcpy(ring, other + first, bytes - first);
    } else {
        std::memcpy(other, ring + ringOffset, first);
        std::memcpy(other + first, ring, bytes - first);
    }
}
} // namespace

void AudioRingBuffer::Allocate(uint32_t bufferCount, uint32_t bytesPerFrame, uint32_t capacityFrames) {
    Deallocate();
    buffer_count_ = bufferCount;
    bytes_per_frame_ = bytesPerFrame;
    // A power of two lets a mask turn a sample time into a ring position, for negative times too:
    // with 1024 frames, time -1 falls on frame 1023. A request for 0 frames still gets one, so the
    // mask stays valid.
    capacity_ = next_power_of_two(std::max(capacityFrames, 1u));
    const size_t bytes = size_t(capacity_) * bytesPerFrame;
    for (uint32_t i = 0; i < bufferCount; ++i) {
        buffers_.push_back(std::make_unique<uint8_t[]>(bytes));
        std::memset(buffers_.back().get(), 0, bytes);
    }
    set_bounds(0, 0);
}

void AudioRingBuffer::Deallocate() {
    fetches_.load(std::memory_order_acquire); // the storage goes after every read of it
    buffers_.clear();
    // With equal bounds Fetch() finds nothing stored and gives silence without touching the
    // missing buffers, and with a capacity of 0 Store() returns kTooMuch for any frames.
    buffer_count_ = bytes_per_frame_ = capacity_ = 0;
    set_bounds(0, 0);
}

// The sequence is odd while the two stores are under way and even again afterwards, which is how
// read_bounds() recognises a half-made change. This works for one writer only: two at once could
// make the number even in the middle of a change.
void AudioRingBuffer::set_bounds(int64_t start, int64_t end) {
    sequence_.fetch_add(1, std::memory_order_acq_rel);
    start_.store(start, std::memory_order_release);
    end_.store(end, std::memory_order_release);
    sequence_.fetch_add(1, std::memory_order_release);
}

bool AudioRingBuffer::read_bounds(int64_t &start, int64_t &end) const {
    // The writer changes the bounds with two stores; a reader that meets the
    // change waits for it, giving way when the writer was preempted in between.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        // The first eight tries spin, as the change is only two stores long; later ones yield so
        // that a preempted writer can finish.
        if (attempt >= 8) std::this_thread::yield();
        const uint64_t before = sequence_.load(std::memory_order_acquire);
        if (before & 1) continue;
        start = start_.load(std::memory_order_acquire);
        end = end_.load(std::memory_order_acquire);
        // An unchanged even number means that no change began or ended between the two reads, so
        // start and end belong together.
        if (sequence_.load(std::memory_order_acquire) == before) return true;
    }
    return false;
}

void AudioRingBuffer::GetTimeBounds(int64_t &start, int64_t &end) const {
    // Unlike Fetch(), which gives up with kCPUOverload, this keeps trying until it has a matching
    // pair.
    while (!read_bounds(start, end)) {
    }
}

// Clears the frames from start up to but not including end, in every channel. The range must not
// be longer than the capacity, as only one wrap is handled.
void AudioRingBuffer::zero_range(int64_t start, int64_t end) {
    const size_t ringBytes = size_t(capacity_) * bytes_per_frame_;
    const size_t offset = size_t(start & (capacity_ - 1)) * bytes_per_frame_;
    const size_t bytes = size_t(end - start) * bytes_per_frame_;
    for (auto &buffer : buffers_) {
        const size_t first = std::min(bytes, ringBytes - offset);
        std::memset(buffer.get() + offset, 0, first);
        std::memset(buffer.get(), 0, bytes - first);
    }
}

AudioRingBuffer::Result AudioRingBuffer::Store(const ZUVAudioBufferList *list, uint32_t frameCount,
                                               int64_t startSampleTime) {
    if (frameCount == 0) return kOK;
    // Refused before anything changes, so the stored frames stay readable.
    if (frameCount > capacity_) return kTooMuch;
    // Pairs with the release increment in Fetch(): the reads of fetches already counted come
    // before the writes below. It does not wait for a fetch still in progress; the second look at
    // the bounds in Fetch() is there for that.
    fetches_.load(std::memory_order_acquire);
    const int64_t endWrite = startSampleTime + frameCount;
    // Relaxed loads are enough, since only the storing thread changes the bounds.
    int64_t start = start_.load(std::memory_order_relaxed), end = end_.load(std::memory_order_relaxed);
    if (start == end) {
        // An empty ring begins where the first frames go.
        start = end = startSampleTime;
        // The bounds are empty while the copy runs, so a reader gets silence, not half-written
        // frames.
        set_bounds(start, end);
    } else if (startSampleTime < end) {
        // Going back in time: what was stored no longer follows on.
        start = end = startSampleTime;
        set_bounds(start, end);
    } else if (endWrite - start > int64_t(capacity_)) {
        // Give up the oldest frames before they are overwritten.
        start = endWrite - capacity_;
        // After a jump longer than the ring nothing old is left, and end must not lie before
        // start. With 1024 frames holding 0 to 1000, storing 100 at 1000 moves start to 76 and
        // keeps end at 1000; storing 100 at 5000 moves both to 4076.
        end = std::max(start, end);
        set_bounds(start, end);
    }
    // Frames skipped between the old end and the new data become silence, since they will lie
    // inside the published bounds. The step above has already limited the gap to what fits in the
    // ring.
    if (end < startSampleTime) zero_range(end, startSampleTime);

    const size_t ringBytes = size_t(capacity_) * bytes_per_frame_;
    const size_t offset = size_t(startSampleTime & (capacity_ - 1)) * bytes_per_frame_;
    const size_t bytes = size_t(frameCount) * bytes_per_frame_;
    const uint32_t count = list ? std::min(list->numberBuffers, buffer_count_) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ZUVAudioBufferListEntry &source = list->buffers[i];
        // A missing or short source buffer gives fewer bytes than asked for; the rest is zeroed
        // below so that old sound does not reappear under the new sample times.
        const size_t available = source.data ? std::min<size_t>(bytes, source.dataByteSize) : 0;
        copy_wrapped(buffers_[i].get(), ringBytes, offset, static_cast<uint8_t *>(source.data), available,
                     true);
        if (available < bytes) {
            // The modulo covers data that ends exactly at the ring's end, where zeroing has to go
            // on from the front.
            const size_t zeroOffset = (offset + available) % ringBytes;
            const size_t rest = bytes - available, first = std::min(rest, ringBytes - zeroOffset);
            std::memset(buffers_[i].get() + zeroOffset, 0, first);
            std::memset(buffers_[i].get(), 0, rest - first);
        }
    }
    // Published only after the copy, so a reader that sees the new end also finds the frames
    // before it.
    set_bounds(start, endWrite);
    return kOK;
}

AudioRingBuffer::Result AudioRingBuffer::Fetch(ZUVAudioBufferList *list, uint32_t frameCount,
                                               int64_t startSampleTime) {
    if (frameCount == 0 || !list) return kOK;
    const size_t bytes = size_t(frameCount) * bytes_per_frame_;
    // Zeroes a byte range in each target buffer, limited by the size the buffer states and
    // skipping those without data.
    auto zero = [&](size_t from, size_t to) {
        for (uint32_t i = 0; i < list->numberBuffers; ++i) {
            ZUVAudioBufferListEntry &target = list->buffers[i];
            const size_t end = std::min<size_t>(to, target.dataByteSize);
            if (target.data && from < end)
                std::memset(static_cast<uint8_t *>(target.data) + from, 0, end - from);
        }
    };
    int64_t start = 0, end = 0;
    // The output has not been touched yet when this returns, so the caller must not play it as it
    // stands.
    if (!read_bounds(start, end)) return kCPUOverload;
    const int64_t endRead = startSampleTime + frameCount;
    const int64_t first = std::max(startSampleTime, start), last = std::min(endRead, end);
    // No overlap with the stored range, which includes an empty ring, counts as success with
    // silence.
    if (first >= last) {
        zero(0, bytes);
        fetches_.fetch_add(1, std::memory_order_release);
        return kOK;
    }
    // Stored 100 to 200, asked for 200 frames from 50: first is 100 and last 200, so 50 frames of
    // silence come before the 100 stored ones and 50 after them.
    const size_t before = size_t(first - startSampleTime) * bytes_per_frame_;
    const size_t stored = size_t(last - first) * bytes_per_frame_;
    zero(0, before);
    zero(before + stored, bytes);
    const size_t ringBytes = size_t(capacity_) * bytes_per_frame_;
    const size_t offset = size_t(first & (capacity_ - 1)) * bytes_per_frame_;
    const uint32_t count = std::min(list->numberBuffers, buffer_count_);
    for (uint32_t i = 0; i < count; ++i) {
        ZUVAudioBufferListEntry &target = list->buffers[i];
        // A target that ends before the stored part begins has only silence to hold; this also
        // keeps the subtraction below from wrapping around.
        if (!target.data || target.dataByteSize < before) continue;
        const size_t copy = std::min<size_t>(stored, target.dataByteSize - before);
        copy_wrapped(buffers_[i].get(), ringBytes, offset, static_cast<uint8_t *>(target.data) + before, copy,
                     false);
    }
    // Counted only after the last read of the ring, so that the acquire load in Store() and
    // Deallocate() orders those reads before what they do next.
    fetches_.fetch_add(1, std::memory_order_release);
    // The writer may have moved past the range while it was copied.
    int64_t laterStart = 0, laterEnd = 0;
    // A start past first means that the oldest frames copied were given up and may have been
    // overwritten on the way. The output is filled by then, but the result tells the caller not to
    // rely on it.
    if (!read_bounds(laterStart, laterEnd) || laterStart > first) return kCPUOverload;
    return kOK;
}

} // namespace zuv::media
