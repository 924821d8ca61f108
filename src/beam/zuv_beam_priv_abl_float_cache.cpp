/*
 * Collects planar samples in one linear store, a run of capacity_ floats per channel, and hands
 * them out again as chunks of one frame. The cycle is one write, copy_next while can_read holds,
 * then finish, which brings the leftover to the front for the next write. start_time_ is the
 * sample time of index 0, so a position in the store plus start_time_ gives a sample's time.
 */
#include "beam/zuv_beam_priv_abl_float_cache.h"

#include "beam/Logging.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zuv::beam::lav {

// The capacity holds one frame plus the largest write, because finish leaves less than a frame
// behind.
ABLFloatCache::ABLFloatCache(uint64_t frameSize, uint64_t maxInputFrames, uint64_t channels)
    : frame_size_(frameSize), max_input_frames_(maxInputFrames), capacity_(frameSize + maxInputFrames),
      channels_(channels), samples_(capacity_ * channels, 0.0f) {
    // These pointers aim into samples_, which therefore must not be resized later.
    for (uint64_t c = 0; c < channels_; ++c)
        channel_starts_.push_back(samples_.data() + c * capacity_);
}

ABLFloatCache::~ABLFloatCache() = default;

void ABLFloatCache::write(const float *source, uint64_t byteSize, int64_t sampleTime) {
    const uint64_t limit = max_input_frames_ * channels_ * sizeof(float);
    if (byteSize > limit) {
        ZUVBEAM_LOG(logging::kError) << "Invalid write size in float cache: " << byteSize
                                     << " is larger than max. expected " << limit;
        throw std::invalid_argument("Invalid size in float cache write.");
    }
    // Tested while still signed: the unsigned offset below would wrap to a huge value.
    if (sampleTime < start_time_) {
        ZUVBEAM_LOG(logging::kError) << "Invalid write sample time, can't go backwards. Input time = " << sampleTime
                                     << ", current start time = " << start_time_;
        throw std::runtime_error("Invalid write input time: Would go backwards.");
    }
    const uint64_t offset = uint64_t(sampleTime - start_time_);
    if (offset < write_pos_) {
        ZUVBEAM_LOG(logging::kError) << "Invalid write sample time, can't go backwards. Input time = " << sampleTime
                                     << ", current start time = " << start_time_
                                     << ", current write_pos = " << write_pos_;
        throw std::runtime_error("Invalid write input time (considering current write_pos): Would go backwards.");
    }
    // Accepted offsets end at frame_size_, which keeps every copy inside the store. With frames of
    // 1024 and writes up to 4096, offset 1024 passes, while 1025 drops all pending samples and
    // restarts at sampleTime.
    if (offset + max_input_frames_ > capacity_) {
        if (logging::Core::get().verbosity_level() >= 2)
            ZUVBEAM_LOG(logging::kInfo) << "ABL chunker is too much behind (start_time = " << start_time_
                                        << ", new write time = " << sampleTime << "), trashing it.";
        std::fill(samples_.begin(), samples_.end(), 0.0f);
        read_pos_ = write_pos_ = 0;
        start_time_ = sampleTime;
    }
    const uint64_t frames = channels_ ? byteSize / (channels_ * sizeof(float)) : 0;
    for (uint64_t c = 0; c < channels_; ++c)
        std::memcpy(channel_starts_[c] + write_pos_, source + c * frames, frames * sizeof(float));
    write_pos_ += frames;
}

void ABLFloatCache::copy_next(float *destination, uint64_t byteSize, int64_t &chunkTime) {
    const uint64_t expected = frame_size_ * channels_ * sizeof(float);
    if (byteSize != expected) {
        ZUVBEAM_LOG(logging::kError) << "Invalid read size in float cache: " << byteSize << ", expected " << expected
                                     << ".";
        throw std::invalid_argument("Invalid size in float cache read.");
    }
    if (!can_read()) {
        ZUVBEAM_LOG(logging::kError)
            << "Copy operation in ABL cache was attempted, although not enough data is available anymore.";
        throw std::runtime_error("Attempted read operation when not enough data was available.");
    }
    for (uint64_t c = 0; c < channels_; ++c)
        std::memcpy(destination + c * frame_size_, channel_starts_[c] + read_pos_, frame_size_ * sizeof(float));
    // With start_time_ 5000 and one chunk of 1024 already read, the next chunk gets time 6024.
    chunkTime = start_time_ + int64_t(read_pos_);
    read_pos_ += frame_size_;
}

void ABLFloatCache::finish() {
    if (can_read()) {
        ZUVBEAM_LOG(logging::kError) << "Finish has been called while still being able to read.";
        throw std::runtime_error("Finish called too early.");
    }
    const uint64_t rest = write_pos_ - read_pos_;
    for (uint64_t c = 0; c < channels_; ++c) {
        float *start = channel_starts_[c];
        // When nothing was read, source and destination are the same range, which memmove allows
        // and memcpy does not.
        std::memmove(start, start + read_pos_, rest * sizeof(float));
        std::fill(start + rest, start + capacity_, 0.0f);
    }
    // Time moves on with the data: after 2500 samples written and 2048 read, 452 remain and index
    // 0 stands 2048 samples later.
    start_time_ += int64_t(read_pos_);
    write_pos_ = rest;
    read_pos_ = 0;
}

} // namespace zuv::beam::lav
