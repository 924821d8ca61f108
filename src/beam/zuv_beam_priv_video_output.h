// The finished video of an input stream: decodes the container's chosen video
// stream, converts every frame through a filter into the caller's format and
// frame rate, and queues the sample buffers for the reader. A seek leaves a
// seek-token sample buffer ahead of the first frame of the new position; the
// end of the file leaves a null entry.
#pragma once

#include "beam/CFTypes.h"
#include "beam/CircularFifo.h"
#include "beam/Demuxer.h"
#include "beam/Time.h"
#include "beam/zuv_beam_priv_lav_decoder.h"
#include "beam/zuv_beam_priv_lav_filter.h"

#include <atomic>
#include <memory>
#include <thread>

namespace zuv::beam {

class VideoOutput {
  public:
    using SampleHolder = cpp_utils::CFSharedPtr<ZUVSampleBufferRef>;
    enum State : int32_t { kRunning = 0, kPassingOnEof = 1, kStopped = 2 };

    // The attachment key of seek tokens.
    static const char *const kCMSampleBufferAttachmentKey_ZUVBeamSeekToken;

    VideoOutput(std::shared_ptr<lav::Demuxer> demuxer, ZUVFormatDescriptionRef outputFormat,
                const audio_engine::Time &decodedMediaBufferDuration,
                const audio_engine::Time &outputFrameDuration);
    virtual ~VideoOutput();
    VideoOutput(const VideoOutput &) = delete;
    VideoOutput &operator=(const VideoOutput &) = delete;

    // The next entry, waiting; throws CanceledFifoError once cancelled.
    SampleHolder read_from_queue();
    // Gives one slot back for every entry read.
    void put_back_to_queue(SampleHolder &&slot);

    // The reader's queue was cancelled: every further read fails.
    bool is_cancelled() const { return outgoing_->is_cancelled(); }
    const audio_engine::Time &max_delay() const { return max_delay_; }
    uint64_t queue_capacity() const { return outgoing_->capacity(); }
    State state() const { return State(state_.load()); }

    // 'BGRA' for FFmpeg pixel formats with alpha, '2vuy' otherwise.
    static uint32_t get_preferred_cm_pix_format_for_lav(int32_t lavPixelFormat);

  private:
    std::unique_ptr<SampleFilter> make_filter() const;
    void run();
    audio_engine::Time time_of(const lav::Frame &frame) const;
    lav::Frame next_after(lav::Frame &&done);
    lav::Frame skip_to_seek_point(lav::Frame &&command);
    void queue(SampleHolder &&entry);

    audio_engine::Time max_delay_;
    audio_engine::Time source_frame_duration_;
    audio_engine::Time output_frame_duration_;
    std::atomic<int32_t> state_{kStopped};
    std::thread thread_;
    std::unique_ptr<lav::Decoder> decoder_;
    std::unique_ptr<SampleFilter> filter_;
    std::unique_ptr<frame_bender::WaitingCircularFifo<SampleHolder>> outgoing_;
    std::unique_ptr<frame_bender::WaitingCircularFifo<SampleHolder>> returned_;
    cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef> output_format_;
};

} // namespace zuv::beam
