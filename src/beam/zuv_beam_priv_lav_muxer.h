// The real-time muxer: once per output frame of the master clock it writes
// one video packet slot and the audio up to that video time into a libav
// output. Late packets are dropped, early ones held for their slot, missing
// ones counted; muxing starts once the video encoder has queued the startup
// watermark of packets.
#pragma once

#include "beam/AVCodecContextHolder.h"
#include "beam/Time.h"
#include "beam/Timer.h"
#include "beam/zuv_beam_priv_encoder.h"
#include "beam/zuv_beam_priv_packet.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

extern "C" {
struct AVFormatContext;
struct AVStream;
}

namespace zuv::beam::lav {

class Muxer {
  public:
    enum LatePackagesMuxingPolicy { kDropLatePackages = 0 };

    Muxer(const char *formatShortName, const char *url, const audio_engine::Time &outputFrameDuration,
          ZUVClockRef masterClock, std::shared_ptr<Encoder> audioEncoder, std::shared_ptr<Encoder> videoEncoder,
          uint64_t startupWatermark, std::function<void(int)> failureHandler);
    virtual ~Muxer();
    Muxer(const Muxer &) = delete;
    Muxer &operator=(const Muxer &) = delete;

    void stop(bool flush, bool wait_for_enqueued_packets);
    bool is_muxing() const { return muxing_.load(); }
    bool is_valid() const { return valid_.load(); }
    void invalidate() { valid_.store(false); }

    uint64_t num_bytes_muxed_video() const { return bytes_muxed_video_.load(); }
    uint64_t num_bytes_muxed_audio() const { return bytes_muxed_audio_.load(); }
    uint64_t num_missed_video_packets() const { return missed_video_packets_.load(); }
    uint64_t num_missed_audio_packets() const { return missed_audio_packets_.load(); }
    uint64_t num_written_video_packets() const { return written_video_packets_.load(); }
    uint64_t num_written_audio_packets() const { return written_audio_packets_.load(); }
    // Timer ticks that have ended (for whoever waits on the pace).
    uint64_t num_ticks_done() const { return ticks_done_.load(); }

  private:
    AVStream *create_lav_stream_with_encoder(Encoder &encoder, Encoder::CodecContextHolder &holder);
    void mux_frame();
    uint32_t write_packet(Encoder &encoder, utils::AVCodecContextHolder &holder, AVStream *stream,
                          audio_engine::Time &expected, MediaType type, const audio_engine::Time &expectedDuration,
                          Packet &held, std::atomic<uint64_t> &missed);
    void write_headers();
    // An empty access unit in a missing picture's slot (MPEG-TS).
    void write_empty_access_unit(AVStream *stream, const audio_engine::Time &decodeTime,
                                 const audio_engine::Time &duration);

    std::shared_ptr<Encoder> audio_encoder_;
    Encoder::CodecContextHolder audio_holder_;
    std::shared_ptr<Encoder> video_encoder_;
    Encoder::CodecContextHolder video_holder_;
    std::unique_ptr<Timer> timer_;
    std::shared_ptr<AVFormatContext> format_context_;
    AVStream *video_stream_ = nullptr;
    AVStream *audio_stream_ = nullptr;
    std::atomic<bool> muxing_{false};
    audio_engine::Time expected_video_time_;
    audio_engine::Time expected_audio_time_;
    Packet held_video_packet_{kMediaTypeVideo};
    Packet held_audio_packet_{kMediaTypeAudio};
    audio_engine::Time video_packet_duration_;
    audio_engine::Time audio_packet_duration_;
    bool headers_written_ = false;
    bool fills_missing_pictures_ = false; // an MPEG-TS output: its PCR rides on the video
    audio_engine::Time output_frame_duration_;
    uint64_t startup_watermark_;
    uint64_t tick_count_ = 0;
    std::atomic<uint64_t> bytes_muxed_video_{0};
    std::atomic<uint64_t> bytes_muxed_audio_{0};
    std::atomic<uint64_t> missed_audio_packets_{0};
    std::atomic<uint64_t> missed_video_packets_{0};
    std::atomic<uint64_t> written_video_packets_{0};
    std::atomic<uint64_t> written_audio_packets_{0};
    std::function<void(int)> failure_handler_;
    std::atomic<bool> valid_{true};
    std::string format_name_ = "n/a";
    std::string shown_url_;
    std::atomic<uint64_t> ticks_done_{0};
};

} // namespace zuv::beam::lav
