/*
 * Runs a thread that takes decoded frames from the decoder, passes them through a filter and hands
 * finished sample buffers to a reader. Two queues of equal size carry the traffic: outgoing_ holds
 * entries for the reader, returned_ holds free slots. An entry goes out after a slot was taken for
 * it, so a slow reader holds the thread back. Seek and end-of-file commands arrive in the same
 * stream as the frames and leave a token or a null entry at their place in the order. An exception
 * ends the thread and cancels outgoing_.
 */
#include "beam/zuv_beam_priv_video_output.h"

#include "beam/Logging.h"
#include "platform/media/ZUVMediaTimeValue.h"
#include "platform/media/ZUVSampleBuffer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <pthread.h>

#include <cassert>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace zuv::beam {

using audio_engine::Time;

const char *const VideoOutput::kCMSampleBufferAttachmentKey_ZUVBeamSeekToken =
    "kCMSampleBufferAttachmentKey_ZUVBeamSeekToken";

namespace {
// Entries for a queue of capacity duration / frame duration, rounded up.
uint64_t queue_size_for(const Time &duration, const Time &frameDuration) {
    // Cross-multiplied in 128 bits, so that large time scales do not overflow. Half a second (1/2)
    // at 1001/30000 per frame gives 30000 / 2002 = 14.98, hence 15 entries.
    const __int128 numerator = __int128(duration.value()) * frameDuration.denominator();
    const __int128 denominator = __int128(duration.denominator()) * frameDuration.value();
    if (numerator <= 0 || denominator <= 0)
        throw std::invalid_argument("Invalid decoded media buffer duration.");
    return uint64_t((numerator + denominator - 1) / denominator);
}
} // namespace

// The steps build on one another: the filter needs the decoder, the delay needs both, and the
// thread starts last because run() uses every one of these members at once.
VideoOutput::VideoOutput(std::shared_ptr<lav::Demuxer> demuxer, ZUVFormatDescriptionRef outputFormat,
                         const Time &decodedMediaBufferDuration, const Time &outputFrameDuration)
    : source_frame_duration_(demuxer ? demuxer->video_frame_duration() : Time()),
      output_frame_duration_(outputFrameDuration), output_format_(outputFormat) {
    // The initialiser list has already run by now, which is why it tests demuxer for null itself.
    if (!demuxer) throw std::invalid_argument("Demuxer argument is nullptr.");
    decoder_ = std::make_unique<lav::Decoder>(demuxer, uint32_t(demuxer->best_video_stream_index()));
    filter_ = make_filter();
    max_delay_ = output_frame_duration_ * int32_t(filter_->latency_num_frames()) + decoder_->max_delay();
    const uint64_t size = queue_size_for(decodedMediaBufferDuration, output_frame_duration_);
    ZUVBEAM_LOG(logging::kInfo) << "Output video queue size : " << size << " elements.";
    outgoing_ = std::make_unique<frame_bender::WaitingCircularFifo<SampleHolder>>(size);
    returned_ = std::make_unique<frame_bender::WaitingCircularFifo<SampleHolder>>(size);
    // The empty holders are the free slots. Free slots, entries waiting in outgoing_ and entries
    // still with the reader together make up size, which is why a push after taking a slot finds
    // room.
    for (uint64_t i = 0; i < size; ++i)
        returned_->push_element(SampleHolder());
    // Must come before the thread starts: state_ begins as kStopped, and run() would leave its
    // loop at once.
    state_ = kRunning;
    thread_ = std::thread([this] { run(); });
}

// Called from the constructor and again after each seek. It reads the stream and codec context
// from decoder_, so decoder_ must exist first.
std::unique_ptr<SampleFilter> VideoOutput::make_filter() const {
    return std::make_unique<lav::Filter>(
        decoder_->stream(), decoder_->codec_context(), source_frame_duration_.to_cmtime(),
        output_frame_duration_.to_cmtime(), output_format_.get(), std::string());
}

VideoOutput::~VideoOutput() {
    if (state_ != kStopped)
        ZUVBEAM_LOG(logging::kWarning)
            << "VideoOutput has not been stopped while teardown, canceling queues now.";
    // The thread may be waiting in any of these three places, so all are cancelled before the
    // join; otherwise the join could wait for ever.
    decoder_->cancel_queues();
    outgoing_->cancel();
    returned_->cancel();
    if (thread_.joinable()) thread_.join();
    // Released after the join, when run() can no longer touch them. The filter goes before the
    // decoder whose stream and codec context it was built from.
    output_format_.reset();
    outgoing_.reset();
    returned_.reset();
    filter_.reset();
    decoder_.reset();
}

// Waits for an entry. A null holder is a valid answer and marks the end of the file; the reader
// owes a slot for it like for any other entry.
VideoOutput::SampleHolder VideoOutput::read_from_queue() {
    SampleHolder entry;
    outgoing_->pop(entry, true);
    return entry;
}

void VideoOutput::put_back_to_queue(SampleHolder &&slot) {
    // Drops the sample buffer here, so that returned_ holds nothing but empty slots and keeps no
    // media alive.
    slot.reset();
    if (!returned_->push_element(std::move(slot))) {
        assert(!"each entry read gives exactly one slot back");
        std::abort();
    }
}

// 2vuy has no alpha channel, so a source such as yuva420p gets BGRA, while yuv420p gets 2vuy. An
// unknown format is logged and treated as one without alpha.
uint32_t VideoOutput::get_preferred_cm_pix_format_for_lav(int32_t lavPixelFormat) {
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(AVPixelFormat(lavPixelFormat));
    uint32_t code = ZUVPixelFormat_2vuy;
    if (!descriptor)
        ZUVBEAM_LOG(logging::kWarning) << "Can't get pixel format descriptor from lav_format.";
    else if (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA)
        code = ZUVPixelFormat_BGRA;
    ZUVBEAM_LOG(logging::kInfo) << "Recommending CoreMedia pix_fmt '" << utils::four_char_code_text(code)
                                << "' for lav-format '" << (descriptor ? descriptor->name : "<unknown>")
                                << "'.";
    return code;
}

Time VideoOutput::time_of(const lav::Frame &frame) const {
    const Time &timeBase = decoder_->time_base();
    // Stays a fraction, so no rounding enters: pts 3003 in a time base of 1/90000 becomes
    // 3003/90000 s.
    return Time(frame.av_frame()->pts * timeBase.value(), timeBase.denominator());
}

// Gives the frame back to the decoder and reads the next one.
lav::Frame VideoOutput::next_after(lav::Frame &&done) {
    // Given back before the next read, so this thread holds at most one decoder frame at a time.
    decoder_->put_back_to_decoder_queue(std::move(done));
    return decoder_->read_from_decoder_queue();
}

// Waits for a free slot before pushing; this is where the thread stops when the reader falls
// behind. The slot itself is empty and is dropped, as only the taking of it counts.
void VideoOutput::queue(SampleHolder &&entry) {
    SampleHolder slot;
    returned_->pop(slot, true);
    if (!outgoing_->push_element(std::move(entry))) {
        assert(!"a slot was taken, so the outgoing queue has room");
        std::abort();
    }
}

// Skips the frames before the seek point, queues the seek token and answers
// the first frame that was kept (or the flush command when the seek ran past the end).
lav::Frame VideoOutput::skip_to_seek_point(lav::Frame &&command) {
    // Half a source frame of tolerance, so a timestamp slightly before the seek point still counts
    // as a hit. At 1/25 s per frame and a seek to 2.00 s, the frame at 1.96 is skipped and one at
    // 1.98 or later is kept.
    const Time halfFrame(source_frame_duration_.value(), source_frame_duration_.denominator() * 2);
    Time seekTime;
    uint64_t skipped = 0;
    lav::Frame current = std::move(command);
    // A seek that overtakes this one before any frame came out replaces it.
    while (current.type() == kMediaTypeSeekCommand) {
        seekTime = current.seek_time;
        ZUVBEAM_LOG(logging::kInfo) << "Received seek-command (video) in token with time=" << seekTime << ".";
        current = next_after(std::move(current));
        const Time earliest = seekTime - halfFrame;
        skipped = 0;
        // Stops at a command as well as at a kept frame: another seek goes round the outer loop
        // with its own time, an end-of-file flush leaves both loops.
        while (current.type() == kMediaTypeVideo && time_of(current) < earliest) {
            current = next_after(std::move(current));
            ++skipped;
        }
    }
    Value tokenValue; // null: the seek reached the end of the file
    if (current.type() == kMediaTypeFlushEofCommand) {
        ZUVBEAM_LOG(logging::kWarning)
            << "Seek reached EOF, seek point was probably beyond file's timerange.";
    } else {
        const Time reached = time_of(current);
        // The token carries the time really reached, which can differ from the time asked for.
        tokenValue = media::mediaTimeToValue(reached.to_cmtime());
        if (reached != seekTime)
            ZUVBEAM_LOG(logging::kWarning)
                << "Could not seek video exactly to seek point '" << seekTime
                << "', first frame has PTS=" << reached << ", skip count = " << skipped << ".";
        else
            ZUVBEAM_LOG(logging::kInfo)
                << "Successfully seeked to " << seekTime << ", skip count=" << skipped << ".";
    }
    // A new filter, so that frames buffered from the old position cannot come out behind the
    // token.
    filter_ = make_filter();

    SampleHolder slot;
    returned_->pop(slot, true);
    ZUVSampleBufferRef token = nullptr;
    if (ZUVSampleBufferCreate(nullptr, 1, nullptr, 0, nullptr, &token) != ZUVSampleBufferSuccess) {
        ZUVBEAM_LOG(logging::kError) << "COuld not create seek-dummy sample buffer.";
        throw std::runtime_error("Could not create seek dummy sample buffer.");
    }
    // The holder takes over the reference from the create call; token stays usable below because
    // entry keeps the buffer alive until it is pushed.
    SampleHolder entry = cpp_utils::make_cfshared_and_release(token);
    ZUVValueRef value = createValueRef(std::move(tokenValue));
    ZUVSampleBufferSetAttachment(token, kCMSampleBufferAttachmentKey_ZUVBeamSeekToken, value);
    ZUVValueRelease(value);
    // Pushed before the kept frame goes back to run() and into the filter, so the token precedes
    // the first sample of the new position.
    if (!outgoing_->push_element(std::move(entry))) std::abort();
    return current;
}

void VideoOutput::run() {
    std::ostringstream id;
    id << reinterpret_cast<const void *>(pthread_self());
    // Linux allows 15 characters in a thread name; this one has 13.
    pthread_setname_np(pthread_self(), "ZUVBeam video");
    ZUVBEAM_LOG(logging::kInfo) << "Entered video output thread (" << id.str() << ").";
    try {
        while (state_ != kStopped) {
            lav::Frame frame = decoder_->read_from_decoder_queue();
            if (logging::tracing()) {
                const AVFrame *av = frame.av_frame();
                const Time &timeBase = decoder_->time_base();
                ZUVBEAM_LOG(logging::kInfo)
                    << "VIDEO FILTER IN :: input of frame (" << media_type_name(frame.type())
                    << "), pts=" << av->pts << ", pkt_pts=" << av->pts << ", pkt_dts=" << av->pkt_dts
                    << ", pkt_duration=" << av->pkt_duration << ", timebase=" << timeBase.value() << "/"
                    << timeBase.denominator() << ".";
            }
            // Replaces the command with the first kept frame or with a flush command, which is why
            // the flush test follows as a separate if.
            if (frame.type() == kMediaTypeSeekCommand) frame = skip_to_seek_point(std::move(frame));
            if (frame.type() == kMediaTypeFlushEofCommand) {
                ZUVBEAM_LOG(logging::kInfo) << "Received EOF flush in video output.";
                state_ = kPassingOnEof;
                // A null frame tells the filter that its input has ended, so the loop below can
                // fetch what it still holds.
                filter_->put_sample(static_cast<const AVFrame *>(nullptr));
            } else {
                filter_->put_sample(frame.av_frame());
            }
            // One input frame can give no output, one sample or several, as the frame rates may
            // differ. The null that ends this loop is not queued.
            while (SampleHolder sample = filter_->copy_sample_from_output()) {
                if (logging::tracing()) {
                    const Time pts(ZUVSampleBufferGetPresentationTimeStamp(sample.get()));
                    const Time duration(ZUVSampleBufferGetDuration(sample.get()));
                    ZUVBEAM_LOG(logging::kInfo)
                        << "VIDEO FILTER OUT :: output of video sample_buf, pts=" << pts.value() << "/"
                        << pts.denominator() << ", " << duration.value() << "/" << duration.denominator()
                        << ".";
                }
                queue(std::move(sample));
            }
            if (state_ == kPassingOnEof) {
                ZUVBEAM_LOG(logging::kInfo) << "OUTPUT-STAGE :: sending flushing sample downstream.";
                // Sent after the last samples have been queued. The state then returns to kRunning
                // and the thread goes on reading, so a seek after the end of the file can still be
                // served.
                queue(SampleHolder());
                state_ = kRunning;
            }
            // The frame is kept until the filter's output has been fetched, and only then goes
            // back to the decoder.
            decoder_->put_back_to_decoder_queue(std::move(frame));
        }
    } catch (const std::exception &error) {
        ZUVBEAM_LOG(logging::kError) << "Video output thread caught exception :'" << error.what()
                                     << ", canceling outgoing queues.";
        // Without this a reader waiting in read_from_queue() would never learn that no more
        // entries are coming.
        outgoing_->cancel();
    }
    state_ = kStopped;
    ZUVBEAM_LOG(logging::kInfo) << "Video output thread is done (" << id.str() << ").";
}

} // namespace zuv::beam
