// A per-channel cache of planar float samples that cuts writes of any size
// into chunks of one encoder frame, with the sample time of each chunk.
#pragma once

#include <cstdint>
#include <vector>

namespace zuv::beam::lav {

class ABLFloatCache {
  public:
    ABLFloatCache(uint64_t frameSize, uint64_t maxInputFrames, uint64_t channels);
    virtual ~ABLFloatCache();
    ABLFloatCache(const ABLFloatCache &) = delete;
    ABLFloatCache &operator=(const ABLFloatCache &) = delete;

    // source: planar floats, channel after channel, byteSize / channels bytes each.
    void write(const float *source, uint64_t byteSize, int64_t sampleTime);
    bool can_read() const { return write_pos_ - read_pos_ >= frame_size_; }
    // One chunk in planar layout; byteSize must be frame size x channels x 4.
    void copy_next(float *destination, uint64_t byteSize, int64_t &chunkTime);
    // Moves the unread rest to the front.
    void finish();

    uint64_t pending() const { return write_pos_ - read_pos_; }

  private:
    uint64_t frame_size_;
    uint64_t max_input_frames_;
    uint64_t capacity_;
    uint64_t channels_;
    std::vector<float> samples_;
    std::vector<float *> channel_starts_;
    uint64_t read_pos_ = 0;
    uint64_t write_pos_ = 0;
    int64_t start_time_ = 0;
};

} // namespace zuv::beam::lav
