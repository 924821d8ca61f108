// One audio stream of an input stream in the caller's linear PCM format:
// decoded, trimmed to the current start time and converted by a libavfilter
// graph, and kept in a ring buffer indexed by absolute sample time, from
// which the reader takes audio at its own read position without waiting.
#pragma once

#include "beam/CFTypes.h"
#include "beam/Demuxer.h"
#include "beam/Time.h"
#include "platform/media/ZUVAudioRingBuffer.h"
#include "beam/zuv_beam_priv_lav_decoder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

extern "C" {
struct AVFilterContext;
struct AVFilterGraph;
struct AVFilterInOut;
struct AVFrame;
}

namespace zuv::beam {

class AudioOutput {
  public:
    enum TimeStampMode : int32_t { kTimeStampModeStreamTime = 0, kTimeStampModeSampleCount = 1 };
    enum State : int32_t { kRunning = 0, kFlushing = 1, kStopped = 2 };

    AudioOutput(std::shared_ptr<lav::Demuxer> demuxer, ZUVFormatDescriptionRef outputFormat,
                const audio_engine::Time &ringDuration, int32_t streamIndex, TimeStampMode mode);
    virtual ~AudioOutput();
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    // Copies frameCount frames at the read position and moves it on; never waits.
    uint32_t read(ZUVAudioBufferList *list, uint32_t frameCount);
    void advance_ring_buffer_sample_time(int64_t count);
    // True once count seeks have been processed; waits up to 60 seconds for it.
    bool wait_for_seek_count(uint64_t count);

    void create_audio_filter();
    void reset_output_ringbuffer();

    uint64_t seek_count() const { return seek_count_.load(); }
    int64_t read_position() const { return read_position_.load(); }
    int32_t sample_rate() const { return sample_rate_; }
    int32_t stream_index() const { return stream_index_; }
    uint32_t ring_buffer_capacity() const { return ring_buffer_.capacity_frames(); }
    State state() const { return State(state_.load()); }

  private:
    struct GraphDeleter {
        void operator()(AVFilterGraph *graph) const;
    };
    struct InOutDeleter {
        void operator()(AVFilterInOut *list) const;
    };

    const ZUVAudioStreamDescription &output_description() const;
    bool non_interleaved() const;
    void run();
    void handle(lav::Frame &frame);
    void drain_sink();
    void copy_filter_buffer_ref_to_output_ring_buffer(const AVFrame *block);

    cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef> output_format_;
    uint32_t channels_ = 0;
    int32_t sample_rate_ = 0;
    int32_t stream_index_;
    std::atomic<int32_t> state_{kStopped};
    std::thread thread_;
    std::unique_ptr<lav::Decoder> decoder_;
    audio_engine::Time start_time_;
    std::unique_ptr<AVFilterGraph, GraphDeleter> graph_;
    std::unique_ptr<AVFilterInOut, InOutDeleter> open_outputs_;
    AVFilterContext *source_ = nullptr;
    std::unique_ptr<AVFilterInOut, InOutDeleter> open_inputs_;
    AVFilterContext *sink_ = nullptr;
    media::AudioRingBuffer ring_buffer_;
    std::atomic<int64_t> read_position_{0};
    std::atomic<uint64_t> seek_count_{0};
    std::mutex mutex_;
    std::condition_variable condition_;
    audio_engine::Time ring_duration_;
    int64_t next_sample_time_;
    TimeStampMode time_stamp_mode_;
};

} // namespace zuv::beam
