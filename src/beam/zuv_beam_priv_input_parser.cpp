#include "beam/zuv_beam_priv_input_parser.h"

#include "beam/Logging.h"
#include "beam/zuv_beam_priv_wait.h"
#include "platform/base/ZUVString.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <thread>

namespace zuv::beam {

using audio_engine::Time;

namespace {

using logging::log_and_throw_invalid_argument;
using logging::log_and_throw_runtime_error;

constexpr uint32_t kFormat24RGB = ZUVPixelFormat_24RGB;
constexpr uint32_t kFormat32ARGB = ZUVPixelFormat_32ARGB;

bool is_accepted_input_pixel_format(uint32_t format) {
    return format == kFormat24RGB || format == kFormat32ARGB || format == ZUVPixelFormat_2vuy ||
           format == ZUVPixelFormat_420v || format == ZUVPixelFormat_BGRA;
}

Time host_time() {
    return Time(ZUVClockGetTime(ZUVClockGetHostTimeClock()));
}

int32_t verbosity() {
    return logging::Core::get().verbosity_level();
}

// The frame durations the pacing is built for: positive, at most five seconds.
bool is_usable_frame_duration(const Time &duration) {
    return duration.is_valid() && duration > Time::kZero() && duration <= Time(5, 1);
}

AVPixelFormat av_format_of(uint32_t pixelFormat) {
    if (pixelFormat == ZUVPixelFormat_y420) return AV_PIX_FMT_YUV420P;
    return static_cast<AVPixelFormat>(lav::Filter::av_pix_fmt_from_cm(pixelFormat));
}

// The planes of a locked buffer as libswscale takes them.
void plane_pointers(ZUVPixelBufferRef buffer, uint8_t *data[4], int strides[4]) {
    for (int i = 0; i < 4; ++i) {
        data[i] = nullptr;
        strides[i] = 0;
    }
    const size_t planes = ZUVPixelBufferGetPlaneCount(buffer);
    if (planes == 0) {
        data[0] = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
        strides[0] = int(ZUVPixelBufferGetBytesPerRow(buffer));
        return;
    }
    for (size_t i = 0; i < planes && i < 4; ++i) {
        data[i] = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(buffer, i));
        strides[i] = int(ZUVPixelBufferGetBytesPerRowOfPlane(buffer, i));
    }
}

} // namespace

std::string fourcc_message_text(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        if (c == 0) break;
        text += c;
    }
    return text;
}

std::ostream &operator<<(std::ostream &out, InputParser::MissingFramePolicy policy) {
    switch (policy) {
    case InputParser::kRepeatLast:
        return out << "repeat_last";
    case InputParser::kInsertWhite:
        return out << "insert_white";
    case InputParser::kInsertBlack:
        return out << "insert_black";
    case InputParser::kInsertRed:
        return out << "insert_red";
    }
    return out << "<unknown>";
}

void convert_frame(ZUVPixelBufferRef source, ZUVPixelBufferRef destination) {
    if (!source || !destination) throw std::invalid_argument("Null-ptr pixel buffer for conversion.");
    const AVPixelFormat from = av_format_of(ZUVPixelBufferGetPixelFormatType(source));
    const AVPixelFormat to = av_format_of(ZUVPixelBufferGetPixelFormatType(destination));
    if (from == AV_PIX_FMT_NONE || to == AV_PIX_FMT_NONE)
        throw std::runtime_error("Could not create pixel transfer session.");
    const int sourceWidth = ZUVPixelBufferGetWidth(source), sourceHeight = ZUVPixelBufferGetHeight(source);
    const int width = ZUVPixelBufferGetWidth(destination), height = ZUVPixelBufferGetHeight(destination);
    SwsContext *context = sws_getContext(sourceWidth, sourceHeight, from, width, height, to, SWS_BICUBIC,
                                         nullptr, nullptr, nullptr);
    if (!context) throw std::runtime_error("Could not create pixel transfer session.");
    media::PixelBufferLock sourceLock(source, ZUVPixelBufferLock_ReadOnly);
    media::PixelBufferLock destinationLock(destination);
    if (!sourceLock.locked() || !destinationLock.locked()) {
        sws_freeContext(context);
        throw std::runtime_error("Could not lock pixel buffers for transfer.");
    }
    uint8_t *sourceData[4], *destinationData[4];
    int sourceStrides[4], destinationStrides[4];
    plane_pointers(source, sourceData, sourceStrides);
    plane_pointers(destination, destinationData, destinationStrides);
    const int rows = sws_scale(context, sourceData, sourceStrides, 0, sourceHeight, destinationData,
                               destinationStrides);
    sws_freeContext(context);
    if (rows <= 0) throw std::runtime_error("Pixel transfer failed.");
}

PixelBufferHolder create_frame_replacement_buffer(int32_t width, int32_t height, uint32_t pixelFormat,
                                                  uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    ZUVPixelBufferRef argb = nullptr;
    if (ZUVPixelBufferCreate(width, height, kFormat32ARGB, &argb) != ZUVPixelBufferSuccess)
        throw std::runtime_error("Could not create pixel buffer.");
    auto filled = cpp_utils::make_cfshared_and_release(argb);
    if (ZUVPixelBufferLockBaseAddress(argb, 0) != ZUVPixelBufferSuccess) throw std::runtime_error("Could not lock");
    auto *bytes = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(argb));
    const uint8_t word[4] = {alpha, red, green, blue};
    const size_t size = ZUVPixelBufferGetBytesPerRow(argb) * size_t(height);
    for (size_t offset = 0; offset + 4 <= size; offset += 4)
        std::memcpy(bytes + offset, word, 4);
    if (ZUVPixelBufferUnlockBaseAddress(argb, 0) != ZUVPixelBufferSuccess)
        throw std::runtime_error("Could not unlock");

    ZUVPixelBufferRef converted = nullptr;
    if (ZUVPixelBufferCreate(width, height, pixelFormat, &converted) != ZUVPixelBufferSuccess)
        throw std::runtime_error("Could not create pixel buffer.");
    auto result = cpp_utils::make_cfshared_and_release(converted);
    convert_frame(argb, converted);
    return result;
}

InputParser::InputParser(uint64_t inputVideoQueueSize, uint64_t startupWatermark, uint64_t audioMinNumberOfFrames,
                         uint64_t audioMaxNumberOfFrames, const Time &firstInputPresentationTimeStamp,
                         const Time &frameDuration, ZUVClockRef masterClock, ZUVFormatDescriptionRef inputAudioFormat,
                         ZUVFormatDescriptionRef inputVideoFormat, std::shared_ptr<Encoder> audioEncoder,
                         std::shared_ptr<Encoder> videoEncoder, std::vector<std::unique_ptr<SampleFilter>> filters,
                         MissingFramePolicy policy, std::shared_ptr<InputQueueNotificationFifo> notifications)
    : audio_min_frames_(audioMinNumberOfFrames), audio_max_frames_(audioMaxNumberOfFrames),
      startup_watermark_(startupWatermark), first_input_pts_(firstInputPresentationTimeStamp),
      next_expected_video_pts_(firstInputPresentationTimeStamp),
      next_expected_audio_pts_(firstInputPresentationTimeStamp), audio_encoder_(std::move(audioEncoder)),
      video_encoder_(std::move(videoEncoder)), policy_(policy), last_video_pts_put_(kZUVMediaTimeInvalid),
      last_audio_sample_pts_put_(kZUVMediaTimeInvalid), frame_duration_(frameDuration),
      filters_(std::move(filters)), notifications_(std::move(notifications)), master_clock_(masterClock) {
    if (inputVideoQueueSize == 0)
        log_and_throw_invalid_argument("Invalid video queue size '" + std::to_string(inputVideoQueueSize) + "'.", "Invalid video queue size.");
    video_queue_ = std::make_unique<frame_bender::CircularFifo<SampleBufferHolder>>(inputVideoQueueSize);
    ZUVBEAM_LOG(logging::kInfo) << "Input parser's video buffer is '" << inputVideoQueueSize << "' elements large.";
    ZUVBEAM_LOG(logging::kInfo) << "Input parser's video startup watermark level is '" << startupWatermark
                                << "' number of elements.";

    if (audio_min_frames_ == 0)
        log_and_throw_invalid_argument("Invalid value of minimum nubmer of audio input frames.", "Minimum number of audio input frames is invalid.");
    if (audio_max_frames_ == 0)
        log_and_throw_invalid_argument("Invalid value of maximum nubmer of audio input frames.", "Maximum number of audio input frames is invalid.");
    if (audio_max_frames_ < audio_min_frames_)
        log_and_throw_invalid_argument("Max. number of audio input frame is less than minimum number of frames.",
               "Max is less then min for audio input frames.");
    if (startup_watermark_ == 0)
        log_and_throw_invalid_argument("Invalid video queue startup watermark level '0'.", "Invalid video queue startup watermark level.");
    if (!is_usable_frame_duration(frame_duration_)) {
        std::ostringstream text;
        text << "Invalid output video frame duration '" << frame_duration_ << ".";
        log_and_throw_invalid_argument(text.str(), "Invalid output video frame duration.");
    }
    if (!audio_encoder_) log_and_throw_invalid_argument("Encountered invalid audio encoder reference.", "Invalid audio encoder.");
    if (!video_encoder_) log_and_throw_invalid_argument("Encountered invalid video encoder reference.", "Invalid video encoder.");
    if (!master_clock_) log_and_throw_invalid_argument("Output clock is nullptr.", "Invalid output clock");
    if (!inputAudioFormat) log_and_throw_invalid_argument("Audio input format is nullptr.", "Audio input format is not valid.");
    const uint32_t audioType = ZUVFormatDescriptionGetMediaType(inputAudioFormat);
    if (audioType != ZUVMediaType_Audio)
        log_and_throw_invalid_argument("Audio format does not describe an audio stream. Instead, its media type is '" +
                   fourcc_message_text(audioType),
               "Invalid audio input format description.");
    const ZUVAudioStreamDescription *asbd = ZUVAudioFormatDescriptionGetStreamBasicDescription(inputAudioFormat);
    if (!asbd) log_and_throw_runtime_error("ASBD is unexpectedly nullptr.", "Null-ptr access through ASBD.");
    if (asbd->formatID != ZUVAudioFormat_LinearPCM)
        log_and_throw_invalid_argument("Input audio format does not describe a PCM format. A PCM format is required.",
               "Invalid audio input format description.");
    sample_rate_ = asbd->sampleRate;
    if (int32_t(sample_rate_) < 1) log_and_throw_invalid_argument("Invalid audio sample rate.", "Invalid audio input format description.");

    const uint64_t audioCapacity = uint64_t(samples_in(frame_duration_ * int32_t(inputVideoQueueSize))) /
                                       audio_min_frames_ + 1;
    ZUVBEAM_LOG(logging::kInfo) << "Input parser's audio buffer is '" << audioCapacity << "' elements large.";
    audio_queue_ = std::make_unique<frame_bender::CircularFifo<SampleBufferHolder>>(audioCapacity);

    if (!inputVideoFormat) log_and_throw_invalid_argument("Video input format is nullptr.", "Video input format is not valid.");
    const uint32_t videoType = ZUVFormatDescriptionGetMediaType(inputVideoFormat);
    if (videoType != ZUVMediaType_Video)
        log_and_throw_invalid_argument("Video input format does not describe a video stream. Instead, its media type is '" +
                   fourcc_message_text(videoType),
               "Invalid video input format description.");
    const uint32_t pixelFormat = ZUVFormatDescriptionGetMediaSubType(inputVideoFormat);
    if (!is_accepted_input_pixel_format(pixelFormat))
        log_and_throw_invalid_argument("Unsupported pixel format: '" + fourcc_message_text(pixelFormat) + "'.",
               "Unsupported input video pixel format.");

    input_audio_format_ = FormatDescriptionHolder(inputAudioFormat);
    input_video_format_ = FormatDescriptionHolder(inputVideoFormat);
    const ZUVVideoDimensions size = ZUVVideoFormatDescriptionGetDimensions(inputVideoFormat);
    const uint8_t full = 255;
    switch (policy_) {
    case kInsertWhite:
        replacement_image_ = create_frame_replacement_buffer(size.width, size.height, pixelFormat, full, full, full, full);
        break;
    case kInsertRed:
        replacement_image_ = create_frame_replacement_buffer(size.width, size.height, pixelFormat, full, 0, 0, full);
        break;
    default:
        replacement_image_ = create_frame_replacement_buffer(size.width, size.height, pixelFormat, 0, 0, 0, full);
        break;
    }
    ZUVFormatDescriptionRef replacementFormat = nullptr;
    if (ZUVVideoFormatDescriptionCreateForImageBuffer(replacement_image_.get(), &replacementFormat) !=
        ZUVFormatDescriptionSuccess)
        throw std::runtime_error("Could not create format description of replacement frame.");
    replacement_format_ = cpp_utils::make_cfshared_and_release(replacementFormat);

    timer_ = std::make_unique<Timer>(master_clock_, frame_duration_, [this] { parse(); }, "InputParser");
    ZUVBEAM_LOG(logging::kInfo) << "Created input parser, using missing frame policy '" << policy_ << "'.";
    timer_->start();
}

InputParser::~InputParser() {
    if (notifications_) notifications_->cancel();
    timer_.reset();
}

int64_t InputParser::samples_in(const Time &time) const {
    return time.rescale(int32_t(sample_rate_)).value();
}

void InputParser::parse() {
    if (valid_) {
        if (!running_) {
            const uint64_t fill = video_queue_->element_count();
            if (fill >= startup_watermark_) {
                ZUVBEAM_LOG(logging::kInfo) << "Video queue in input parser reached '" << fill << "' elements ("
                                            << startup_watermark_ << " required for startup). Starting to parse.";
                ZUVBEAM_LOG(logging::kInfo) << "First expected PTS for video is '" << first_input_pts_ << "'.";
                running_ = true;
            }
        } else {
            const uint64_t every = uint64_t(5) * uint64_t(frame_duration_.denominator()) /
                                   uint64_t(frame_duration_.value());
            if (every > 0 && tick_counter_ % every == 0 && verbosity() >= 1)
                ZUVBEAM_LOG(logging::kInfo)
                    << "PIPE == Parser input: video = [" << video_queue_->element_count() << " / "
                    << video_queue_->capacity() << "], " << "audio = [" << audio_queue_->element_count() << " / "
                    << audio_queue_->capacity() << "].";
            parse_video();
            parse_audio();
            ++tick_counter_;
        }
    }
    ticks_done_.fetch_add(1);
}

SampleBufferHolder InputParser::pop_video_from_input_buffer() {
    SampleBufferHolder sample;
    if (!video_queue_->pop(sample)) return {};
    if (notifications_) {
        InputQueueAlteredNotification note{ZUVSampleBufferGetPresentationTimeStamp(sample.get()),
                                           ZUVSampleBufferGetDuration(sample.get())};
        if (!notifications_->push_element(std::move(note)) && verbosity() >= 2)
            ZUVBEAM_LOG(logging::kInfo) << "Dropped notification of input buffer being consumed for PTS = "
                                        << note.presentation_time_stamp.value << "/"
                                        << note.presentation_time_stamp.timescale << ".";
    }
    return sample;
}

SampleBufferHolder InputParser::pop_audio_from_input_buffer() {
    SampleBufferHolder sample;
    if (!audio_queue_->pop(sample)) return {};
    return sample;
}

SampleBufferHolder InputParser::make_replacement_sample() const {
    ZUVSampleTimingInfo timing{frame_duration_.to_cmtime(), next_expected_video_pts_.to_cmtime(), kZUVMediaTimeInvalid};
    ZUVSampleBufferRef sample = nullptr;
    if (ZUVSampleBufferCreateForImageBuffer(replacement_image_.get(), replacement_format_.get(), &timing, &sample) !=
        ZUVSampleBufferSuccess)
        log_and_throw_runtime_error("Could not create replacement sample buffer.", "Failed to create replacement sample buffer.");
    return cpp_utils::make_cfshared_and_release(sample);
}

void InputParser::parse_video() {
    SampleBufferHolder current = early_video_sample_ ? std::move(early_video_sample_) : pop_video_from_input_buffer();
    early_video_sample_.reset();
    if (logging::tracing()) {
        std::ostringstream pts;
        if (current)
            pts << Time(ZUVSampleBufferGetPresentationTimeStamp(current.get()));
        else
            pts << "n/a (dropped)";
        ZUVBEAM_LOG(logging::kInfo) << "TS == Parse video: PTS = " << pts.str() << ", expected PTS = "
                                    << next_expected_video_pts_ << ", host time = " << host_time()
                                    << ", timebase time = " << timer_->current_time_of_timebase() << ".";
    }
    while (current) {
        const Time pts(ZUVSampleBufferGetPresentationTimeStamp(current.get()));
        if (pts < next_expected_video_pts_) {
            current = pop_video_from_input_buffer();
            continue;
        }
        if (pts > next_expected_video_pts_) {
            if (verbosity() >= 2)
                ZUVBEAM_LOG(logging::kInfo) << "Got video sample @ " << pts << " too early, caching it for next time.";
            early_video_sample_ = std::move(current);
            current.reset();
        }
        break;
    }

    SampleBufferHolder output;
    if (current) {
        output = std::move(current);
    } else {
        if (verbosity() >= 2)
            ZUVBEAM_LOG(logging::kInfo) << "Missing input video frame at PTS " << next_expected_video_pts_
                                        << ". Applying missing frame policy '" << policy_ << "'";
        output = make_replacement_sample();
        missed_video_frames_.fetch_add(1);
    }

    if (policy_ == kRepeatLast) {
        ZUVPixelBufferRef image = ZUVSampleBufferGetImageBuffer(output.get());
        if (!image)
            log_and_throw_runtime_error("The CVImageBuffer contained in the video sample buffer does is not a CVPixelBuffer.",
                 "Unexpected container for CVImageBuffer base class.");
        if (image != replacement_image_.get()) {
            ZUVFormatDescriptionRef format = nullptr;
            if (ZUVVideoFormatDescriptionCreateForImageBuffer(image, &format) != ZUVFormatDescriptionSuccess)
                log_and_throw_runtime_error("Could not create replacement sample buffer.", "Failed to create replacement sample buffer.");
            replacement_format_ = cpp_utils::make_cfshared_and_release(format);
            replacement_image_ = PixelBufferHolder(image);
        }
    }

    if (SampleBufferHolder filtered = handle_parsed_video_frame(output.get())) video_encoder_->encode(filtered.get());
    next_expected_video_pts_ += frame_duration_;
}

SampleBufferHolder InputParser::handle_parsed_video_frame(ZUVSampleBufferRef sample) {
    if (filters_.empty()) return SampleBufferHolder(sample);
    return run_filters_from(0, sample);
}

SampleBufferHolder InputParser::run_filters_from(size_t index, ZUVSampleBufferRef sample) {
    filters_[index]->put_sample(sample);
    if (index + 1 == filters_.size()) return filters_[index]->copy_sample_from_output();
    SampleBufferHolder last;
    while (SampleBufferHolder out = filters_[index]->copy_sample_from_output())
        if (SampleBufferHolder result = run_filters_from(index + 1, out.get())) last = std::move(result);
    return last;
}

InputParser::TimeRange InputParser::timerange_from_audio_sample_buffer(ZUVSampleBufferRef sample) const {
    Time perSample(ZUVSampleBufferGetDuration(sample));
    if (!perSample.is_valid() || perSample.is_zero()) perSample = Time(1, int32_t(sample_rate_));
    const int64_t count = ZUVSampleBufferGetNumSamples(sample);
    return {Time(ZUVSampleBufferGetPresentationTimeStamp(sample)), perSample * int32_t(count)};
}

bool InputParser::timerange_overlaps_timerange(const TimeRange &a, const TimeRange &b) {
    const Time start = a.start > b.start ? a.start : b.start;
    const Time end = a.end() < b.end() ? a.end() : b.end();
    return end > start;
}

void InputParser::parse_audio() {
    const Time video = next_expected_video_pts_;
    Time &audio = next_expected_audio_pts_;
    if (video < audio) {
        if (verbosity() >= 2)
            ZUVBEAM_LOG(logging::kInfo) << "Next expected video PTS is smaller than next expected audio PTS: " << video
                                        << " vs. " << audio << ". Skipping audio parsing.";
        return;
    }
    const TimeRange interest{audio, video - audio};
    SampleBufferHolder current = early_audio_sample_ ? std::move(early_audio_sample_) : pop_audio_from_input_buffer();
    early_audio_sample_.reset();
    if (!current) {
        if (verbosity() >= 2) ZUVBEAM_LOG(logging::kInfo) << "Audio was not available @ " << audio << ".";
        missed_audio_samples_.fetch_add(uint64_t(samples_in(video - audio)));
        audio = video;
        return;
    }
    if (logging::tracing())
        ZUVBEAM_LOG(logging::kInfo) << "TS == Parse audio: PTS = "
                                    << Time(ZUVSampleBufferGetPresentationTimeStamp(current.get()))
                                    << ", expected PTS = " << audio << ".";

    int64_t dropped = 0;
    while (current && timerange_from_audio_sample_buffer(current.get()).end() <= audio) {
        dropped += ZUVSampleBufferGetNumSamples(current.get());
        current = pop_audio_from_input_buffer();
    }
    if (dropped > 0 && verbosity() >= 2)
        ZUVBEAM_LOG(logging::kInfo) << "Dropped " << dropped << " audio samples @ " << audio << ".";

    while (current) {
        const TimeRange range = timerange_from_audio_sample_buffer(current.get());
        if (!timerange_overlaps_timerange(range, interest)) {
            early_audio_sample_ = std::move(current);
            break;
        }
        if (range.start < audio)
            ZUVBEAM_LOG(logging::kWarning) << "Audio samples excess between '" << range.start << "' and '" << audio << "'";
        if (range.start > audio) count_missing_audio(audio, range.start);
        audio_encoder_->encode(current.get());
        audio = range.end();
        current = pop_audio_from_input_buffer();
    }

    if (audio < interest.end() && verbosity() >= 2)
        ZUVBEAM_LOG(logging::kInfo) << "Audio was not fully available to cover interest range [start = "
                                    << interest.start << ", duration=" << interest.duration << "].";
    // A buffer queued behind the one that filled the tick leaves its gap here.
    if (early_audio_sample_) {
        const Time start(ZUVSampleBufferGetPresentationTimeStamp(early_audio_sample_.get()));
        if (start > audio) {
            count_missing_audio(audio, start);
            audio = start;
        }
    }
}

void InputParser::count_missing_audio(const Time &from, const Time &to) {
    ZUVBEAM_LOG(logging::kWarning) << "Missing audio samples between '" << from << "' and '" << to << "'";
    missed_audio_samples_.fetch_add(uint64_t(samples_in(to - from)));
}

bool InputParser::put_video(ZUVSampleBufferRef sampleBuffer) {
    if (!sampleBuffer) throw std::invalid_argument("Null-ptr sample buffer.");
    if (flushing_) log_and_throw_runtime_error("Attempt to put video while already flushing...", "Attempt to put media while flushing.");
    const Time pts(ZUVSampleBufferGetPresentationTimeStamp(sampleBuffer));
    if (!pts.is_valid()) {
        ZUVBEAM_LOG(logging::kError) << "Presentation time stamp of input video sample buffer is not valid.";
        throw std::invalid_argument("PTS has to be valid.");
    }
    if (logging::tracing())
        ZUVBEAM_LOG(logging::kInfo) << "TS == Put video: " << pts << ", host time = " << host_time()
                                    << ", , timebase time = " << timer_->current_time_of_timebase() << ".";
    const ZUVMediaTime duration = ZUVSampleBufferGetDuration(sampleBuffer);
    if (ZUVMediaTimeCompare(duration, frame_duration_.to_cmtime()) != 0) {
        std::ostringstream text;
        text << "Unexpected duration '" << Time(duration) << "' for video sample buffer. Expected '" << frame_duration_
             << "'.";
        log_and_throw_runtime_error(text.str(), "Unexpected duration for video sample buffer.");
    }
    if (last_video_pts_put_.is_valid() && !(pts > last_video_pts_put_))
        ZUVBEAM_LOG(logging::kWarning) << "Presentation timestamp is not monotonically increasing: current = " << pts
                                       << ", previous = " << last_video_pts_put_ << ".";
    last_video_pts_put_ = pts;
    return video_queue_->push_element(SampleBufferHolder(sampleBuffer));
}

bool InputParser::put_audio(ZUVSampleBufferRef sampleBuffer) {
    if (!sampleBuffer) throw std::invalid_argument("Null-ptr sample buffer.");
    if (flushing_) log_and_throw_runtime_error("Attempt to put audio while already flushing...", "Attempt to put media while flushing.");
    const int64_t count = ZUVSampleBufferGetNumSamples(sampleBuffer);
    if (count == 0) {
        ZUVBEAM_LOG(logging::kError) << "Sample buffer does not contain any samples.";
        throw std::invalid_argument("Unexpected number of samples in sample buffer.");
    }
    if (uint64_t(count) > audio_max_frames_) {
        ZUVBEAM_LOG(logging::kError) << "Sample buffer contains " << count
                                     << " of audio samples which is larger than the user-specified maximum possible "
                                        "number of audio frames ("
                                     << audio_max_frames_ << ").";
        throw std::invalid_argument("Too many input audio samples contained in sample buffer.");
    }
    if (uint64_t(count) < audio_min_frames_) {
        ZUVBEAM_LOG(logging::kError) << "Sample buffer contains " << count
                                     << " of audio samples which is less than the user-specified minimum possible "
                                        "number of audio frames ("
                                     << audio_min_frames_ << ").";
        throw std::invalid_argument("Too few input audio samples contained in sample buffer.");
    }
    if (ZUVSampleBufferGetTimingEntryCount(sampleBuffer) > 1)
        log_and_throw_runtime_error("Input audio sample buffer has more than one timing info structs.",
             "Audio sample buffer's timing information is too complex.");
    const Time pts(ZUVSampleBufferGetPresentationTimeStamp(sampleBuffer));
    if (!pts.is_valid())
        log_and_throw_runtime_error("Audio input sample buffer doesn't carry a valid presentation time stamp.",
             "Audio input sample buffer's are required to have a valid presentation time stamp.");
    if (Time(ZUVSampleBufferGetDecodeTimeStamp(sampleBuffer)).is_valid())
        ZUVBEAM_LOG(logging::kWarning)
            << "Decode timestamps of input audio sample buffers should be invalid, found a valid value.";
    if (logging::tracing())
        ZUVBEAM_LOG(logging::kInfo) << "TS == Put audio: " << pts << ", num_sample = " << count
                                    << ", , host time = " << host_time()
                                    << ", , timebase time = " << timer_->current_time_of_timebase() << ".";
    if (last_audio_sample_pts_put_.is_valid() && !(pts > last_audio_sample_pts_put_))
        ZUVBEAM_LOG(logging::kWarning) << "Presentation timestamp is not monotonically increasing: current = " << pts
                                       << ", previous = " << last_audio_sample_pts_put_ << ".";
    Time perSample(ZUVSampleBufferGetDuration(sampleBuffer));
    if (!perSample.is_valid()) perSample = Time(1, int32_t(sample_rate_));
    last_audio_sample_pts_put_ = pts + perSample * int32_t(count - 1);
    return audio_queue_->push_element(SampleBufferHolder(sampleBuffer));
}

void InputParser::drain_filters() {
    for (size_t index = 0; index < filters_.size(); ++index) {
        filters_[index]->put_sample(static_cast<ZUVSampleBufferRef>(nullptr));
        while (SampleBufferHolder out = filters_[index]->copy_sample_from_output()) {
            if (index + 1 < filters_.size())
                filters_[index + 1]->put_sample(out.get());
            else
                video_encoder_->encode(out.get());
        }
    }
}

void InputParser::stop(bool flush, bool wait_for_queues) {
    if (!running_) {
        ZUVBEAM_LOG(logging::kInfo) << "Did not stop input parser, already stopped.";
        return;
    }
    if (!flush) {
        timer_->stop();
        running_ = false;
        ZUVBEAM_LOG(logging::kInfo) << "Stopped input parser.";
        return;
    }
    ZUVBEAM_LOG(logging::kInfo) << "Flushing input parser...";
    flushing_ = true;
    if (wait_for_queues) {
        const Time limit = frame_duration_ * int32_t(video_queue_->capacity()) * 3;
        if (!utils::wait_while_busy(limit, [&] {
                return audio_queue_->element_count() > 0 && video_queue_->element_count() > 0;
            }))
            ZUVBEAM_LOG(logging::kError) << "Timeout occurred for flushing input buffer. Just continuing to stop.";
    }
    timer_->stop();
    drain_filters();
    running_ = false;
    ZUVBEAM_LOG(logging::kInfo) << "... done flushing.";
}

} // namespace zuv::beam

std::string zuv::cpp_utils::make_string_from_cfstring(ZUVStringRef string) {
    if (!string) throw std::runtime_error("CFString to std::string conversion failed.");
    return std::string(ZUVStringGetUTF8(string), ZUVStringGetByteLength(string));
}
