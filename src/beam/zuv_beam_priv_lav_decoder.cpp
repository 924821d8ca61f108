/*
 * Turns the packets of one demuxed stream into frames on a private thread. The constructor opens
 * the codec, works out its delay, fills the return queue with empty frames and only then starts
 * the thread. These frames serve as credits: the thread takes one from the return queue, fills it
 * and passes it on through the frame queue, and the consumer hands it back. Seek and end-of-file
 * commands travel the same path, so they keep their place among the decoded frames. The thread
 * loops until an exception ends it, be it a cancelled queue or too many decode errors.
 */
#include "beam/zuv_beam_priv_lav_decoder.h"

#include "beam/LavInit.h"
#include "beam/Logging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <pthread.h>

#include <cassert>
#include <sstream>
#include <stdexcept>

namespace zuv::beam::lav {

using audio_engine::Time;

namespace {
std::string this_thread_text() {
    std::ostringstream id;
    id << reinterpret_cast<const void *>(pthread_self());
    return id.str();
}
} // namespace

Decoder::Decoder(std::shared_ptr<Demuxer> demuxer, uint32_t streamIndex)
    : demuxer_(std::move(demuxer)), stream_index_(streamIndex) {
    // The demuxer is used throughout, from the stream lookup here to the destructor, so a null one
    // is refused before anything else.
    if (!demuxer_) throw std::invalid_argument("Demuxer argument is nullptr.");
    stream_ = demuxer_->get_stream(streamIndex);
    time_base_ = Time(stream_->time_base.num, stream_->time_base.den);
    const int type = stream_->codecpar ? stream_->codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
    if (type == AVMEDIA_TYPE_VIDEO)
        media_type_ = kMediaTypeVideo;
    else if (type == AVMEDIA_TYPE_AUDIO)
        media_type_ = kMediaTypeAudio;
    else {
        ZUVBEAM_LOG(logging::kError) << "Stream has unsupported media type '" << type << "'.";
        throw std::invalid_argument("Unsupported media type.");
    }
    // The name serves the log texts; a codec id without a descriptor leaves the default name in
    // place.
    if (const AVCodecDescriptor *descriptor = avcodec_descriptor_get(stream_->codecpar->codec_id))
        codec_name_ = descriptor->name;
    try {
        open_codec();
        compute_max_delay();
        ZUVBEAM_LOG(logging::kInfo) << "Decoder '" << codec_name_ << "' reports delay of " << max_delay_
                                    << ".";
        demuxer_->prepare_reading(streamIndex);
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the codec context has to be
        // freed here.
        avcodec_free_context(&codec_context_);
        throw;
    }
    // Six empty frames are put into circulation, matching the capacity of both queues; no others
    // are added later, which is what pass_on relies on.
    for (uint64_t i = 0; i < kFrameQueueCapacity; ++i)
        return_queue_.push_element(Frame(media_type_));
    // This must come before the thread starts: the state begins as kStopped, and run skips its
    // loop when it still finds that value.
    state_ = kDecoding;
    ZUVBEAM_LOG(logging::kInfo) << "Will start thread to decode (" << media_type_name(media_type_) << ")";
    thread_ = std::thread([this] { run(); });
}

// Streams carry only their parameters; the decoder opens a codec context of its own from them.
void Decoder::open_codec() {
    const AVCodec *codec = avcodec_find_decoder(stream_->codecpar->codec_id);
    if (!codec) {
        ZUVBEAM_LOG(logging::kError) << "Could not find any decoder for codec '" << codec_name_
                                     << "' for stream with index " << stream_index_ << ".";
        throw std::runtime_error("Could not find decoder.");
    }
    // The context is stored in the member at once, so the failures below can simply throw and
    // leave the freeing to the constructor's handler.
    codec_context_ = avcodec_alloc_context3(codec);
    if (!codec_context_) throw std::bad_alloc();
    int result = avcodec_parameters_to_context(codec_context_, stream_->codecpar);
    if (result >= 0) {
        // The codec needs the packets' time base before it is opened in order to interpret their
        // stamps.
        codec_context_->pkt_timebase = stream_->time_base;
        result = avcodec_open2(codec_context_, codec, nullptr);
    }
    // One check serves both calls, because the open is skipped when copying the parameters has
    // failed.
    if (result < 0) {
        ZUVBEAM_LOG(logging::kError) << "Error opening decoder for codec '" << codec_name_
                                     << "': " << utils::lav_error_text(result) << "'.";
        throw std::runtime_error("Error opening decoder.");
    }
    if (!(codec->capabilities & AV_CODEC_CAP_DR1)) {
        ZUVBEAM_LOG(logging::kError) << "Codec does not support DR1.";
        throw std::runtime_error("Codec does not support DR1.");
    }
    // Frames received from a codec are always reference-counted.
    reference_counted_ = true;
}

// Derives how far the codec's output can lag behind its input, in seconds as a fraction. Audio
// counts samples: a delay of 1024 at 48000 Hz gives 1024/48000. An audio stream without a sample
// rate keeps a delay of zero.
void Decoder::compute_max_delay() {
    if (media_type_ == kMediaTypeAudio) {
        if (codec_context_->sample_rate > 0)
            max_delay_ = Time(codec_context_->delay, codec_context_->sample_rate);
        return;
    }
    AVRational rate = stream_->avg_frame_rate;
    // The average rate may be unknown (0/x); the stream's base rate then takes its place, and
    // without either no frame duration exists.
    if (rate.num == 0) rate = stream_->r_frame_rate;
    if (rate.num == 0 || rate.den == 0) {
        ZUVBEAM_LOG(logging::kError) << "Could not derive a valid frame duration time from stream.";
        throw std::runtime_error("Could not derive frame duration.");
    }
    // Frame duration times frames held back: at 30000/1001 with no codec delay and two reordered
    // frames this is 1001 * 2 / 30000, about 67 ms.
    max_delay_ = Time(int64_t(rate.den) * (codec_context_->delay + codec_context_->has_b_frames), rate.num);
}

Decoder::~Decoder() {
    if (state_ != kStopped)
        ZUVBEAM_LOG(logging::kWarning)
            << "During destruction, decoder has not been stopped before destruction.";
    // Both cancellations come before the join, since the thread may be waiting on a frame queue or
    // on the demuxer. The codec context goes last because the thread uses it until it ends.
    cancel_queues();
    demuxer_->cancel_all_reading();
    if (thread_.joinable()) thread_.join();
    deferred_packets_.clear();
    avcodec_free_context(&codec_context_);
}

Frame Decoder::read_from_decoder_queue() {
    Frame frame;
    frame_queue_.pop(frame, true);
    return frame;
}

void Decoder::put_back_to_decoder_queue(Frame &&frame) {
    [[maybe_unused]] bool pushed = return_queue_.push_element(std::move(frame));
    // The queue has a place for each frame in circulation, so a refused push means that a frame
    // was returned twice; the process then ends even when asserts are disabled.
    assert(pushed && "each frame read goes back exactly once");
    if (!pushed) std::abort();
}

void Decoder::cancel_queues() {
    frame_queue_.cancel();
    return_queue_.cancel();
}

int64_t Decoder::guess_pts(Frame &frame) {
    AVFrame *av = frame.av_frame();
    // The stamp is in the stream's time base and can be AV_NOPTS_VALUE when FFmpeg found nothing
    // to go by.
    av->pts = av->best_effort_timestamp;
    return av->pts;
}

// Returns an empty packet in exchange for one taken from the demuxer, which frees its place in the
// stream's queue.
void Decoder::give_place_back() {
    demuxer_->put_packet_back_to_stream(stream_index_, Packet(media_type_));
}

// Waits until the consumer has returned a frame. This is the brake that keeps decoding from
// running more than six frames ahead.
Frame Decoder::take_credit() {
    Frame credit;
    return_queue_.pop(credit, true);
    return credit;
}

void Decoder::pass_on(Frame &&frame) {
    if (!frame_queue_.push_element(std::move(frame))) {
        assert(!"a credit was taken, so the frame queue has room");
        std::abort();
    }
}

// Moves the waiting packets into the local deque and returns the oldest. It asks the demuxer to
// wait only while the deque is empty; otherwise it takes what is there and goes on. Reading ahead
// like this lets a seek command be noticed before the older packets have been decoded.
Packet Decoder::feed_and_pop_deferred_packet_queue() {
    Packet packet;
    while (demuxer_->read_packet_from_stream(stream_index_, deferred_packets_.empty(), packet)) {
        if (packet.type() == kMediaTypeSeekCommand) {
            ZUVBEAM_LOG(logging::kInfo)
                << "Destroying " << deferred_packets_.size() << " elements from deferred cache.";
            // Packets from before the seek are dropped undecoded, yet each still occupies a place
            // at the demuxer. With five deferred packets, five places go back here; the seek
            // command's own place follows in handle_seek.
            for (size_t i = deferred_packets_.size(); i > 0; --i)
                give_place_back();
            deferred_packets_.clear();
        }
        deferred_packets_.push_back(std::move(packet));
        packet = Packet();
    }
    Packet first = std::move(deferred_packets_.front());
    deferred_packets_.pop_front();
    return first;
}

void Decoder::handle_seek(const Packet &packet) {
    ZUVBEAM_LOG(logging::kInfo) << "Decoder (" << media_type_name(media_type_)
                                << ") got seek command, time=" << packet.seek_time
                                << ". Flushing codec completely, sending seek token downstream.";
    // The codec is emptied before the command is passed on, so no picture or sound from before the
    // seek can follow it downstream.
    avcodec_flush_buffers(codec_context_);
    Frame command = take_credit();
    av_frame_unref(command.av_frame());
    command.set_type(kMediaTypeSeekCommand);
    command.seek_time = packet.seek_time;
    pass_on(std::move(command));
    give_place_back();
}

void Decoder::count_error(int result) {
    ZUVBEAM_LOG(logging::kError) << "Error during decoding: '" << utils::lav_error_text(result) << "'.";
    // The count is never reset, so errors add up over the decoder's whole life: 40 are tolerated
    // and the 41st throws, which ends the thread.
    if (++error_count_ >= kMaxDecodeErrors) {
        ZUVBEAM_LOG(logging::kError) << "Reached maximum number of tolerated decode errors ("
                                     << kMaxDecodeErrors - 1 << "). Bailing out.";
        throw std::runtime_error("Too many decode errors.");
    }
}

// Receives every frame the codec has ready and passes each on; true when the
// codec reports its end (after a drain).
bool Decoder::receive_frames(int packetCalls) {
    AVFrame *work = work_frame_;
    for (;;) {
        const int result = avcodec_receive_frame(codec_context_, work);
        // The codec wants more input; this is the normal way out while decoding.
        if (result == AVERROR(EAGAIN)) return false;
        if (result == AVERROR_EOF) return true;
        if (result < 0) {
            count_error(result);
            // While flushing, the frames still inside the codec are worth another try, and
            // count_error bounds the repeats. While decoding, the next packet is the better
            // continuation.
            if (state_ == kFlushing) continue;
            return false;
        }
        // The credit is taken after the codec has delivered, so none is held while there is
        // nothing to put into it.
        Frame credit = take_credit();
        av_frame_unref(credit.av_frame());
        av_frame_move_ref(credit.av_frame(), work);
        credit.set_type(media_type_);
        // A reused frame may still carry the time of an earlier seek command.
        credit.seek_time = Time();
        guess_pts(credit);
        if (logging::tracing()) {
            const AVFrame *av = credit.av_frame();
            ZUVBEAM_LOG(logging::kInfo)
                << "DECODER OUT (" << media_type_name(media_type_) << ") :: stream # " << stream_index_
                << ": pts (chosen best)=" << av->pts << ", pkt_pts=" << av->pts << ", pkt_dts=" << av->pkt_dts
                << ", pkt_duration=" << av->pkt_duration << ", timebase=" << time_base_.value() << "/"
                << time_base_.denominator() << ", # in pkt = " << packetCalls << ".";
        }
        pass_on(std::move(credit));
        ++packetCalls;
    }
}

void Decoder::decode(const Packet &packet) {
    const AVPacket *av = packet.av_packet();
    if (logging::tracing())
        ZUVBEAM_LOG(logging::kInfo) << std::boolalpha << "DECODER IN (" << media_type_name(media_type_)
                                    << ") :: stream # " << stream_index_ << ": dts=" << av->dts
                                    << ", pts=" << av->pts << ", duration=" << av->duration
                                    << ", timebase=" << time_base_.value() << "/" << time_base_.denominator()
                                    << ", is_key=" << bool(av->flags & AV_PKT_FLAG_KEY)
                                    << ", is_corrupt=" << bool(av->flags & AV_PKT_FLAG_CORRUPT) << ".";
    const int result = avcodec_send_packet(codec_context_, av);
    if (result < 0)
        count_error(result); // the rest of this packet is abandoned
    else
        receive_frames(1);
}

// The end of the file: every delayed frame, then the flush command; the codec
// is reset afterwards so that it takes packets again after the next seek.
void Decoder::drain() {
    // A null packet starts the drain. AVERROR_EOF means that the codec is draining already, so its
    // remaining frames are still fetched.
    const int result = avcodec_send_packet(codec_context_, nullptr);
    if (result < 0 && result != AVERROR_EOF)
        count_error(result);
    else
        receive_frames(1);
    ZUVBEAM_LOG(logging::kInfo) << "Done flushing the decoder. Sending flush downstream.";
    Frame command = take_credit();
    av_frame_unref(command.av_frame());
    command.set_type(kMediaTypeFlushEofCommand);
    pass_on(std::move(command));
    avcodec_flush_buffers(codec_context_);
    state_ = kDecoding;
}

void Decoder::run() {
    const std::string id = this_thread_text();
    pthread_setname_np(pthread_self(), "ZUVBeam decoder");
    ZUVBEAM_LOG(logging::kInfo) << "Entered decoder thread (" << id << ").";
    work_frame_ = av_frame_alloc();
    // The state is tested in case the decoder was stopped before the thread got going.
    if (work_frame_ && state_ != kStopped) {
        try {
            for (;;) {
                Packet packet = feed_and_pop_deferred_packet_queue();
                if (packet.type() == kMediaTypeFlushEofCommand) {
                    ZUVBEAM_LOG(logging::kInfo) << "Decoder got EOF flush packet, starting to flush.";
                    state_ = kFlushing;
                    // The command's place is returned before draining, which can wait a long time
                    // for credits from the consumer.
                    give_place_back();
                    drain();
                } else if (packet.type() == kMediaTypeSeekCommand) {
                    handle_seek(packet);
                } else {
                    decode(packet);
                    give_place_back();
                }
            }
        } catch (const std::exception &error) {
            ZUVBEAM_LOG(logging::kError)
                << "Decoding thread caught exception :'" << error.what() << "', canceling queues.";
            // Cancelling wakes a consumer waiting for a frame that will not come, and the demuxer
            // stops serving readers.
            frame_queue_.cancel();
            demuxer_->cancel_all_reading();
        }
    }
    av_frame_free(&work_frame_);
    // Set once the loop has been left and the work frame freed, this tells the destructor that
    // decoding ended by itself.
    state_ = kStopped;
    ZUVBEAM_LOG(logging::kInfo) << "Decoder thread is done (" << id << ")";
}

} // namespace zuv::beam::lav
