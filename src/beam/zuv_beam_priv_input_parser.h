// Input pacing of an output stream: the host puts video and audio sample
// buffers at its own pace; a timer on the master clock takes one frame of
// video and the audio of that frame's interval per frame duration, replaces
// missing frames by policy, runs the filters and hands the result to the
// encoders.
#pragma once

#include "beam/CFTypes.h"
#include "beam/CircularFifo.h"
#include "beam/Time.h"
#include "beam/Timer.h"
#include "platform/media/ZUVSampleBuffer.h"
#include "platform/base/ZUVString.h"
#include "beam/zuv_beam_priv_encoder.h"
#include "beam/zuv_beam_priv_lav_filter.h"
#include "beam/zuv_beam_priv_packet.h"

#include <atomic>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace zuv::beam {

// An input video frame that the parser has just taken out of its queue.
struct InputQueueAlteredNotification {
    ZUVMediaTime presentation_time_stamp = kZUVMediaTimeInvalid;
    ZUVMediaTime duration = kZUVMediaTimeInvalid;
};
using InputQueueNotificationFifo = frame_bender::WaitingCircularFifo<InputQueueAlteredNotification>;

using SampleBufferHolder = cpp_utils::CFSharedPtr<ZUVSampleBufferRef>;
using PixelBufferHolder = cpp_utils::CFSharedPtr<ZUVPixelBufferRef>;
using FormatDescriptionHolder = cpp_utils::CFSharedPtr<ZUVFormatDescriptionRef>;

class InputParser {
  public:
    enum MissingFramePolicy : int32_t {
        kRepeatLast = 0,
        kInsertWhite = 1,
        kInsertBlack = 2,
        kInsertRed = 3,
    };

    InputParser(uint64_t inputVideoQueueSize, uint64_t startupWatermark, uint64_t audioMinNumberOfFrames,
                uint64_t audioMaxNumberOfFrames, const audio_engine::Time &firstInputPresentationTimeStamp,
                const audio_engine::Time &frameDuration, ZUVClockRef masterClock,
                ZUVFormatDescriptionRef inputAudioFormat, ZUVFormatDescriptionRef inputVideoFormat,
                std::shared_ptr<Encoder> audioEncoder, std::shared_ptr<Encoder> videoEncoder,
                std::vector<std::unique_ptr<SampleFilter>> filters, MissingFramePolicy policy,
                std::shared_ptr<InputQueueNotificationFifo> notifications);
    virtual ~InputParser();
    InputParser(const InputParser &) = delete;
    InputParser &operator=(const InputParser &) = delete;

    // True when queued, false when the queue is full. Throw on refused buffers.
    bool put_video(ZUVSampleBufferRef sampleBuffer);
    bool put_audio(ZUVSampleBufferRef sampleBuffer);

    void stop(bool flush, bool wait_for_queues);

    bool is_running() const { return running_.load(); }
    bool is_valid() const { return valid_.load(); }
    void invalidate() { valid_.store(false); }

    uint64_t input_video_queue_had_num_elements() const { return video_queue_->element_count(); }
    uint64_t input_video_queue_size() const { return video_queue_->capacity(); }
    uint64_t input_audio_queue_had_num_elements() const { return audio_queue_->element_count(); }
    uint64_t input_audio_queue_size() const { return audio_queue_->capacity(); }
    uint64_t num_missed_video_frames() const { return missed_video_frames_.load(); }
    uint64_t num_missed_audio_samples() const { return missed_audio_samples_.load(); }
    // Timer ticks that have ended, parsing or not (for whoever waits on the pace).
    uint64_t num_ticks_done() const { return ticks_done_.load(); }

  private:
    struct TimeRange {
        audio_engine::Time start;
        audio_engine::Time duration;
        audio_engine::Time end() const { return start + duration; }
    };

    void parse();
    void parse_video();
    void parse_audio();
    SampleBufferHolder pop_video_from_input_buffer();
    SampleBufferHolder pop_audio_from_input_buffer();
    SampleBufferHolder handle_parsed_video_frame(ZUVSampleBufferRef sample);
    SampleBufferHolder run_filters_from(size_t index, ZUVSampleBufferRef sample);
    SampleBufferHolder make_replacement_sample() const;
    void drain_filters();
    TimeRange timerange_from_audio_sample_buffer(ZUVSampleBufferRef sample) const;
    static bool timerange_overlaps_timerange(const TimeRange &a, const TimeRange &b);
    int64_t samples_in(const audio_engine::Time &time) const;
    // Warns of the audio gap between the two times and counts its samples as missed.
    void count_missing_audio(const audio_engine::Time &from, const audio_engine::Time &to);

    std::unique_ptr<Timer> timer_;
    uint64_t audio_min_frames_;
    uint64_t audio_max_frames_;
    uint64_t startup_watermark_;
    audio_engine::Time first_input_pts_;
    SampleBufferHolder early_video_sample_;
    SampleBufferHolder early_audio_sample_;
    audio_engine::Time next_expected_video_pts_;
    audio_engine::Time next_expected_audio_pts_;
    std::atomic<bool> running_{false};
    FormatDescriptionHolder input_audio_format_;
    FormatDescriptionHolder input_video_format_;
    std::shared_ptr<Encoder> audio_encoder_;
    std::shared_ptr<Encoder> video_encoder_;
    std::atomic<uint64_t> missed_video_frames_{0};
    std::atomic<uint64_t> missed_audio_samples_{0};
    std::unique_ptr<frame_bender::CircularFifo<SampleBufferHolder>> audio_queue_;
    std::unique_ptr<frame_bender::CircularFifo<SampleBufferHolder>> video_queue_;
    MissingFramePolicy policy_;
    PixelBufferHolder replacement_image_;
    FormatDescriptionHolder replacement_format_;
    audio_engine::Time last_video_pts_put_;
    audio_engine::Time last_audio_sample_pts_put_;
    audio_engine::Time frame_duration_;
    std::vector<std::unique_ptr<SampleFilter>> filters_;
    std::atomic<bool> flushing_{false};
    uint64_t tick_counter_ = 0;
    std::atomic<bool> valid_{true};
    std::shared_ptr<InputQueueNotificationFifo> notifications_;
    ZUVClockRef master_clock_ = nullptr;
    double sample_rate_ = 0;
    std::atomic<uint64_t> ticks_done_{0};
};

std::ostream &operator<<(std::ostream &out, InputParser::MissingFramePolicy policy);

// A picture of one colour in the pixel format: an ARGB picture filled with
// the bytes a, r, g, b (row padding included), converted.
PixelBufferHolder create_frame_replacement_buffer(int32_t width, int32_t height, uint32_t pixelFormat,
                                                  uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
// Converts the picture into the destination's pixel format and size (libswscale).
void convert_frame(ZUVPixelBufferRef source, ZUVPixelBufferRef destination);

// A pixel-format or codec code as text for messages: its four bytes, most
// significant first, cut at the first zero byte.
std::string fourcc_message_text(uint32_t code);

} // namespace zuv::beam

namespace zuv::cpp_utils {
// The UTF-8 bytes of a string handle; throws when there are none to take.
std::string make_string_from_cfstring(ZUVStringRef string);
} // namespace zuv::cpp_utils
