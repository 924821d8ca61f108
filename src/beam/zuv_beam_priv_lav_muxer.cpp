/*
 * Interleaves encoded video and audio packets into one FFmpeg output at the pace of a timer. Setup
 * gives each encoder a stream and a codec context, opens the output and starts the timer last. A
 * tick then handles one video slot and as many audio slots as it takes to catch up. The two
 * expected times carry the position from tick to tick: late packets are dropped, early ones held,
 * gaps counted as missed. Headers go out with the first real video packet, the trailer with a
 * flushing stop. A failed packet write invalidates the muxer and reaches the failure handler as a
 * code.
 */
#include "beam/zuv_beam_priv_lav_muxer.h"

#include "beam/BeamRuntimeError.h"
#include "beam/LavInit.h"
#include "beam/Logging.h"
#include "beam/zuv_beam_priv_wait.h"
#include "beam/zuv_beam_priv_output_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace zuv::beam::lav {

using audio_engine::Time;
using logging::log_and_throw_invalid_argument;
using logging::log_and_throw_runtime_error;

namespace {

int32_t verbosity() {
    return logging::Core::get().verbosity_level();
}

// AVRational holds plain ints, so a value outside the 32-bit range, such as 3000000000, throws
// here instead of being cut down by the cast.
AVRational to_avrational(const Time &time) {
    if (!time.is_valid()) throw std::invalid_argument("Can't convert invalid Time to avrational.");
    if (time.value() > INT32_MAX) {
        std::ostringstream text;
        text << "zae::Time value '" << time
             << "' has a value that is too big to be converted to avrational (overflow would happen).";
        log_and_throw_runtime_error(text.str(), "Time-to-avrational conversion: Numeric overflow.");
    }
    if (time.value() < INT32_MIN) {
        std::ostringstream text;
        text << "zae::Time value '" << time
             << "' has a value that is too small to be converted to avrational (overflow would happen).";
        log_and_throw_runtime_error(text.str(), "Time-to-avrational conversion: Numeric underflow.");
    }
    return AVRational{int(time.value()), time.denominator()};
}

// Gives the time in ticks of a stream's time base: 1/25 s in base 1/90000 is 3600/90000, so 3600.
// The last division drops any remainder; with a numerator of 1 it changes nothing.
int64_t in_time_base(const Time &time, AVRational base) {
    return time.rescale(base.den).value() / base.num;
}

// A write error that ends the connection: the stream reports it with its own code.
bool is_broken_connection(int result) {
    return result == AVERROR(EPIPE) || result == AVERROR(ECONNRESET);
}

// A failed write of the slot's packet is logged and thrown, with code 7 when the connection broke.
void check_written(int result, MediaType type, const Time &slot) {
    if (result >= 0) return;
    ZUVBEAM_LOG(logging::kError) << "Error during interleaved LAV-write-frame of packet with type '"
                                 << media_type_name(type) << "' @ " << slot << ".";
    utils::log_lav_error(result, logging::kError);
    // mux_frame() catches this type and passes its code to the failure handler. A failed open of
    // the output throws the same code 7.
    throw utils::BeamRuntimeError(is_broken_connection(result) ? 7 : 1, "Muxing: " + utils::lav_error_text(result));
}

} // namespace

// All checks of the configuration come before avio_open(), so a rejected setting throws while the
// output is still unopened.
Muxer::Muxer(const char *formatShortName, const char *url, const Time &outputFrameDuration, ZUVClockRef masterClock,
             std::shared_ptr<Encoder> audioEncoder, std::shared_ptr<Encoder> videoEncoder, uint64_t startupWatermark,
             std::function<void(int)> failureHandler)
    : expected_video_time_(kZUVMediaTimeInvalid), expected_audio_time_(kZUVMediaTimeInvalid),
      output_frame_duration_(outputFrameDuration), startup_watermark_(startupWatermark),
      failure_handler_(std::move(failureHandler)) {
    Init::initialize();
    if (!url || !audioEncoder || !videoEncoder) throw std::invalid_argument("Muxer arguments are nullptr.");
    // The log lines and the format dump show this form in place of the real URL.
    shown_url_ = utils::redact_url_password(url);
    // A null short name is accepted: FFmpeg then chooses the format by the URL, and only a failure
    // of both ends in the throw.
    const AVOutputFormat *format = av_guess_format(formatShortName, url, nullptr);
    if (!format)
        log_and_throw_invalid_argument(std::string("Could not find LAV format from short name '") +
                                           (formatShortName ? formatShortName : "<null>") + "'.",
                                       "Invalid format short name.");
    if (format->long_name)
        format_name_ = format->long_name;
    else if (format->name)
        format_name_ = format->name;
    else
        ZUVBEAM_LOG(logging::kWarning) << "Format description contains no-name";
    if (!outputFrameDuration.is_valid()) {
        std::ostringstream text;
        text << "Invalid output video frame duration was passed to muxer: '" << outputFrameDuration << "'.";
        log_and_throw_invalid_argument(text.str(), "Invalid output rate.");
    }
    AVFormatContext *context = avformat_alloc_context();
    if (!context) log_and_throw_runtime_error("Could not allocate LAV format context.", "Could not allocate LAV format context.");
    // FFmpeg contexts need their own free function, hence the custom deleter. It does not close
    // the I/O context, which the destructor does separately.
    format_context_ = std::shared_ptr<AVFormatContext>(context, [](AVFormatContext *c) { avformat_free_context(c); });
    context->oformat = format;
    // The format context frees its url together with itself, so it must get a copy from FFmpeg's
    // allocator and not the caller's pointer.
    context->url = av_strdup(url);
    if (!context->url) log_and_throw_runtime_error("Error writing output URL.", "Error writing output URL");

    video_packet_duration_ = videoEncoder->packet_duration();
    // The timer fires once per video packet duration and each tick handles one video slot, so the
    // two durations must match for the output to run at the wanted rate.
    if (video_packet_duration_ != outputFrameDuration) {
        std::ostringstream text;
        text << "Invalid output video frame duration or video packet duration: output rate is " << outputFrameDuration
             << ", video packet duration is " << video_packet_duration_ << ". Should be equal.";
        log_and_throw_invalid_argument(text.str(), "Conflicting output rate and video packet duration.");
    }
    video_stream_ = create_lav_stream_with_encoder(*videoEncoder, video_holder_);
    // The rate is the duration turned upside down: a frame of 1001/30000 s gives 30000/1001 frames
    // per second.
    video_stream_->r_frame_rate = to_avrational(Time(outputFrameDuration.denominator(), int32_t(outputFrameDuration.value())));
    // The pixels' aspect, as the video encoder signals it in its stream.
    const AVRational aspect = video_holder_->context()->sample_aspect_ratio;
    // An encoder that leaves the aspect unset reports a zero numerator; square pixels are assumed
    // then.
    video_stream_->sample_aspect_ratio = aspect.num > 0 && aspect.den > 0 ? aspect : AVRational{1, 1};
    audio_stream_ = create_lav_stream_with_encoder(*audioEncoder, audio_holder_);
    audio_packet_duration_ = audioEncoder->packet_duration();
    if (!audio_packet_duration_.is_valid())
        log_and_throw_invalid_argument("Invalid audio packet duration given by audio encoder.", "Invalid audio packet duration.");
    AVCodecContext *audioContext = audio_holder_->context();
    // Audio slots advance by a fixed duration, which a codec with variable frames (frame size 0)
    // cannot provide.
    if (audioContext->frame_size == 0)
        log_and_throw_runtime_error("LAV Audio encoder did not specify a constant frame size. Variable frame sizes are not supported.",
                                    "Invalid audio encoder LAV configuration");
    // mux_frame() starts only once the video queue holds this many packets. A watermark above the
    // queue's capacity would never be reached, and muxing would never begin.
    if (startup_watermark_ > videoEncoder->packet_queue_size())
        log_and_throw_invalid_argument("Specified startup watermark (" + std::to_string(startup_watermark_) +
                                           ") can't be larger than the video encoder's queue size (" +
                                           std::to_string(videoEncoder->packet_queue_size()) + ").",
                                       "Invalid startup watermark.");
    // One audio packet must last exactly one codec frame: 1024 samples at 48000 Hz have to match a
    // packet duration of 1024/48000 s.
    const Time frameSizeTime(audioContext->frame_size, audioContext->sample_rate);
    if (audio_packet_duration_ != frameSizeTime) {
        std::ostringstream text;
        text << "Audio packet duration and frame-size given in LAV audio encoder"
             << "are conflicting: audio packet duration = " << audio_packet_duration_
             << ", LAV frame size = " << frameSizeTime << ".";
        log_and_throw_runtime_error(text.str(), "Conflicting audio packet duration vs. LAV audio encoder's frame size.");
    }
    // A slot without video (an encoder that stalls) must not hold back the
    // audio written meanwhile: the ticks write in time order already, and the
    // interleaving waits one frame at most.
    context->max_interleave_delta = video_packet_duration_.rescale(AV_TIME_BASE).value();
    timer_ = std::make_unique<Timer>(masterClock, video_packet_duration_, [this] { mux_frame(); }, "LavMuxer");
    audio_encoder_ = std::move(audioEncoder);
    video_encoder_ = std::move(videoEncoder);
    // Only the MPEG transport stream gets delimiter units in empty video slots; with other formats
    // a missing picture is just counted.
    fills_missing_pictures_ = std::strcmp(format->name, "mpegts") == 0;
    // Formats with this flag do their own I/O and must not be given an I/O context. The destructor
    // tests the same flag before closing.
    if (!(format->flags & AVFMT_NOFILE)) {
        const int result = avio_open(&context->pb, url, AVIO_FLAG_WRITE);
        if (result < 0) {
            utils::log_lav_error(result, logging::kError);
            ZUVBEAM_LOG(logging::kError) << "Could not open libAV I/O context with '" << shown_url_ << "'.";
            throw utils::BeamRuntimeError(7, "Could not open libAV I/O context.");
        }
    }
    ZUVBEAM_LOG(logging::kInfo) << "Initialized LAV muxer with format '" << format_name_ << "', video encoder '"
                                << video_encoder_->name() << "', audio encoder '" << audio_encoder_->name()
                                << "' for output URL '" << shown_url_ << "'.";
    av_dump_format(context, 0, shown_url_.c_str(), 1);
    // Must stay last: a tick uses the encoders, the streams and the I/O context set up above.
    timer_->start();
}

Muxer::~Muxer() {
    // No tick may run once the output closes.
    timer_.reset();
    // pb is null when the output was never opened, and formats flagged as NOFILE manage their own
    // I/O, so neither case has anything to close here.
    if (format_context_ && format_context_->pb && !(format_context_->oformat->flags & AVFMT_NOFILE)) {
        const int result = avio_closep(&format_context_->pb);
        if (result < 0)
            ZUVBEAM_LOG(logging::kInfo) << "Could not cleanly close AV I/O context, LAV: "
                                        << utils::lav_error_text(result) << "'.";
    }
    // The codec context holders were made with the format context, so they are let go before the
    // muxer's own reference to it.
    audio_holder_.reset();
    audio_encoder_.reset();
    video_holder_.reset();
    video_encoder_.reset();
    format_context_.reset();
}

// Adds a stream to the format context and has the encoder initialize a new codec context for it.
// The holder passed in receives that context, which the constructor and write_headers() read
// later.
AVStream *Muxer::create_lav_stream_with_encoder(Encoder &encoder, Encoder::CodecContextHolder &holder) {
    AVStream *stream = avformat_new_stream(format_context_.get(), encoder.av_codec());
    if (!stream) log_and_throw_runtime_error("Could not create stream with encoder '" + encoder.name() + "'.",
                                             "Could not create video stream.");
    AVCodecContext *context = avcodec_alloc_context3(encoder.av_codec());
    if (!context) throw std::runtime_error("Could not create video stream.");
    // Has to be set before the encoder is initialized: formats with a global header want the
    // codec's parameter data in the stream header, and the codec decides at opening where to put
    // it.
    if (format_context_->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    holder = std::make_shared<utils::AVCodecContextHolder>(context, format_context_);
    encoder.initialize_encoder(holder);
    stream->time_base = context->time_base;
    return stream;
}

// A slot without a picture (an encoder that stalls) still carries the video
// stream on: an access unit of a delimiter alone, which decoders pass over,
// in place of the picture. The transport stream's PCR, which rides on the
// video, keeps coming with it.
void Muxer::write_empty_access_unit(AVStream *stream, const Time &decodeTime, const Time &duration) {
    // A 4-byte length, then the access unit delimiter: NAL unit type 9, any picture type.
    static const uint8_t kDelimiter[] = {0, 0, 0, 2, 0x09, 0xF0};
    AVPacket *packet = av_packet_alloc();
    // When memory runs out the slot simply stays empty; av_packet_free() accepts the null packet
    // of the first case.
    if (!packet || av_new_packet(packet, sizeof kDelimiter) < 0) {
        av_packet_free(&packet);
        return;
    }
    std::memcpy(packet->data, kDelimiter, sizeof kDelimiter);
    packet->stream_index = stream->index;
    // The unit decodes at the slot and is presented one duration later: for the slot at 0 with
    // 1/25 s frames and base 1/90000, DTS is 0 and PTS 3600.
    packet->dts = in_time_base(decodeTime, stream->time_base);
    packet->pts = in_time_base(decodeTime + duration, stream->time_base); // as the picture's would be
    packet->duration = in_time_base(duration, stream->time_base);
    const int result = av_interleaved_write_frame(format_context_.get(), packet);
    // The write takes over the packet's data but not the packet structure, which is freed here,
    // ahead of check_written(), because that may throw.
    av_packet_free(&packet);
    check_written(result, kMediaTypeVideo, decodeTime);
}

void Muxer::write_headers() {
    ZUVBEAM_LOG(logging::kInfo) << "Will write LAV headers.";
    {
        // Both codec contexts are locked together, so their parameters are copied as one
        // consistent pair; scoped_lock takes the two mutexes without risk of deadlock.
        std::scoped_lock lock(video_holder_->mutex(), audio_holder_->mutex());
        avcodec_parameters_from_context(video_stream_->codecpar, video_holder_->context());
        avcodec_parameters_from_context(audio_stream_->codecpar, audio_holder_->context());
        // These are the time bases asked for. Writing the header may replace them with the
        // format's own, which is why timestamps are converted with the stream's time base at each
        // write.
        video_stream_->time_base = video_holder_->context()->time_base;
        audio_stream_->time_base = audio_holder_->context()->time_base;
        avformat_write_header(format_context_.get(), nullptr);
    }
    ZUVBEAM_LOG(logging::kInfo) << "Did write LAV headers.";
    // From here on empty video slots may be filled, and stop() flushes and writes a trailer.
    headers_written_ = true;
}

// Handles the one slot at the expected time and returns the bytes written, or 0 when the slot had
// no packet. Each normal return leaves the expected time later than the slot it handled, and the
// audio loop in mux_frame() relies on that to end.
uint32_t Muxer::write_packet(Encoder &encoder, utils::AVCodecContextHolder &, AVStream *stream, Time &expected,
                             MediaType type, const Time &expectedDuration, Packet &held,
                             std::atomic<uint64_t> &missed) {
    Packet packet(type);
    bool havePacket = false;
    // A packet held back by an earlier call is older than those still queued, so it goes first.
    if (held.is_valid()) {
        if (verbosity() >= 3) ZUVBEAM_LOG(logging::kInfo) << "Picking up cached packet {" << held << "}";
        packet = std::move(held);
        held = Packet(type);
        havePacket = true;
    } else {
        havePacket = encoder.pop_packet(packet);
    }
    if (!expected.is_valid()) {
        if (havePacket) {
            // The first packet sets the start of the timeline, so it is neither late nor early by
            // definition.
            expected = packet.dts();
        } else {
            if (verbosity() >= 2)
                ZUVBEAM_LOG(logging::kInfo) << "No packet available at beginning for media of type '"
                                            << media_type_name(type) << ", setting expected PTS to zero.";
            // With nothing queued the timeline starts at zero, and this slot is then counted as
            // missed below.
            expected = Time::kZero();
        }
    }
    uint64_t dropped = 0;
    // Packets whose slot has passed are discarded until one fits or the queue runs dry. Expecting
    // 10/25, those at 8/25 and 9/25 go and the one at 10/25 stays.
    while (havePacket && packet.dts() < expected) {
        ++dropped;
        havePacket = encoder.pop_packet(packet);
    }
    if (dropped > 0 && verbosity() >= 2)
        ZUVBEAM_LOG(logging::kInfo) << "Dropped '" << media_type_name(type) << "': " << dropped
                                    << " late packages @ " << expected << ".";
    if (havePacket && packet.dts() > expected) {
        if (verbosity() >= 2)
            ZUVBEAM_LOG(logging::kInfo) << "Packet {" << packet << "} is too early, expecting '" << expected
                                        << "', caching it.";
        const Time dts = packet.dts();
        held = std::move(packet);
        havePacket = false;
        // Audio jumps over the whole gap at once, while early video stays held and its slots pass
        // one per tick. With packets of 1024/48000 s, a gap of 3072/48000 s adds 3072 / 1024 = 3
        // missed packets. The next call then finds the held packet exactly on time.
        if (type == kMediaTypeAudio) {
            const Time gap = dts - expected;
            missed.fetch_add(uint64_t(gap.rescale(expectedDuration.denominator()).value() / expectedDuration.value()));
            expected = dts;
            return 0;
        }
    }
    if (!havePacket) {
        if (verbosity() >= 2)
            ZUVBEAM_LOG(logging::kInfo) << "Missing packet of type '" << media_type_name(type) << "' at DTS " << expected
                                        << ".";
        // Before the headers nothing may be written, so early gaps are only counted. A filled slot
        // also counts as missed and returns 0, so it does not show up among the written packets.
        if (type == kMediaTypeVideo && headers_written_ && fills_missing_pictures_)
            write_empty_access_unit(stream, expected, expectedDuration);
        expected += expectedDuration;
        missed.fetch_add(1);
        return 0;
    }
    if (logging::tracing())
        ZUVBEAM_LOG(logging::kInfo) << "TS == Mux " << media_type_name(type) << " PTS = " << packet.pts()
                                    << ", DTS = " << packet.dts();
    // The expected time moves by this duration, so a packet of another length would shift all
    // later slots.
    if (packet.duration() != expectedDuration) {
        std::ostringstream text;
        text << "Unexpected duration for packet '" << packet << "'.";
        log_and_throw_runtime_error(text.str(), "Unexpected packet duration.");
    }
    // Only a real video packet triggers the headers; an audio packet that gets here first is an
    // error.
    if (!headers_written_) {
        if (type != kMediaTypeVideo)
            log_and_throw_runtime_error("Unexpected media type for first packet where headers were not written yet.",
                                        "Unexpected first packet type.");
        write_headers();
    }
    // The clone shares the payload but has its own timestamps and stream index, so the encoder's
    // packet keeps its values while the copy is converted to the stream's time base.
    AVPacket *copy = av_packet_clone(packet.av_packet());
    copy->stream_index = stream->index;
    copy->pts = in_time_base(packet.pts(), stream->time_base);
    copy->dts = in_time_base(packet.dts(), stream->time_base);
    copy->duration = in_time_base(packet.duration(), stream->time_base);
    // Read before the write, which takes over the packet's contents and leaves it blank.
    const uint32_t size = uint32_t(copy->size);
    const int result = av_interleaved_write_frame(format_context_.get(), copy);
    av_packet_free(&copy);
    check_written(result, type, expected);
    expected += packet.duration();
    return size;
}

// The timer's callback. Once the muxer is invalid it does nothing, and until the video queue
// reaches the startup watermark it writes nothing.
void Muxer::mux_frame() {
    // Counts the tick in its destructor, so early returns and exceptions are counted as well.
    struct Done {
        std::atomic<uint64_t> &ticks;
        ~Done() { ticks.fetch_add(1); }
    } done{ticks_done_};
    if (!valid_) return;
    if (!muxing_) {
        if (video_encoder_->packet_queue_had_num_elements() < startup_watermark_) return;
        ZUVBEAM_LOG(logging::kInfo) << "Video packets reached watermark (" << startup_watermark_
                                    << " video packets), starting real-time muxing.";
        muxing_ = true;
    }
    try {
        // Number of ticks in five seconds, for the queue report: 5 * 25 / 1 = 125 at 1/25 s per
        // frame, 150000 / 1001 = 149 at 1001/30000. It becomes 0 for frames longer than five
        // seconds, and the test for that avoids a modulo by zero.
        const uint64_t period = uint64_t(5) * uint64_t(output_frame_duration_.denominator()) /
                                uint64_t(output_frame_duration_.value());
        if (period > 0 && tick_count_ % period == 0 && verbosity() >= 1)
            ZUVBEAM_LOG(logging::kInfo) << "PIPE == Muxer input: video encoder '" << video_encoder_->name() << "' = ["
                                        << video_encoder_->packet_queue_had_num_elements() << " / "
                                        << video_encoder_->packet_queue_size() << "], " << "audio encoder '"
                                        << audio_encoder_->name() << "' = ["
                                        << audio_encoder_->packet_queue_had_num_elements() << " / "
                                        << audio_encoder_->packet_queue_size() << "].";
        // Video goes first, as its packet triggers the headers and its new expected time sets how
        // far the audio has to run.
        const uint32_t videoBytes = write_packet(*video_encoder_, *video_holder_, video_stream_, expected_video_time_,
                                                 kMediaTypeVideo, video_packet_duration_, held_video_packet_,
                                                 missed_video_packets_);
        bytes_muxed_video_.fetch_add(videoBytes);
        if (videoBytes) written_video_packets_.fetch_add(1);
        if (!expected_video_time_.is_valid())
            throw std::runtime_error("Unexpectedly did not have a video frame vailable when muxing started.");
        // Audio runs until it is level with the video or just past it. With both starting at 0,
        // video slots of 40 ms and audio slots of 21.3 ms, the first tick handles audio at 0 and
        // 21.3 and stops at 42.7.
        while (!expected_audio_time_.is_valid() || expected_audio_time_ < expected_video_time_) {
            const uint32_t audioBytes = write_packet(*audio_encoder_, *audio_holder_, audio_stream_,
                                                     expected_audio_time_, kMediaTypeAudio, audio_packet_duration_,
                                                     held_audio_packet_, missed_audio_packets_);
            bytes_muxed_audio_.fetch_add(audioBytes);
            if (audioBytes) written_audio_packets_.fetch_add(1);
        }
        ++tick_count_;
    } catch (const utils::BeamRuntimeError &error) {
        ZUVBEAM_LOG(logging::kError) << "Encountered error will invalidate muxer and call failure handlers.";
        // Cleared before the handler is called, so later ticks return at once and the failure is
        // reported a single time.
        valid_ = false;
        if (failure_handler_) failure_handler_(error.code());
    }
}

void Muxer::stop(bool flush, bool wait_for_enqueued_packets) {
    if (!muxing_) {
        ZUVBEAM_LOG(logging::kInfo) << "Did not stop muxer, already stopped.";
        return;
    }
    // Without a flush, queued packets stay where they are and no trailer is written.
    if (!flush) {
        timer_->stop();
        muxing_ = false;
        ZUVBEAM_LOG(logging::kInfo) << "Stopped muxer.";
        return;
    }
    ZUVBEAM_LOG(logging::kInfo) << "Stopping and flushing muxer...";
    if (wait_for_enqueued_packets) {
        // Three times the playing time of a full video queue: 50 packets of 1/25 s give a limit of
        // 6 s.
        const Time limit = video_packet_duration_ * int32_t(video_encoder_->packet_queue_size()) * 3;
        // The timer is still running here, since its ticks are what empties the queues. The wait
        // ends once either queue is empty, or at the limit, after which stopping goes on
        // regardless.
        if (!utils::wait_while_busy(limit, [&] {
                return video_encoder_->packet_queue_had_num_elements() > 0 &&
                       audio_encoder_->packet_queue_had_num_elements() > 0;
            }))
            ZUVBEAM_LOG(logging::kError) << "Timeout occurred for flushing input buffer. Just continuing to stop.";
        else
            ZUVBEAM_LOG(logging::kInfo) << "... done flushing already enqueued packets.";
    }
    // Ticks write to the same format context, and no packet may follow the trailer, so the timer
    // stops before the flush.
    timer_->stop();
    // FFmpeg allows a trailer only after a header; if no video packet was ever written, there is
    // nothing to finish.
    if (headers_written_) {
        // A null packet makes FFmpeg write out what it still holds for interleaving. An error here
        // is logged, and the trailer is attempted all the same.
        int result = av_interleaved_write_frame(format_context_.get(), nullptr);
        if (result < 0)
            ZUVBEAM_LOG(logging::kError) << "Error during flushing the interleave queues of the muxer, LIB-av: "
                                         << utils::lav_error_text(result) << ".";
        ZUVBEAM_LOG(logging::kInfo) << "... done flushing the muxer interleaving queue.";
        result = av_write_trailer(format_context_.get());
        if (result < 0)
            ZUVBEAM_LOG(logging::kError) << "Could not write trailer: '" << utils::lav_error_text(result) << "'.";
        else
            ZUVBEAM_LOG(logging::kInfo) << "Wrote trailer.";
    }
    // A second stop() now returns at its first check and cannot write another trailer.
    muxing_ = false;
}

} // namespace zuv::beam::lav
