// Decodes one stream of an opened media file on a thread of its own: takes
// the demuxer's packets of the stream and hands decoded frames, in decoding
// order, to one consumer through a credit pair of frame queues. The end of
// the file and seeks pass through in-band as command packets and frames.
#pragma once

#include "beam/CircularFifo.h"
#include "beam/Demuxer.h"
#include "beam/MediaType.h"
#include "beam/Time.h"
#include "beam/zuv_beam_priv_lav_frame.h"
#include "beam/zuv_beam_priv_packet.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVStream;
}

namespace zuv::beam::lav {

class Decoder {
  public:
    enum State : int32_t { kDecoding = 0, kFlushing = 1, kStopped = 2 };
    static constexpr uint64_t kFrameQueueCapacity = 6;
    // The error that ends decoding: one more than the errors tolerated.
    static constexpr uint64_t kMaxDecodeErrors = 41;

    Decoder(std::shared_ptr<Demuxer> demuxer, uint32_t streamIndex);
    virtual ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // The next decoded or command frame, waiting; throws CanceledFifoError once cancelled.
    Frame read_from_decoder_queue();
    // Every frame read goes back exactly once.
    void put_back_to_decoder_queue(Frame &&frame);

    const audio_engine::Time &max_delay() const { return max_delay_; }
    void cancel_queues();
    // Sets the frame's presentation stamp to FFmpeg's best-effort stamp and returns it.
    static int64_t guess_pts(Frame &frame);

    AVStream *stream() const { return stream_; }
    const AVCodecContext *codec_context() const { return codec_context_; }
    const audio_engine::Time &time_base() const { return time_base_; }
    MediaType media_type() const { return media_type_; }
    State state() const { return State(state_.load()); }
    uint64_t error_count() const { return error_count_.load(); }

  private:
    void open_codec();
    void compute_max_delay();
    void run();
    Packet feed_and_pop_deferred_packet_queue();
    void give_place_back();
    void pass_on(Frame &&frame);
    Frame take_credit();
    void handle_seek(const Packet &packet);
    void decode(const Packet &packet);
    void drain();
    bool receive_frames(int packetCalls);
    void count_error(int result);

    AVStream *stream_ = nullptr;
    AVCodecContext *codec_context_ = nullptr;
    AVFrame *work_frame_ = nullptr; // the thread's
    audio_engine::Time time_base_;
    audio_engine::Time max_delay_ = audio_engine::Time::kZero();
    std::shared_ptr<Demuxer> demuxer_;
    uint32_t stream_index_;
    MediaType media_type_ = kMediaTypeUnset;
    std::thread thread_;
    std::atomic<int32_t> state_{kStopped};
    frame_bender::WaitingCircularFifo<Frame> frame_queue_{kFrameQueueCapacity};
    frame_bender::WaitingCircularFifo<Frame> return_queue_{kFrameQueueCapacity};
    std::deque<Packet> deferred_packets_;
    bool reference_counted_ = true;
    std::atomic<uint64_t> error_count_{0};
    std::string codec_name_ = "<unknown>";
};

} // namespace zuv::beam::lav
