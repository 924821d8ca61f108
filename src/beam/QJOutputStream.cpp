/*
 * Builds, feeds, monitors and tears down an output stream that filters and encodes video, encodes
 * audio and hands both encoders to a muxer. Creation checks the arguments, parses the optional
 * properties, then makes the video encoder, filters, audio encoder, muxer, notification thread and
 * input parser in that order, since later parts need earlier ones. Samples then enter through the
 * input parser, unless the stream's status holds an error code, which put calls return instead.
 * The muxer's failure handler sets that status. Destruction stops the parser, flushes the encoders
 * and stops the muxer before the parts are freed.
 */
#include "beam/QJOutputStream.h"

#include "beam/BeamRuntimeError.h"
#include "beam/LavInit.h"
#include "beam/Logging.h"
#include "beam/ZUVBeamVersion.h"
#include "platform/media/ZUVCompressionProperties.h"
#include "platform/media/ZUVMediaClock.h"
#include "platform/media/ZUVMediaTimeValue.h"
#include "beam/zuv_beam_priv_aac_encoder.h"
#include "beam/zuv_beam_priv_h264_encoder.h"
#include "beam/zuv_beam_priv_ipp_filter.h"
#include "beam/zuv_beam_priv_output_stream.h"

#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>

using zuv::Value;
using zuv::audio_engine::Time;
using namespace zuv::beam;

// The OutputStream_ keys from here to the missing video policy are looked up by
// parse_output_stream_properties in the stream properties dictionary.
const char *const kQJOutputStreamPropertyKey_InputVideoQueueSize = "OutputStream_InputVideoQueueSize";
const char *const kQJOutputStreamPropertyKey_InputVideoQueueStartupWatermark =
    "OutputStream_InputVideoQueueStartupWatermark";
const char *const kQJOutputStreamPropertyKey_InputAudioMinNumberOfFrames = "OutputStream_InputAudioMinNumberOfFrames";
const char *const kQJOutputStreamPropertyKey_InputAudioMaxNumberOfFrames = "OutputStream_InputAudioMaxNumberOfFrames";
const char *const kQJOutputStreamPropertyKey_MasterClock = "OutputStream_MasterClock";
const char *const kQJOutputStreamPropertyKey_FirstInputPresentationTimeStamp =
    "OutputStream_FirstInputPresentationTimeStamp";
const char *const kQJOutputStreamPropertyKey_MissingVideoPolicy = "OutputStream_MissingVideoPolicy";
// These four are values for the missing video policy key, not keys themselves; the parser compares
// them as text.
const char *const kQJMissingVideoPolicy_RepeatLast = "MissingVideoPolicy_RepeatLast";
const char *const kQJMissingVideoPolicy_InsertWhite = "MissingVideoPolicy_InsertWhite";
const char *const kQJMissingVideoPolicy_InsertBlack = "MissingVideoPolicy_InsertBlack";
const char *const kQJMissingVideoPolicy_InsertRed = "MissingVideoPolicy_InsertRed";
const char *const kQJVideoCodecPropertyKey_ForceSoftwareEncoding = "OutputStream_ForceSoftwareEncoding";
// Looked up in the audio codec dictionary, not the stream properties, and mandatory there:
// creation is refused without a readable number.
const char *const kQJAudioCodecPropertyKey_BitRate = "AudioCodec_BitRate";
const char *const kQJCMSampleBufferAttachmentKey_CEA708CCData = "QJCMSampleBufferAttachmentKey_CEA708CCData";

namespace {

// Samples per channel in one encoded AAC packet; used to convert a time span into a number of
// packets when the audio queue is sized.
constexpr int32_t kAudioEncoderFrameSize = 1024;

// A signed 32-bit number of a dictionary value; false for anything else.
bool read_int32(const Value *value, int32_t &out) {
    // A null value counts as unreadable, so the result of a dictionary find can be passed in
    // directly without a check.
    if (!value || !value->isNumber()) return false;
    const double number = value->toReal();
    // The range is tested on the double before narrowing, so 3000000000 is refused instead of
    // wrapping to a negative number. On failure out keeps its old value, which callers use as
    // their default.
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) return false;
    out = int32_t(value->toInteger());
    return true;
}

void log_error(const std::string &text) {
    ZUVBEAM_LOG(logging::kError) << text;
}

const void *pointer_text(const void *pointer) {
    // Converts to const void pointer so that a stream prints the address, whatever type the
    // pointer had.
    return pointer;
}

// Refused before anything is built: the message at error severity, then the code.
struct Refusal {
    // Becomes the return value of priv_create_output_stream unchanged. The struct does not derive
    // from std::exception, so it needs its own catch clause.
    int32_t code;
};

// Being noreturn, it lets the checks in priv_create_output_stream stand as plain guards: code
// after a refused null pointer can rely on the pointer being set.
[[noreturn]] void refuse(const std::string &text, int32_t code) {
    log_error(text);
    throw Refusal{code};
}

// The parsed int32 property, or the default when absent; false after logging a bad one.
bool read_positive_property(const Value &dictionary, const char *key, const char *keyName, int32_t &out,
                            bool &present) {
    // Three outcomes matter to callers: an absent key returns true with present false and out
    // untouched, a good value returns true with out replaced, and a bad one returns false with out
    // untouched. Zero and negative numbers are bad.
    const Value *value = dictionary.find(key);
    present = value != nullptr;
    if (!value) return true;
    int32_t number = 0;
    const bool readable = read_int32(value, number);
    if (!readable || number <= 0) {
        std::ostringstream text;
        // For a value that is not a number in int32 range, the message shows 0, because number was
        // never written.
        text << "Invalid value encountered for " << keyName << ": " << number << ".";
        log_error(text.str());
        return false;
    }
    out = number;
    return true;
}

// Body of the notification thread. It takes notes from the queue one at a time and runs the
// client's callback on this thread, so a slow callback delays the notes behind it. Canceling the
// queue is the way to end the loop.
void input_queue_has_been_altered_perform_notification(QJOutputStreamRef stream) {
    for (;;) {
        InputQueueAlteredNotification note;
        try {
            stream->notification_queue->pop(note, true);
        } catch (const zuv::frame_bender::CanceledFifoError &) {
            ZUVBEAM_LOG(logging::kInfo) << "Notification queue for output stream '" << pointer_text(stream)
                                        << "' has been canceled.";
            return;
        }
        stream->callback(stream, stream->user_data, note.presentation_time_stamp, note.duration);
        // The level is tested first so that the host clock is read and the text built just when
        // such detailed logging is wanted.
        if (logging::Core::get().verbosity_level() >= 3)
            ZUVBEAM_LOG(logging::kInfo) << "Altered input-queue notification fired with PTS = "
                                        << Time(note.presentation_time_stamp) << ", duration = " << Time(note.duration)
                                        << ", host time =" << Time(ZUVClockGetTime(ZUVClockGetHostTimeClock())) << ".";
    }
}

// Canceling has to come before joining: the thread may be waiting in pop, and the join would then
// wait for it indefinitely. Without a callback there is neither queue nor thread and this does
// nothing. It must run on another thread than the notification thread, since a thread cannot join
// itself.
void stop_notification_thread(QJOutputStreamRef stream) {
    if (stream->notification_queue) stream->notification_queue->cancel();
    if (stream->notification_thread.joinable()) stream->notification_thread.join();
}

// Frees a stream in the order its parts depend on each other.
void free_stream(QJOutputStreamRef stream) {
    // The notification thread reads the callback, user data and queue through the stream pointer,
    // so it has to be finished before any member is released.
    stop_notification_thread(stream);
    stream->notification_thread = std::thread();
    stream->notification_queue.reset();
    // These resets drop the stream's own references. The encoders are shared with the parser and
    // the muxer, so an encoder may live on until those are released below.
    stream->audio_encoder.reset();
    stream->video_encoder.reset();
    stream->input_parser.reset();
    // The muxer's failure handler captures the raw stream pointer, so the muxer is released while
    // the stream object still exists. Parts that were not yet built are null, and resetting them
    // has no effect, which lets a half-built stream be freed here too.
    stream->muxer.reset();
    delete stream;
}

// Maps the caller's format number to a container short name. Null covers two cases that the caller
// must separate: 4, which is accepted without a name, and numbers outside 0 to 4, which are
// refused.
const char *format_short_name(int32_t format) {
    switch (format) {
    case 0:
        return "flv";
    case 1:
        return "mpegts";
    case 2:
        return "mp4";
    case 3:
        return "mov";
    default:
        return nullptr;
    }
}

} // namespace

namespace zuv::beam {

// The host time clock is the master clock unless the properties dictionary supplies another.
OutputStreamProperties::OutputStreamProperties() : master_clock(ZUVClockGetHostTimeClock()) {}

// Used for the log line at creation. The first presentation time stamp and the missing video
// policy are not part of the text.
std::ostream &operator<<(std::ostream &out, const OutputStreamProperties &properties) {
    return out << "[input_video_queue_size = " << properties.input_video_queue_size << ", "
               << "input_video_queue_startup_watermark = " << properties.input_video_queue_startup_watermark << ", "
               << "input_audio_min_number_of_frames = " << properties.input_audio_min_number_of_frames << ", "
               << "input_audio_max_number_of_frames = " << properties.input_audio_max_number_of_frames << ", "
               << "master_clock = " << pointer_text(properties.master_clock.get()) << "]";
}

// Reads the dictionary into properties, whose current values serve as defaults for absent keys.
// Fields are stored as the reading goes on, so after a false return the struct may be partly
// updated and should be dropped, as priv_create_output_stream does. The queue size is read before
// the watermark and the minimum before the maximum, because the second of each pair is checked
// against the first.
bool parse_output_stream_properties(const Value &dictionary, OutputStreamProperties &properties) {
    bool present = false;
    if (!read_positive_property(dictionary, kQJOutputStreamPropertyKey_InputVideoQueueSize,
                                "kQJOutputStreamPropertyKey_InputVideoQueueSize", properties.input_video_queue_size,
                                present))
        return false;

    // The default follows the queue size just read: a size of 30 gives a watermark of 15. This is
    // why the queue size has to be settled first.
    int32_t watermark = properties.input_video_queue_size / 2;
    if (!read_positive_property(dictionary, kQJOutputStreamPropertyKey_InputVideoQueueStartupWatermark,
                                "kQJOutputStreamPropertyKey_InputVideoQueueStartupWatermark", watermark, present))
        return false;
    // A watermark equal to the queue size passes. With a size of 30, an explicit 30 is accepted
    // and 31 is refused, as a queue of 30 could never reach it.
    if (present && watermark > properties.input_video_queue_size) {
        std::ostringstream text;
        text << "Invalid value encountered for kQJOutputStreamPropertyKey_InputVideoQueueStartupWatermark: "
             << watermark << ", startup size can't be larger than the actual queue size ("
             << properties.input_video_queue_size << ").";
        log_error(text.str());
        return false;
    }
    properties.input_video_queue_startup_watermark = watermark;

    if (!read_positive_property(dictionary, kQJOutputStreamPropertyKey_InputAudioMinNumberOfFrames,
                                "kQJOutputStreamPropertyKey_InputAudioMinNumberOfFrames",
                                properties.input_audio_min_number_of_frames, present))
        return false;
    // Read into a local so that the stored maximum changes just after the comparison with the
    // minimum has passed. Equal minimum and maximum are allowed.
    int32_t maximum = properties.input_audio_max_number_of_frames;
    if (!read_positive_property(dictionary, kQJOutputStreamPropertyKey_InputAudioMaxNumberOfFrames,
                                "kQJOutputStreamPropertyKey_InputAudioMaxNumberOfFrames", maximum, present))
        return false;
    if (present && maximum < properties.input_audio_min_number_of_frames) {
        std::ostringstream text;
        text << "Invalid value encountered for kQJOutputStreamPropertyKey_InputAudioMaxNumberOfFrames: " << maximum
             << ", max number can't be less than the min number of audio frames ("
             << properties.input_audio_min_number_of_frames << ").";
        log_error(text.str());
        return false;
    }
    properties.input_audio_max_number_of_frames = maximum;

    if (const Value *clockValue = dictionary.find(kQJOutputStreamPropertyKey_MasterClock)) {
        ZUVClockRef clock = media::copyClockFromValue(*clockValue);
        if (!clock) {
            log_error("Invalid value encountered for kQJOutputStreamPropertyKey_MasterClock: value is not of type "
                      "CMClock.");
            return false;
        }
        // Hands the reference obtained from copyClockFromValue to the shared holder, which takes
        // over releasing it.
        properties.master_clock = cpp_utils::make_cfshared_and_release(clock);
    }

    if (const Value *first = dictionary.find(kQJOutputStreamPropertyKey_FirstInputPresentationTimeStamp)) {
        if (!first->isDictionary()) {
            log_error("Invalid value encountered for kQJOutputStreamPropertyKey_FirstInputPresentationTimeStamp: "
                      "value is not of type CFDictionary.");
            return false;
        }
        // Starting from the invalid time makes the flag test below the single check: if the
        // conversion leaves the time unset, the valid flag is missing and the dictionary is
        // refused.
        ZUVMediaTime time = kZUVMediaTimeInvalid;
        media::mediaTimeFromValue(*first, time);
        if (!(time.flags & ZUVMediaTimeFlag_Valid)) {
            log_error("Time value passed as kQJOutputStreamPropertyKey_FirstInputPresentationTimeStamp is not "
                      "valid.");
            return false;
        }
        properties.first_input_presentation_time_stamp = Time(time);
    }

    if (const Value *policy = dictionary.find(kQJOutputStreamPropertyKey_MissingVideoPolicy);
        policy && policy->isString()) {
        // Text that matches none of the four names leaves the policy as it was, and so does a
        // value that is not a string; neither makes parsing fail.
        const std::pair<const char *, InputParser::MissingFramePolicy> policies[] = {
            {kQJMissingVideoPolicy_RepeatLast, InputParser::kRepeatLast},
            {kQJMissingVideoPolicy_InsertWhite, InputParser::kInsertWhite},
            {kQJMissingVideoPolicy_InsertBlack, InputParser::kInsertBlack},
            {kQJMissingVideoPolicy_InsertRed, InputParser::kInsertRed},
        };
        for (auto &[name, value] : policies)
            if (policy->toString() == name) properties.missing_video_policy = value;
    }
    return true;
}

// Supplies the factories that QJOutputStreamCreate uses. priv_create_output_stream takes the
// builder as a parameter, so another caller can substitute its own parts without touching the
// creation logic.
OutputStreamBuilder OutputStreamBuilder::library() {
    OutputStreamBuilder builder;
    builder.video_encoder = [](const VideoEncoderSettings &settings) -> std::shared_ptr<Encoder> {
        return std::make_shared<AppleH264Encoder>(settings.width, settings.height, settings.frame_duration,
                                                  settings.packet_queue_size, settings.codec_properties);
    };
    builder.filters = [](ZUVFormatDescriptionRef input, ZUVFormatDescriptionRef encoderInput, const Time &frameDuration) {
        // The planar filter deinterlaces and converts pictures of the encoder's size;
        // pictures it cannot take ('420v', or of another size) go through libav's filters,
        // which also scale.
        std::vector<std::unique_ptr<SampleFilter>> filters;
        const ZUVVideoDimensions inputSize = ZUVVideoFormatDescriptionGetDimensions(input);
        const ZUVVideoDimensions encoderSize = ZUVVideoFormatDescriptionGetDimensions(encoderInput);
        const uint32_t code = ZUVFormatDescriptionGetMediaSubType(input);
        // Exactly one filter is chosen. For example, a BGRA input of 1920x1080 with an encoder
        // size of 1920x1080 takes the planar filter, while the same input with an encoder size of
        // 1280x720 goes to the libav one.
        if (code != ZUVPixelFormat_420v && inputSize.width == encoderSize.width &&
            inputSize.height == encoderSize.height)
            filters.push_back(std::make_unique<IntelIppFilter>(input, encoderInput,
                                                               IntelIppFilter::DeinterlaceMode::blend_three_fields));
        else
            filters.push_back(std::make_unique<lav::Filter>(input, frameDuration.to_cmtime(),
                                                            frameDuration.to_cmtime(), encoderInput, ""));
        return filters;
    };
    builder.audio_encoder = [](const AudioEncoderSettings &settings) -> std::shared_ptr<Encoder> {
        return std::make_shared<lav::AACExperimentalEncoder>(&settings.input_description, settings.sample_rate,
                                                             settings.channels, settings.bit_rate,
                                                             settings.packet_queue_size, settings.max_input_frames,
                                                             settings.delay);
    };
    // The short name may be null, which happens for format 4. Both encoders are shared with the
    // stream, and the failure handler is the route by which muxer errors reach the stream's
    // status.
    builder.muxer = [](const char *shortName, const char *url, const Time &frameDuration, ZUVClockRef clock,
                       std::shared_ptr<Encoder> audio, std::shared_ptr<Encoder> video, uint64_t watermark,
                       std::function<void(int)> failureHandler) {
        return std::make_unique<lav::Muxer>(shortName, url, frameDuration, clock, std::move(audio), std::move(video),
                                            watermark, std::move(failureHandler));
    };
    return builder;
}

int32_t priv_create_output_stream(const char *url, int32_t format, ZUVMediaTime videoFrameDuration,
                                  ZUVVideoDimensions outputDimensions, ZUVFormatDescriptionRef inputVideoFormat,
                                  uint32_t videoCodec, ZUVValueRef videoCodecProperties,
                                  ZUVFormatDescriptionRef inputAudioFormat, uint32_t audioCodec,
                                  ZUVValueRef audioCodecProperties, ZUVValueRef streamProperties,
                                  QJOutputStreamInputQueueAlteredCallback callback, void *userData,
                                  QJOutputStreamRef *outStream, const OutputStreamBuilder &builder) {
    // Stays null until the arguments have been checked; the catch clauses use it to tell whether
    // there is anything to free.
    QJOutputStreamRef stream = nullptr;
    try {
        ZUVBEAM_LOG(logging::kInfo) << "QJOutputStream via ZUVBeam ver. '" << kZUVBeamGITFullTagName << "', GIT SHA "
                                    << kZUVBeamGITRevision << (kZUVBeamIsDirty ? " (dirty)" : "") << ".";
        if (!url) refuse("URL parameter is nullptr.", 2);
        const Time frameDuration(videoFrameDuration);
        // Accepts durations above zero and up to five seconds inclusive: 1/25 s passes, 0 and 6 s
        // are refused. The valid flag of the raw time is tested along with the converted one.
        if (!(videoFrameDuration.flags & ZUVMediaTimeFlag_Valid) || !frameDuration.is_valid() ||
            !(frameDuration > Time::kZero()) || frameDuration > Time(5, 1))
            refuse("Output video frame duration is not valid.", 2);
        if (outputDimensions.width < 1 || outputDimensions.height < 1)
            refuse("Invalid output video dimensions: width = " + std::to_string(outputDimensions.width) +
                       "height = " + std::to_string(outputDimensions.height) + ".",
                   2);
        // The null test must precede the subtype query below. The codes differ by kind of refusal:
        // 2 for a missing or bad argument, 3 for a format that is present but not supported.
        if (!inputVideoFormat) refuse("Input video format is null.", 2);
        const uint32_t pixelFormat = ZUVFormatDescriptionGetMediaSubType(inputVideoFormat);
        if (pixelFormat != ZUVPixelFormat_24RGB && pixelFormat != ZUVPixelFormat_32ARGB &&
            pixelFormat != ZUVPixelFormat_2vuy && pixelFormat != ZUVPixelFormat_420v &&
            pixelFormat != ZUVPixelFormat_BGRA)
            refuse("Unsupported pixel format: '" + fourcc_message_text(pixelFormat) + "'.", 3);
        if (videoCodec != kQJOutputStreamVideoCodec_H264) {
            log_error("Unsupported video codec of type '" + fourcc_message_text(videoCodec) + "'.");
            ZUVBEAM_LOG(logging::kInfo) << "Only '" << "avc1" << "' is supported at the moment.";
            throw Refusal{2};
        }
        if (!videoCodecProperties || !valueOf(videoCodecProperties)->isDictionary())
            refuse("No video codec properties dictionary is given.", 2);
        if (!inputAudioFormat) refuse("Audio input format is nullptr.", 2);
        const uint32_t audioType = ZUVFormatDescriptionGetMediaType(inputAudioFormat);
        if (audioType != ZUVMediaType_Audio)
            refuse("Audio format does not describe an audio stream. Instead, its media type is '" +
                       fourcc_message_text(audioType) + "'.",
                   3);
        // The description is owned by the format object, so it is copied by value into the encoder
        // settings further down.
        const ZUVAudioStreamDescription *asbd = ZUVAudioFormatDescriptionGetStreamBasicDescription(inputAudioFormat);
        if (!asbd) refuse("Could not get ASBD from CMFormatDescription (nullptr).", 1);
        if (asbd->formatID != ZUVAudioFormat_LinearPCM)
            refuse("Input audio format does not describe a PCM format. A PCM format is required.", 3);
        if (audioCodec != kQJOutputStreamAudioCodec_LavAAC) {
            log_error("Unsupported audio codec of type '" + fourcc_message_text(audioCodec) + "'.");
            log_error(std::string("Only '") + "lavA" + "' is supported at the moment.");
            throw Refusal{2};
        }
        if (!audioCodecProperties) refuse("No audio codec properties dictionary is given.", 2);
        // There is no fallback for the audio bit rate, unlike the video one, which defaults to
        // 2000000 below.
        int32_t bitRate = 0;
        if (!read_int32(valueOf(audioCodecProperties)->find(kQJAudioCodecPropertyKey_BitRate), bitRate))
            refuse("The property kQJAudioCodecPropertyKey_BitRate is mandatory "
                   "for the chosen audio encoder, but wasn't set.",
                   2);

        // A null properties argument is fine and leaves the defaults. The parser has already
        // logged the reason when it returns false, so the code is thrown without another message.
        OutputStreamProperties properties;
        if (streamProperties && !parse_output_stream_properties(*valueOf(streamProperties), properties))
            throw Refusal{2};
        ZUVBEAM_LOG(logging::kInfo) << "Output stream properties: " << properties << ".";
        // Tested before the stream is allocated, so a call that could not hand back its result
        // builds nothing.
        if (!outStream) refuse("Can't create output stream with nullptr stream_out.", 2);

        stream = new opaqueQJOutputStream;
        // Missing entries are filled in on this local value, which is then what the encoder
        // factory receives, instead of in the caller's argument.
        Value videoProperties = *valueOf(videoCodecProperties);
        if (!videoProperties.find(kZUVCompressionPropertyKey_MaxKeyFrameInterval)) {
            ZUVBEAM_LOG(logging::kInfo) << "No Max GOP size parameter was given. Using 25 as default.";
            videoProperties[kZUVCompressionPropertyKey_MaxKeyFrameInterval] = 25;
        }
        if (!videoProperties.find(kZUVCompressionPropertyKey_AverageBitRate)) {
            ZUVBEAM_LOG(logging::kInfo) << "No average bit rate was given for video codec properties, using '"
                                        << 2000000 << "' as default.";
            videoProperties[kZUVCompressionPropertyKey_AverageBitRate] = 2000000;
        }
        // Read back for sizing the audio queue. If the entry is not a readable number, gop stays
        // at 25, since read_int32 leaves its output alone on failure.
        int32_t gop = 25;
        read_int32(videoProperties.find(kZUVCompressionPropertyKey_MaxKeyFrameInterval), gop);

        VideoEncoderSettings video;
        video.width = outputDimensions.width;
        video.height = outputDimensions.height;
        video.frame_duration = frameDuration;
        video.packet_queue_size = uint64_t(properties.input_video_queue_size);
        // Points to a local of this function, so the encoder factory may use it during the call
        // but must not keep the pointer.
        video.codec_properties = &videoProperties;
        // Built first because two later steps ask it for facts: the filters need its preferred
        // input format, and the audio encoder needs its delay.
        stream->video_encoder = builder.video_encoder(video);

        // The encoder takes pictures of the output size: the filter scales.
        ZUVFormatDescriptionRef encoderFormat = nullptr;
        if (ZUVVideoFormatDescriptionCreate(stream->video_encoder->preferred_input_format(), outputDimensions.width,
                                            outputDimensions.height, nullptr, &encoderFormat) != ZUVFormatDescriptionSuccess)
            throw std::runtime_error("Could not create the encoder's video format description.");
        // Takes over the created format, so it is released on leaving the block, also when a later
        // step throws.
        const auto encoderFormatHolder = cpp_utils::make_cfshared_and_release(encoderFormat);
        ZUVBEAM_LOG(logging::kInfo) << "Inserting Filter in-between video input and encoder.";
        ZUVBEAM_LOG(logging::kInfo) << "Input is interlaced, using Intel IPP filters.";
        std::vector<std::unique_ptr<SampleFilter>> filters = builder.filters(inputVideoFormat, encoderFormat, frameDuration);

        // Frames held back inside the filters lengthen the time that video lags behind audio, so
        // they count towards the audio queue size.
        int64_t latency = 0;
        for (auto &filter : filters)
            latency += filter->latency_num_frames();
        // Audio packets have to wait while video is held up, so the audio queue covers the key
        // frame interval plus one, the video queue and the filter latency. With 25 fps, an
        // interval of 25, a queue of 10 and a latency of 1, that is 37 frames or 1.48 s; at 48000
        // Hz this is 71040 samples, and 71040 / 1024 rounds down to 69, plus 1 gives 70 packets.
        const int32_t spanFrames = int32_t(gop + 1 + properties.input_video_queue_size + latency);
        const uint64_t audioCapacity =
            uint64_t((frameDuration * spanFrames).rescale(int32_t(asbd->sampleRate)).value()) / kAudioEncoderFrameSize +
            1;
        ZUVBEAM_LOG(logging::kInfo) << "Audio encoder queue size is '" << audioCapacity << "' for frame size '"
                                    << kAudioEncoderFrameSize << "'.";
        AudioEncoderSettings audio;
        audio.input_description = *asbd;
        audio.sample_rate = asbd->sampleRate;
        audio.channels = asbd->channelsPerFrame;
        audio.bit_rate = bitRate;
        audio.packet_queue_size = audioCapacity;
        audio.max_input_frames = uint64_t(properties.input_audio_max_number_of_frames);
        // Passes on the video encoder's delay, so the audio encoder is told of the lag that video
        // will have.
        audio.delay = stream->video_encoder->delay();
        stream->audio_encoder = builder.audio_encoder(audio);

        const char *shortName = format_short_name(format);
        if (shortName) {
            ZUVBEAM_LOG(logging::kInfo) << "Using user-specified format short name '" << shortName << "'.";
        } else if (format != 4) {
            // Unlike the earlier refusals, this one happens with the stream and its encoders
            // already made, so the Refusal handler has to free them.
            log_error("Invalid format '" + std::to_string(format) + "', can't create output stream.");
            throw Refusal{3};
        }
        // The log gets the URL as returned by redact_url_password, while the muxer below receives
        // the caller's URL unchanged.
        ZUVBEAM_LOG(logging::kInfo) << "Targeting URL '" << utils::redact_url_password(url) << "'.";
        // A builder without a muxer factory yields a stream whose muxer is null, so later uses of
        // the muxer test for that first.
        if (builder.muxer)
            stream->muxer = builder.muxer(shortName, url, frameDuration, properties.master_clock.get(),
                                          stream->audio_encoder, stream->video_encoder,
                                          uint64_t(properties.input_video_queue_startup_watermark),
                                          [stream](int code) { priv_handle_stream_error(stream, code); });

        // Callback, user data and queue are set before the thread starts, because the thread reads
        // them straight away through the stream pointer. Without a callback the queue stays null
        // and is passed on as null to the input parser.
        if (callback) {
            stream->callback = callback;
            stream->user_data = userData;
            stream->notification_queue =
                std::make_shared<InputQueueNotificationFifo>(uint64_t(properties.input_video_queue_size));
            stream->notification_thread = std::thread(input_queue_has_been_altered_perform_notification, stream);
            std::ostringstream threadId;
            threadId << stream->notification_thread.get_id();
            ZUVBEAM_LOG(logging::kInfo) << "Will notify alterations to input queue to client via callback '" << 1
                                        << "' with user data '" << userData << "' on thread '" << threadId.str()
                                        << "'.";
        }

        // Comes last because it takes both encoders, the filters and the notification queue. The
        // filters are moved in, so the local vector must not be used after this. The caller's
        // pointer is written only once this has succeeded.
        stream->input_parser = std::make_unique<InputParser>(
            uint64_t(properties.input_video_queue_size), uint64_t(properties.input_video_queue_startup_watermark),
            uint64_t(properties.input_audio_min_number_of_frames), uint64_t(properties.input_audio_max_number_of_frames),
            properties.first_input_presentation_time_stamp, frameDuration, properties.master_clock.get(),
            inputAudioFormat, inputVideoFormat, stream->audio_encoder, stream->video_encoder, std::move(filters),
            properties.missing_video_policy, stream->notification_queue);

        *outStream = stream;
        ZUVBEAM_LOG(logging::kInfo) << "Created output stream " << pointer_text(stream) << ".";
        return 0;
    } catch (const Refusal &refusal) {
        // Null when an argument was refused before allocation; otherwise the parts built so far
        // are released. The caller's output pointer is left untouched on failure.
        if (stream) free_stream(stream);
        return refusal.code;
    } catch (const utils::BeamRuntimeError &error) {
        log_error(std::string("Creating a new QJOutputStream failed with an exception: '") + error.what() + "'.");
        if (stream) free_stream(stream);
        // Keeps the code carried by the exception, whereas other standard exceptions are reported
        // as 1.
        return error.code();
    } catch (const std::exception &error) {
        log_error(std::string("Creating a new QJOutputStream failed with an exception: '") + error.what() + "'.");
        if (stream) free_stream(stream);
        return 1;
    }
}

} // namespace zuv::beam

// Reached from the muxer's failure handler with the error code. The parts are invalidated here but
// not freed; the owner still has to call QJOutputStreamDestroy.
void priv_handle_stream_error(QJOutputStreamRef stream, int32_t code) {
    if (!stream) {
        log_error("Internal error-handler received invalid stream (nullptr).");
        return;
    }
    // Stored before the parts are invalidated, so put calls that start from now on return this
    // code instead of feeding a parser that is being shut down. A later error replaces the code.
    stream->status.exchange(code);
    ZUVBEAM_LOG(logging::kInfo) << "Encountered non-recoverable error in stream, invalidating input parser and muxer.";
    // Either part can be null: a stream may have no muxer, and the muxer exists before the input
    // parser during creation.
    if (stream->muxer) stream->muxer->invalidate();
    if (stream->input_parser) stream->input_parser->invalidate();
}

int32_t QJOutputStreamCreate(const char *url, int32_t format, ZUVMediaTime videoFrameDuration,
                             ZUVVideoDimensions outputDimensions, ZUVFormatDescriptionRef inputVideoFormat,
                             uint32_t videoCodec, ZUVValueRef videoCodecProperties,
                             ZUVFormatDescriptionRef inputAudioFormat, uint32_t audioCodec,
                             ZUVValueRef audioCodecProperties, ZUVValueRef streamProperties,
                             QJOutputStreamInputQueueAlteredCallback callback, void *userData,
                             QJOutputStreamRef *outStream) {
    return priv_create_output_stream(url, format, videoFrameDuration, outputDimensions, inputVideoFormat, videoCodec,
                                     videoCodecProperties, inputAudioFormat, audioCodec, audioCodecProperties,
                                     streamProperties, callback, userData, outStream,
                                     OutputStreamBuilder::library());
}

namespace {
// Shared path of the video and audio put calls. It returns 2 for a null stream, the stored code
// once the stream has failed, 0 when the parser takes the sample, 4 when the parser returns false,
// and 1 after a standard exception, which is logged and not passed to the caller.
template <typename Put> int32_t put_sample(QJOutputStreamRef stream, Put put, const char *kind) {
    if (!stream) {
        log_error("Passed stream object was nullptr.");
        return 2;
    }
    // Loaded once into a local, so the value tested and the value returned are the same even if
    // another thread reports an error in between.
    const int32_t status = stream->status.load();
    if (status != 0) return status;
    try {
        return put(*stream->input_parser) ? 0 : 4;
    } catch (const std::exception &error) {
        log_error(std::string("Adding ") + kind + " sample failed with exception '" + error.what() + "'.");
        return 1;
    }
}
} // namespace

// Forwards to put_sample, with the lambda selecting the parser's video side; the last argument is
// just a word for the error log.
int32_t QJOutputStreamPutVideo(QJOutputStreamRef stream, ZUVSampleBufferRef sampleBuffer) {
    return put_sample(stream, [&](InputParser &parser) { return parser.put_video(sampleBuffer); }, "video");
}

int32_t QJOutputStreamPutAudio(QJOutputStreamRef stream, ZUVSampleBufferRef sampleBuffer) {
    return put_sample(stream, [&](InputParser &parser) { return parser.put_audio(sampleBuffer); }, "audio");
}

// Gathers counters from the parser, encoders and muxer. The stream's status is not consulted, so
// the figures can still be read after an error. They are fetched one after another, so on a
// running stream they need not belong to the same instant.
int32_t QJOutputStreamGetDiagnostics(QJOutputStreamRef stream, QJOutputStreamDiagnostics *diagnostics) {
    if (!stream) {
        log_error("Passed stream object was nullptr.");
        return 2;
    }
    if (!diagnostics) {
        log_error("Diagnostics pointer was nullptr.");
        return 2;
    }
    // Zero-initialised, so the packet and byte counts read as 0 for a stream without a muxer. The
    // caller's struct is written in one go at the end.
    QJOutputStreamDiagnostics d{};
    const InputParser &parser = *stream->input_parser;
    d.inputVideoQueueNumElements = int64_t(parser.input_video_queue_had_num_elements());
    d.inputVideoQueueSize = uintptr_t(parser.input_video_queue_size());
    d.inputAudioQueueNumElements = int64_t(parser.input_audio_queue_had_num_elements());
    d.inputAudioQueueSize = uintptr_t(parser.input_audio_queue_size());
    d.videoEncoderQueueNumElements = int64_t(stream->video_encoder->packet_queue_had_num_elements());
    d.videoEncoderQueueSize = uintptr_t(stream->video_encoder->packet_queue_size());
    d.audioEncoderQueueNumElements = int64_t(stream->audio_encoder->packet_queue_had_num_elements());
    d.audioEncoderQueueSize = uintptr_t(stream->audio_encoder->packet_queue_size());
    d.numMissedVideoFrames = int64_t(parser.num_missed_video_frames());
    d.numMissedAudioSamples = int64_t(parser.num_missed_audio_samples());
    if (const lav::Muxer *muxer = stream->muxer.get()) {
        d.numMissedVideoPackets = int64_t(muxer->num_missed_video_packets());
        d.numMissedAudioPackets = int64_t(muxer->num_missed_audio_packets());
        d.numBytesMuxedVideo = int64_t(muxer->num_bytes_muxed_video());
        d.numBytesMuxedAudio = int64_t(muxer->num_bytes_muxed_audio());
        d.numWrittenVideoPackets = int64_t(muxer->num_written_video_packets());
        d.numWrittenAudioPackets = int64_t(muxer->num_written_audio_packets());
    }
    try {
        // An exception from this query is reported as no hardware encoder, so the other figures
        // still reach the caller.
        d.usesHardwareEncoder = stream->video_encoder->uses_hardware_encoder() ? 1 : 0;
    } catch (const std::exception &) {
        d.usesHardwareEncoder = 0;
    }
    *diagnostics = d;
    return 0;
}

// Ends the stream and frees it; the pointer is invalid afterwards. The notification thread runs
// until free_stream, so callbacks can still arrive during the stop and the user data has to stay
// usable until this returns. It must not be called from the callback itself, which runs on the
// thread that gets joined.
void QJOutputStreamDestroy(QJOutputStreamRef stream) {
    if (!stream) {
        log_error("Can't destroy null-ptr session.");
        return;
    }
    ZUVBEAM_LOG(logging::kInfo) << "Destroying output stream " << pointer_text(stream) << ".";
    try {
        // The order follows the data: the parser stops feeding the encoders, the encoders are
        // flushed, and the muxer stops last so that it can still take the packets the flush brings
        // out.
        stream->input_parser->stop(true, stream->input_parser->is_valid());
        stream->audio_encoder->flush();
        stream->video_encoder->flush();
        if (stream->muxer) stream->muxer->stop(true, stream->muxer->is_valid());
    } catch (const std::exception &error) {
        // An exception skips the remaining stop and flush steps, but it goes no further than the
        // log, so the stream is still freed below.
        log_error(std::string("Flushing the output stream failed with exception '") + error.what() + "'.");
    }
    free_stream(stream);
}
