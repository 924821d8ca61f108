// The container reader: opens a URL, describes its media, and once started
// reads packets on a thread of its own into one credit pair of queues per
// prepared stream. Seeks and the end of the file travel down the queues.
#pragma once

#include "beam/CircularFifo.h"
#include "beam/Time.h"
#include "platform/media/ZUVFormatDescription.h"
#include "platform/base/ZUVValue.h"
#include "beam/zuv_beam_priv_packet.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
struct AVFormatContext;
struct AVStream;
}

namespace zuv::beam {

struct TimeRange {
    audio_engine::Time start;
    audio_engine::Time duration;
};

namespace utils {
// 0 for video, 1 for audio; throws for any other stream.
MediaType media_type_from_stream(const AVStream *stream);
} // namespace utils

namespace lav {

class Demuxer {
  public:
    enum State : int32_t { kIdle = 0, kRunning = 1, kAtEnd = 2, kStopRequested = 3, kStopped = 4 };

    struct StreamReader {
        StreamReader(uint64_t capacity, MediaType type, const audio_engine::Time &timeBase);
        frame_bender::WaitingCircularFifo<Packet> output;
        frame_bender::WaitingCircularFifo<Packet> free;
        int64_t time_demuxed = 0;
        audio_engine::Time time_base;
        MediaType type;
    };

    Demuxer(const char *url, bool preferPreciseDurationAndTiming);
    virtual ~Demuxer();
    Demuxer(const Demuxer &) = delete;
    Demuxer &operator=(const Demuxer &) = delete;

    const Value &get_description() const { return description_; }
    int32_t native_video_pixel_format() const { return native_pixel_format_; }
    int32_t best_video_stream_index() const { return video_stream_index_; }
    AVStream *get_stream(uint32_t index) const;
    int32_t get_stream_idx_for_nth_audio_stream(uint32_t n) const;
    const std::vector<int32_t> &audio_stream_indices() const { return audio_stream_indices_; }
    const audio_engine::Time &video_frame_duration() const { return video_frame_duration_; }
    const audio_engine::Time &video_time_base() const { return video_time_base_; }
    const TimeRange &video_time_range() const { return video_time_range_; }
    bool is_seekable() const { return seekable_; }

    // A new audio format description (one reference owned by the caller).
    static ZUVFormatDescriptionRef create_audio_format_description_from_stream(const AVStream *stream);
    static ZUVAudioStreamDescription audio_stream_description_from_stream(const AVStream *stream);

    void prepare_reading(uint32_t streamIndex);
    void set_demuxed_video_buffer_duration(const audio_engine::Time &duration);
    audio_engine::Time get_demuxed_video_buffer_duration() const { return demuxed_video_buffer_duration_; }
    void start();
    void seek(const audio_engine::Time &prerollTime, const audio_engine::Time &targetTime);
    bool read_packet_from_stream(uint32_t streamIndex, bool wait, Packet &packet);
    bool put_packet_back_to_stream(uint32_t streamIndex, Packet &&packet);
    // Places of the stream's queue pair that are free for the demuxer to fill.
    uint64_t free_packet_count(uint32_t streamIndex) { return reader_for(streamIndex).free.element_count(); }
    uint64_t packet_queue_capacity(uint32_t streamIndex) { return reader_for(streamIndex).free.capacity(); }
    void request_user_stop();
    void cancel_all_reading();
    State state() const { return state_.load(); }

  private:
    void open(const char *url);
    void probe();
    void describe_audio_streams();
    audio_engine::Time determine_duration();
    void scan_for_duration();
    StreamReader &reader_for(uint32_t streamIndex);

    void run();
    bool take_seek_request(std::pair<int64_t, audio_engine::Time> &request);
    void wait_for_work(std::pair<int64_t, audio_engine::Time> &request, bool &haveRequest);
    void perform_seek(std::pair<int64_t, audio_engine::Time> request);
    void send_command_to_all(MediaType command, const audio_engine::Time &seekTime);
    void read_one_packet();

    int64_t first_video_timestamp_ = 0;
    int64_t duration_in_ticks_ = 0;
    audio_engine::Time video_time_base_;
    TimeRange video_time_range_;
    std::thread thread_;
    std::map<uint32_t, std::unique_ptr<StreamReader>> stream_readers_;
    AVFormatContext *format_context_ = nullptr;
    Value description_ = Value(Value::Dictionary{});
    int32_t native_pixel_format_ = -1;
    int32_t video_stream_index_ = -1;
    std::atomic<State> state_{kIdle};
    std::vector<int32_t> audio_stream_indices_;
    audio_engine::Time video_frame_duration_;
    std::mutex mutex_; // held by the thread for a whole iteration
    // The idle wait: seek and stop requests are made and signalled under this
    // lock, never under the thread's mutex, which the thread holds while it
    // waits for free packets.
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    frame_bender::CircularFifo<std::pair<int64_t, audio_engine::Time>> seek_queue_{6};
    int64_t last_video_timestamp_;
    bool seekable_ = false;
    audio_engine::Time demuxed_video_buffer_duration_ = audio_engine::Time(1, 1);
    bool prefer_precise_duration_;
};

} // namespace lav
} // namespace zuv::beam
