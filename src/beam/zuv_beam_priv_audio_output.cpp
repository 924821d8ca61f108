/*
 * Moves audio from the decoder to the reader on a worker thread: run takes frames from the decoder
 * queue, handle pushes them into a libavfilter graph, and drain_sink stores what comes out in the
 * ring buffer under its sample time. Flush and seek commands arrive through the same queue, so
 * they take effect in order with the audio around them. A seek rebuilds both graph and ring
 * buffer, then raises seek_count_ for those waiting on it. The reader runs on its own thread and
 * shares the ring buffer and the atomic read position with the worker.
 */
#include "beam/zuv_beam_priv_audio_output.h"

#include "beam/LavInit.h"
#include "beam/Logging.h"
#include "platform/media/ZUVFormatDescription.h"
#include "beam/zuv_beam_priv_lav_filter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <pthread.h>

#include <chrono>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace zuv::beam {

using audio_engine::Time;

namespace {

// Marks that no block has been stored since the last reset. The smallest 64-bit value is used so
// that zero and negative sample times remain usable.
constexpr int64_t kUnsetSampleTime = std::numeric_limits<int64_t>::min();

// Gives the layout in the textual form that filter arguments accept; a description longer than the
// buffer is cut short.
std::string layout_text(const AVChannelLayout &layout) {
    char text[128] = {};
    av_channel_layout_describe(&layout, text, sizeof text);
    return text;
}

// The first text goes to the log, the second into the exception. Being noreturn, it lets callers
// go on as if the failed case were excluded.
[[noreturn]] void fail(const char *record, const char *error) {
    ZUVBEAM_LOG(logging::kError) << record;
    throw std::runtime_error(error);
}

// Core Audio's common PCM formats: native-endian 16-bit signed integers or 32-bit floats.
enum class CommonFormat { kNone, kInt16, kFloat32 };

// Accepts only formats whose samples libav can produce byte for byte, since the graph's output is
// stored without further conversion.
CommonFormat common_format_of(const ZUVAudioStreamDescription &d) {
    if (d.formatID != ZUVAudioFormat_LinearPCM || (d.formatFlags & ZUVAudioFormatFlag_IsBigEndian) ||
        d.channelsPerFrame == 0 || d.framesPerPacket != 1)
        return CommonFormat::kNone;
    const bool nonInterleaved = d.formatFlags & ZUVAudioFormatFlag_IsNonInterleaved;
    // In non-interleaved audio, bytesPerFrame covers a single channel, as each channel has a
    // buffer of its own.
    const uint32_t channelsPerBuffer = nonInterleaved ? 1 : d.channelsPerFrame;
    // Rejects padded samples. Interleaved 16-bit stereo must have 2 * 16 / 8 = 4 bytes per frame,
    // and non-interleaved 32-bit float also 4, whatever its channel count.
    if (d.bytesPerFrame != channelsPerBuffer * d.bitsPerChannel / 8) return CommonFormat::kNone;
    if ((d.formatFlags & ZUVAudioFormatFlag_IsFloat) && d.bitsPerChannel == 32) return CommonFormat::kFloat32;
    if (!(d.formatFlags & ZUVAudioFormatFlag_IsFloat) &&
        (d.formatFlags & ZUVAudioFormatFlag_IsSignedInteger) && d.bitsPerChannel == 16)
        return CommonFormat::kInt16;
    return CommonFormat::kNone;
}

std::string thread_text() {
    std::ostringstream id;
    id << reinterpret_cast<const void *>(pthread_self());
    return id.str();
}

} // namespace

// The libav free functions take the address of a pointer and set it to null; here that is the
// local copy, as the unique_ptr looks after its own.
void AudioOutput::GraphDeleter::operator()(AVFilterGraph *graph) const {
    avfilter_graph_free(&graph);
}
void AudioOutput::InOutDeleter::operator()(AVFilterInOut *list) const {
    avfilter_inout_free(&list);
}

// Starts the worker as the very last step, when decoder, graph and ring buffer are ready for it.
// An exception before that point leaves no thread to join.
AudioOutput::AudioOutput(std::shared_ptr<lav::Demuxer> demuxer, ZUVFormatDescriptionRef outputFormat,
                         const Time &ringDuration, int32_t streamIndex, TimeStampMode mode)
    : output_format_(outputFormat), stream_index_(streamIndex), ring_duration_(ringDuration),
      next_sample_time_(kUnsetSampleTime), time_stamp_mode_(mode) {
    if (!demuxer) throw std::invalid_argument("Demuxer argument is nullptr.");
    decoder_ = std::make_unique<lav::Decoder>(demuxer, uint32_t(streamIndex));
    if (!outputFormat) throw std::invalid_argument("Audio output format was nullptr.");
    // The duration sets the ring buffer's size, so it has to be above zero.
    if (!ringDuration.is_valid() || ringDuration <= Time::kZero())
        throw std::invalid_argument("Min buffer duration is invalid.");
    const ZUVAudioStreamDescription *description =
        ZUVAudioFormatDescriptionGetStreamBasicDescription(outputFormat);
    if (!description) throw std::runtime_error("Could not get the ASBD from audio format desc.");
    if (description->channelsPerFrame == 0)
        throw std::runtime_error("Audio format specified zero as number of channels.");
    channels_ = description->channelsPerFrame;
    sample_rate_ = int32_t(description->sampleRate);
    if (decoder_->codec_context()->sample_rate <= 0) {
        ZUVBEAM_LOG(logging::kError) << "Did not get a sample rate from stream.";
        throw std::runtime_error("Invalid sample rate value.");
    }
    // The start is taken from the video range, so the graph trims off audio that lies ahead of the
    // video's start.
    start_time_ = demuxer->video_time_range().start;
    create_audio_filter();
    reset_output_ringbuffer();
    // Must precede the thread: run leaves its loop as soon as it sees kStopped, which is the
    // initial state.
    state_ = kRunning;
    thread_ = std::thread([this] { run(); });
}

AudioOutput::~AudioOutput() {
    if (state_ != kStopped)
        ZUVBEAM_LOG(logging::kWarning)
            << "AudioOutput has not been stopped while teardown, canceling queues now.";
    // Has to come before the join. The destructor does not change state_, so it relies on the
    // cancelled queues to get the worker out of its read.
    decoder_->cancel_queues();
    if (thread_.joinable()) thread_.join();
    ring_buffer_.Deallocate();
    // Both filters belong to the graph and are freed with it, so the pointers are only cleared.
    sink_ = source_ = nullptr;
    graph_.reset();
    open_inputs_.reset();
    open_outputs_.reset();
    decoder_.reset();
    output_format_.reset();
}

// The dereference relies on the constructor having rejected formats without a description. The
// reference is good only while output_format_ holds the format.
const ZUVAudioStreamDescription &AudioOutput::output_description() const {
    return *ZUVAudioFormatDescriptionGetStreamBasicDescription(output_format_.get());
}

bool AudioOutput::non_interleaved() const {
    const ZUVAudioStreamDescription &d = output_description();
    return d.formatID == ZUVAudioFormat_LinearPCM && (d.formatFlags & ZUVAudioFormatFlag_IsNonInterleaved);
}

// Builds abuffer, the conversion chain and abuffersink into a new graph. It runs in the
// constructor and again for each seek, on the worker thread, and reads start_time_, which must be
// set beforehand. Replacing graph_ frees the old filters, so source_ and sink_ are not usable
// until they are created again below.
void AudioOutput::create_audio_filter() {
    graph_.reset(avfilter_graph_alloc());
    open_outputs_.reset(avfilter_inout_alloc());
    open_inputs_.reset(avfilter_inout_alloc());
    if (!graph_ || !open_outputs_ || !open_inputs_) throw std::bad_alloc();

    const AVCodecContext *codec = decoder_->codec_context();
    const AVStream *stream = decoder_->stream();
    if (codec->codec_type != AVMEDIA_TYPE_AUDIO) {
        ZUVBEAM_LOG(logging::kError) << "Input stream is not an audio stream.";
        throw std::invalid_argument("Input stream it not an audio stream.");
    }
    const char *sampleFormat = av_get_sample_fmt_name(codec->sample_fmt);
    std::ostringstream arguments;
    // The source has to be told the stream's time base because the decoded frames carry their
    // timestamps in it.
    arguments << "time_base=" << stream->time_base.num << "/" << stream->time_base.den
              << ":sample_rate=" << codec->sample_rate << ":sample_fmt=" << (sampleFormat ? sampleFormat : "")
              << ":";
    // A layout of unspecified order has no name to pass on; the channel count alone then describes
    // the input.
    if (codec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        arguments << "channel_layout=" << layout_text(codec->ch_layout) << ":";
    arguments << "channels=" << codec->ch_layout.nb_channels;
    int result = avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in",
                                              arguments.str().c_str(), nullptr, graph_.get());
    if (result < 0) {
        utils::log_lav_error(result, logging::kError);
        fail("Creation of 'abuffer' filter for audio source failed..",
             "Could not create LAV 'abuffer' filter.");
    }
    // The lists are named from the outside of the chain: the source has an open output, which
    // feeds the chain's input "in", and the sink has an open input, which takes the chain's output
    // "out".
    utils::set_open_end(open_outputs_.get(), "in", source_);

    result = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                          nullptr, graph_.get());
    if (result < 0) {
        utils::log_lav_error(result, logging::kError);
        fail("Creation of 'abuffersink' filter for video source failed..",
             "Could not create LAV 'abuffersink' filter.");
    }
    utils::set_open_end(open_inputs_.get(), "out", sink_);

    const ZUVAudioStreamDescription &output = output_description();
    const CommonFormat common = common_format_of(output);
    if (common == CommonFormat::kNone)
        fail("Passed audio format description is currently not supported.",
             "Incompatible audio format description");
    AVSampleFormat outputFormat = common == CommonFormat::kInt16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    // Chooses the planar twin of the format, for example S16P for S16, so that each channel
    // arrives in a plane of its own like the caller's buffers.
    if (non_interleaved()) outputFormat = av_get_planar_sample_fmt(outputFormat);

    size_t layoutSize = 0;
    if (ZUVAudioFormatDescriptionGetChannelLayout(output_format_.get(), &layoutSize))
        ZUVBEAM_LOG(logging::kWarning)
            << "Audio format description contains an audio channel layout. AudioChannel "
               "layouts are currently not supported and will be ignored.";
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, int(channels_));
    // libav knows a native default only for some channel counts, such as stereo for 2. For others
    // the order is unspecified and there is no layout name to give to aformat.
    if (layout.order != AV_CHANNEL_ORDER_NATIVE || layout.nb_channels != int(channels_)) {
        av_channel_layout_uninit(&layout);
        fail("Audio channel layout could not be derived from number of channels.",
             "Audio channel layout could not be derived.");
    }
    std::ostringstream chain;
    if (time_stamp_mode_ == kTimeStampModeSampleCount)
        chain << "asettb='1/sr', asetpts='(STARTPTS/TB) * SR + N', ";
    // atrim counts start_pts in samples of its input, and it stands ahead of the resampling in
    // aformat, so the codec's rate applies here and not the output rate. A start of 2 seconds in a
    // 44100 Hz stream gives 88200.
    chain << "atrim=start_pts=" << start_time_.rescale(codec->sample_rate).value() << ","
          << "aformat=sample_fmts=" << av_get_sample_fmt_name(outputFormat)
          << ":sample_rates=" << sample_rate_ << ":channel_layouts=" << layout_text(layout);
    av_channel_layout_uninit(&layout);
    ZUVBEAM_LOG(logging::kInfo) << "Output of audio stream " << stream_index_
                                << " is going to apply the filter '" << chain.str() << "'.";

    // The parser takes entries off both lists and rewrites the pointers, so ownership is given up
    // for the call and whatever is left is taken back, also when parsing failed.
    AVFilterInOut *inputs = open_inputs_.release(), *outputs = open_outputs_.release();
    result = avfilter_graph_parse_ptr(graph_.get(), chain.str().c_str(), &inputs, &outputs, nullptr);
    open_inputs_.reset(inputs);
    open_outputs_.reset(outputs);
    if (result < 0) {
        ZUVBEAM_LOG(logging::kError) << "Could not parse filter graph: '" << utils::lav_error_text(result)
                                     << "'.";
        throw std::runtime_error("Error parsing filter graph.");
    }
    // Settles the formats and links between the filters; frames can pass only after this.
    result = avfilter_graph_config(graph_.get(), nullptr);
    if (result < 0) {
        ZUVBEAM_LOG(logging::kError) << "Could not configure filter graph: '" << utils::lav_error_text(result)
                                     << "'.";
        throw std::runtime_error("Error configuring filter graph.");
    }
}

// Empties the output and places the reader at start_time_. At 48000 Hz, a ring duration of 2
// seconds asks for 96000 frames, and a start at 10 seconds puts the read position at 480000. Call
// it after start_time_ has changed, together with create_audio_filter, so that trimming and
// reading begin at the same time.
void AudioOutput::reset_output_ringbuffer() {
    const ZUVAudioStreamDescription &output = output_description();
    const uint32_t buffers = non_interleaved() ? channels_ : 1;
    ring_buffer_.Allocate(buffers, output.bytesPerFrame,
                          uint32_t(ring_duration_.rescale(sample_rate_).value()));
    read_position_ = start_time_.rescale(sample_rate_).value();
    next_sample_time_ = kUnsetSampleTime;
}

// Checks the whole list before anything is copied, and moves the position only after a successful
// fetch, so a call that throws leaves the position where it was.
uint32_t AudioOutput::read(ZUVAudioBufferList *list, uint32_t frameCount) {
    if (!list) throw std::invalid_argument("Argument buffer list is zero.");
    // Bytes per buffer: 512 frames of interleaved float stereo need 512 * 8 = 4096 bytes, while
    // non-interleaved audio needs 2048 in each of its two buffers.
    const size_t needed = size_t(frameCount) * output_description().bytesPerFrame;
    if (non_interleaved()) {
        if (list->numberBuffers != channels_) {
            ZUVBEAM_LOG(logging::kError) << "Passed audio buffer list does not contain enough buffers for "
                                            "non-interleaved audio, expected "
                                         << channels_ << ", but got only " << list->numberBuffers << ".";
            throw std::invalid_argument("Not enough buffers in buf list.");
        }
        for (uint32_t i = 0; i < list->numberBuffers; ++i)
            if (list->buffers[i].dataByteSize < needed) {
                ZUVBEAM_LOG(logging::kError)
                    << "Buffer #" << i << " in audio buffer list is too small, required=" << needed
                    << ", but got only " << list->buffers[i].dataByteSize << ".";
                throw std::invalid_argument("Buffer list's buffer is too small.");
            }
    } else {
        if (list->numberBuffers != 1) {
            ZUVBEAM_LOG(logging::kError) << "Expected only one buffer in buffer list for interleaved audio.";
            throw std::invalid_argument("Buffer list contained more buffers than necessary.");
        }
        if (list->buffers[0].dataByteSize < needed) {
            ZUVBEAM_LOG(logging::kError) << "Buffer in audio buffer list is too small, required=" << needed
                                         << ", but got only " << list->buffers[0].dataByteSize << ".";
            throw std::invalid_argument("Buffer list's buffer is too small.");
        }
    }
    const media::AudioRingBuffer::Result result = ring_buffer_.Fetch(list, frameCount, read_position_.load());
    if (result == media::AudioRingBuffer::kTooMuch) {
        ZUVBEAM_LOG(logging::kError) << "Output ring buffer has 'too much'.";
        throw std::runtime_error("Could not fetch from output ring buffer.");
    }
    if (result == media::AudioRingBuffer::kCPUOverload) {
        ZUVBEAM_LOG(logging::kError) << "Output ring buffer has overload during fetch.";
        throw std::runtime_error("Could not fetch from output ring buffer.");
    }
    // An atomic addition, so a step made meanwhile by advance_ring_buffer_sample_time is kept and
    // not overwritten.
    read_position_ += frameCount;
    return frameCount;
}

// Moves the reader without copying audio; a negative count moves it back. No range is checked
// here, so a position outside the stored audio shows up only in the next fetch.
void AudioOutput::advance_ring_buffer_sample_time(int64_t count) {
    read_position_ += count;
}

bool AudioOutput::wait_for_seek_count(uint64_t count) {
    if (seek_count_.load() >= count) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::unique_lock lock(mutex_);
    // The condition is tested before the first sleep and after each wake-up, so a seek counted
    // just before the lock was taken is noticed. On timeout the result is false unless the count
    // has been reached by then.
    return condition_.wait_until(lock, deadline, [&] { return seek_count_.load() >= count; });
}

// Wraps the block's planes in a buffer list without copying them and stores them at the block's
// own sample time. The planes still belong to the block, which must live until Store returns.
void AudioOutput::copy_filter_buffer_ref_to_output_ring_buffer(const AVFrame *block) {
    if (!block) throw std::invalid_argument("Argument buf_ref is nullptr.");
    if (block->nb_samples <= 0 || block->sample_rate <= 0)
        throw std::invalid_argument("Audio properties of buffer ref is nullptr.");
    const int channels = block->ch_layout.nb_channels;
    if (channels == 0) throw std::runtime_error("Number of channels derived from channel layout are zero.");
    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(block->format));
    const uint32_t buffers = planar ? uint32_t(channels) : 1;
    // The list ends in an array of variable length, so its size is the part before the entries
    // plus one entry for each plane.
    std::vector<uint8_t> storage(offsetof(ZUVAudioBufferList, buffers) + sizeof(ZUVAudioBufferListEntry) * buffers);
    auto *list = reinterpret_cast<ZUVAudioBufferList *>(storage.data());
    list->numberBuffers = buffers;
    // For audio, libav fills in only linesize[0], as all planes have the same size. extended_data
    // is used because data has room for just eight planes.
    for (uint32_t i = 0; i < buffers; ++i)
        list->buffers[i] = {planar ? 1u : uint32_t(channels), uint32_t(block->linesize[0]),
                            block->extended_data[i]};

    const AVRational timeBase = av_buffersink_get_time_base(sink_);
    // Converts from the sink's time base to output samples: a pts of 44100 in units of 1/44100 is
    // one second, thus sample 48000 at an output rate of 48000.
    const int64_t sampleTime = Time(block->pts * timeBase.num, timeBase.den).rescale(sample_rate_).value();
    if (next_sample_time_ == kUnsetSampleTime) next_sample_time_ = sampleTime;
    // A gap is only reported; the block is still stored at its own time, which keeps later audio
    // in its place.
    if (next_sample_time_ != sampleTime && logging::Core::get().verbosity_level() > 1)
        ZUVBEAM_LOG(logging::kInfo) << "Encountered gap in audio buffers. Expected audio sample time "
                                    << next_sample_time_ << " but got " << sampleTime << ".";
    const media::AudioRingBuffer::Result result =
        ring_buffer_.Store(list, uint32_t(block->nb_samples), sampleTime);
    // The worker carries on after a failed store, since a reader that lags behind is not a reason
    // to end the stream.
    if (result == media::AudioRingBuffer::kTooMuch)
        ZUVBEAM_LOG(logging::kWarning) << "Audio output ring buffer is full.";
    else if (result == media::AudioRingBuffer::kCPUOverload)
        ZUVBEAM_LOG(logging::kWarning) << "Audio output ring buffer encountered CPU overload.";
    // Follows the block just handled and not the old expectation, so a gap is reported once. If
    // 1024 was expected and a block of 1024 samples came at 2048, the next is expected at 3072.
    next_sample_time_ = sampleTime + block->nb_samples;
}

// Takes blocks until the sink has no more, because one input frame can yield none, one or several
// of them.
void AudioOutput::drain_sink() {
    AVFrame *block = av_frame_alloc();
    if (!block) throw std::bad_alloc();
    int result = 0;
    try {
        while ((result = av_buffersink_get_frame(sink_, block)) >= 0) {
            if (logging::tracing())
                ZUVBEAM_LOG(logging::kInfo)
                    << "AUDIO FILTER OUT :: stream_idx=" << stream_index_ << ", pts=" << block->pts
                    << ", nb_samples=" << block->nb_samples << ".";
            copy_filter_buffer_ref_to_output_ring_buffer(block);
            // The same AVFrame receives the next block, so the reference to this one has to be
            // dropped first.
            av_frame_unref(block);
        }
    } catch (...) {
        av_frame_free(&block);
        throw;
    }
    av_frame_free(&block);
    // The usual end: the graph needs more input before it can give another block.
    if (result == AVERROR(EAGAIN)) return;
    if (result == AVERROR_EOF) {
        ZUVBEAM_LOG(logging::kInfo) << "Audio filter chain for stream " << stream_index_ << " reached EOF.";
        // The end of the stream is expected only after a flush command has set kFlushing. The
        // state then returns to kRunning, so the worker stays in its loop for further commands
        // such as a seek.
        if (state_ != kFlushing) {
            ZUVBEAM_LOG(logging::kError)
                << "Reached EOF prematurely, while audio output is not in flushing state "
                   "(stream "
                << stream_index_ << ").";
            throw std::runtime_error("Encountered premature EOF.");
        }
        state_ = kRunning;
        return;
    }
    ZUVBEAM_LOG(logging::kError) << "Error reading from buffer sink of filter chain '"
                                 << utils::lav_error_text(result) << "' for stream idx " << stream_index_
                                 << ".";
    throw std::runtime_error("Could not read from buffer sink of audio stream.");
}

// Treats a frame as a flush command, a seek command or audio. Flush and audio both end in
// drain_sink; a seek returns early, as its new graph has received nothing yet.
void AudioOutput::handle(lav::Frame &frame) {
    if (logging::tracing()) {
        const AVFrame *av = frame.av_frame();
        const Time &timeBase = decoder_->time_base();
        ZUVBEAM_LOG(logging::kInfo) << "AUDIO FILTER IN :: input of frame (" << media_type_name(frame.type())
                                    << "), stream_idx=" << stream_index_ << ", pts=" << av->pts
                                    << ", pkt_pts=" << av->pts << ", pkt_dts=" << av->pkt_dts
                                    << ", timebase=" << timeBase.value() << "/" << timeBase.denominator()
                                    << ".";
    }
    if (frame.type() == kMediaTypeFlushEofCommand) {
        ZUVBEAM_LOG(logging::kInfo) << "Received flush in audio output (stream_idx=" << stream_index_ << ".";
        // Set before the graph is flushed, because drain_sink below treats an end of stream in any
        // other state as an error.
        state_ = kFlushing;
        // A null frame tells the source that the input has ended, which makes the filters release
        // the samples they still hold.
        const int result = av_buffersrc_add_frame_flags(source_, nullptr, 0);
        if (result < 0) {
            ZUVBEAM_LOG(logging::kError)
                << "Error flushing audio filter chain '" << utils::lav_error_text(result)
                << "' for stream idx " << stream_index_ << ".";
            throw std::runtime_error("Could not flush filter chain.");
        }
    } else if (frame.type() == kMediaTypeSeekCommand) {
        ZUVBEAM_LOG(logging::kInfo) << "AUDIO FILTER: Will reconfigure filters and output for new seek-time "
                                    << frame.seek_time << ".";
        // Comes first, as both calls below derive their start from it. The count rises only when
        // they are done, so a waiter that sees it finds the new read position in place.
        start_time_ = frame.seek_time;
        create_audio_filter();
        reset_output_ringbuffer();
        {
            // Counted under the waiters' lock, so that no wake-up is lost.
            std::lock_guard lock(mutex_);
            ++seek_count_;
        }
        condition_.notify_all();
        return;
    } else {
        // This call takes its own reference and leaves the caller's frame intact, so that run can
        // return the frame to the decoder afterwards.
        const int result = av_buffersrc_write_frame(source_, frame.av_frame());
        if (result < 0) {
            ZUVBEAM_LOG(logging::kError)
                << "Error adding frame to audio filter chain '" << utils::lav_error_text(result)
                << "' for stream idx " << stream_index_ << ".";
            throw std::runtime_error("Could not add frame to filter chain.");
        }
    }
    drain_sink();
}

// The worker's loop. A standard exception from reading or handling ends it and is logged here,
// since one that left the thread function would terminate the process.
void AudioOutput::run() {
    const std::string id = thread_text();
    // Linux allows 15 characters in a thread name; this one has 13.
    pthread_setname_np(pthread_self(), "ZUVBeam audio");
    ZUVBEAM_LOG(logging::kInfo) << "Entered audio output thread (" << id << ") for stream " << stream_index_
                                << ".";
    try {
        while (state_ != kStopped) {
            lav::Frame frame = decoder_->read_from_decoder_queue();
            handle(frame);
            // Hands the frame back once handle is done with it; it must not be used after the
            // move.
            decoder_->put_back_to_decoder_queue(std::move(frame));
        }
    } catch (const std::exception &error) {
        ZUVBEAM_LOG(logging::kError) << "Audio output thread caught exception :'" << error.what() << ".";
    }
    // Reached both by the loop's normal end and after a caught exception, so state() tells other
    // threads that no more audio will come.
    state_ = kStopped;
    ZUVBEAM_LOG(logging::kInfo) << "Audio output thread is done (" << id << ") for stream " << stream_index_
                                << ".";
}

} // namespace zuv::beam
