/*
 * Opens a media container through libavformat and works out everything callers can ask about it
 * before any packet is delivered: the description dictionary, the chosen video stream, the audio
 * streams, time bases and total duration. The constructor runs open and then probe, and probe
 * fills the members in an order its own later steps rely on, ending with the duration. When the
 * container gives no usable duration, the file is read near its end and rewound. Failures are
 * logged in most places and leave as exceptions, so a constructed object has passed all of these
 * steps.
 */
#include "beam/Demuxer.h"

#include "beam/LavInit.h"
#include "beam/Logging.h"
#include "beam/QJInputStreamKeys.h"
#include "platform/media/ZUVMediaTimeValue.h"
#include "platform/media/ZUVPixelBuffer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>

namespace zuv::beam {

using audio_engine::Time;

namespace {

int64_t milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

Value time_value(const Time &time) {
    return media::mediaTimeToValue(time.to_cmtime());
}

} // namespace

namespace utils {
// A null stream, or one without codec parameters, counts as unknown and takes the same throwing
// path as subtitle or data streams.
MediaType media_type_from_stream(const AVStream *stream) {
    const int type = stream && stream->codecpar ? stream->codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
    if (type == AVMEDIA_TYPE_VIDEO) return kMediaTypeVideo;
    if (type == AVMEDIA_TYPE_AUDIO) return kMediaTypeAudio;
    ZUVBEAM_LOG(logging::kError) << "Stream has unsupported media type '" << type << "'.";
    throw std::invalid_argument("Unsupported media type.");
}
} // namespace utils

namespace lav {

// The last video timestamp starts at the lowest int64 value, so the first seek of the reading
// thread can't compare as lying before it and is made without the backward flag.
Demuxer::Demuxer(const char *url, bool preferPreciseDurationAndTiming)
    : last_video_timestamp_(std::numeric_limits<int64_t>::min()),
      prefer_precise_duration_(preferPreciseDurationAndTiming) {
    if (!url) throw std::invalid_argument("URL argument is nullptr.");
    try {
        open(url);
        probe();
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the context has to
        // be closed here. The call accepts a context that is still null, which is the case when
        // opening itself failed.
        avformat_close_input(&format_context_);
        throw;
    }
}

// Leaves format_context_ open with its stream information filled in, which probe depends on. The
// two steps are timed separately because either can be slow on a remote or badly indexed source.
void Demuxer::open(const char *url) {
    auto opening = std::chrono::steady_clock::now();
    int result = avformat_open_input(&format_context_, url, nullptr, nullptr);
    if (result < 0) {
        utils::log_lav_error(result, logging::kError);
        throw std::runtime_error("Could not open format context.");
    }
    const int64_t openingMs = milliseconds_since(opening);
    // Asks libavformat to fill in missing presentation timestamps where it can. It needs an open
    // context, and it is set before the stream analysis below reads its first packets.
    format_context_->flags |= AVFMT_FLAG_GENPTS;
    ZUVBEAM_LOG(logging::kInfo) << "Opened URL '" << url << "'.";
    auto finding = std::chrono::steady_clock::now();
    result = avformat_find_stream_info(format_context_, nullptr);
    if (result < 0) {
        utils::log_lav_error(result, logging::kError);
        throw std::runtime_error("Could not find stream info.");
    }
    ZUVBEAM_LOG(logging::kInfo) << "Duration opening file: " << openingMs << " ms.";
    ZUVBEAM_LOG(logging::kInfo) << "Duration seeking into file: " << milliseconds_since(finding) << " ms.";
}

// The order of the steps matters: the video stream index, frame duration and first timestamp must
// all be set before determine_duration, which reads them directly or through scan_for_duration.
void Demuxer::probe() {
    Value &description = description_;
    const AVInputFormat *input = format_context_->iformat;
    // Formats flagged AVFMT_NOFILE do their own I/O, and pb can be null, so the size is asked for
    // only when there is a byte stream. If it can't be found, the key is left out of the
    // description and probing goes on.
    if (!(input->flags & AVFMT_NOFILE) && format_context_->pb) {
        int64_t size = avio_size(format_context_->pb);
        if (size < 0)
            ZUVBEAM_LOG(logging::kError)
                << "Could not get file size, because: '" << utils::lav_error_text(int(size)) << "'.";
        else
            description[kQJInputStreamDescriptionKey_ContainerTotalNumberOfBytes] = size;
    }

    std::string container = "<unknown>";
    if (input->long_name && *input->long_name)
        container = input->long_name;
    else if (input->name && *input->name)
        container = input->name;
    ZUVBEAM_LOG(logging::kInfo) << "Container format: '" << container << "'.";
    description[kQJInputStreamDescriptionKey_ContainerFormatString] = container;

    // The two -1 arguments mean that no particular stream is wanted and none is related, so
    // libavformat chooses by its own ranking. A file without video is refused here, even if it has
    // audio.
    int best = av_find_best_stream(format_context_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best < 0) {
        ZUVBEAM_LOG(logging::kError) << "Could not find best video stream, because: '"
                                     << utils::lav_error_text(best) << "'.";
        throw std::runtime_error("Could not find best video stream.");
    }
    video_stream_index_ = best;

    // The count serves only the warning below; the choice of stream has already been made.
    int videoStreams = 0;
    for (unsigned i = 0; i < format_context_->nb_streams; ++i)
        if (format_context_->streams[i]->codecpar &&
            format_context_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            ++videoStreams;
    if (videoStreams >= 2)
        ZUVBEAM_LOG(logging::kWarning) << "More than one video stream (" << videoStreams
                                       << ") were found, using only stream with index '"
                                       << video_stream_index_ << "'. Other streams are ignored.";

    // Without an I/O context seekable_ keeps its initial false, which later makes
    // scan_for_duration refuse to run.
    if (format_context_->pb) seekable_ = format_context_->pb->seekable != 0;
    description[kQJInputStreamDescriptionKey_SupportsSeeking] = seekable_;

    const AVStream *stream = format_context_->streams[video_stream_index_];
    const AVCodecParameters *codec = stream->codecpar;
    if (!codec) {
        ZUVBEAM_LOG(logging::kError)
            << "Video stream's codec context was unexpectedly not available (nullptr).";
        throw std::runtime_error("Video stream's codec context not available.");
    }
    description[kQJInputStreamDescriptionKey_VideoWidth] = uint32_t(codec->width);
    description[kQJInputStreamDescriptionKey_VideoHeight] = uint32_t(codec->height);

    // A numerator of 0 means the ratio is unknown. The codec parameters are asked first, then the
    // stream, and square pixels are the last resort, so the dictionary below holds a nonzero
    // horizontal value.
    AVRational aspect = codec->sample_aspect_ratio;
    if (aspect.num == 0) aspect = stream->sample_aspect_ratio;
    if (aspect.num == 0) {
        ZUVBEAM_LOG(logging::kWarning) << "Could not determine sample aspect ratio, defaulting to 1:1.";
        aspect = AVRational{1, 1};
    }
    Value::Dictionary ratio;
    ratio[kZUVImageBufferPixelAspectRatioHorizontalSpacingKey] = int32_t(aspect.num);
    ratio[kZUVImageBufferPixelAspectRatioVerticalSpacingKey] = int32_t(aspect.den);
    description[kQJInputStreamDescriptionKey_VideoSampleAspectRatio] = Value(std::move(ratio));

    // FFmpeg keeps the first character of the tag in the lowest byte, and swapping puts it in the
    // highest. For 'avc1' the tag 0x31637661 becomes 0x61766331. A tag of 0 means none is known,
    // and the key is left out.
    if (codec->codec_tag != 0)
        description[kQJInputStreamDescriptionKey_VideoCodecFourCC] = __builtin_bswap32(codec->codec_tag);

    // A codec without a descriptor isn't an error: both names then stay "<unknown>" and are still
    // written to the description.
    std::string shortName = "<unknown>", displayName = "<unknown>";
    if (const AVCodecDescriptor *descriptor = avcodec_descriptor_get(codec->codec_id)) {
        shortName = descriptor->name;
        if (descriptor->long_name) displayName = descriptor->long_name;
    } else {
        ZUVBEAM_LOG(logging::kWarning) << "Could not get the codec descriptor from codec id.";
    }
    ZUVBEAM_LOG(logging::kInfo) << "Video codec: '" << shortName << "'.";
    description[kQJInputStreamDescriptionKey_VideoCodecShortNameString] = shortName;
    description[kQJInputStreamDescriptionKey_VideoCodecDisplayNameString] = displayName;

    native_pixel_format_ = codec->format;
    if (native_pixel_format_ == AV_PIX_FMT_NONE) {
        ZUVBEAM_LOG(logging::kError) << "Pixel format of video stream is now known.";
        throw std::runtime_error("Invalid pixel format.");
    }

    // The frame duration is the inverse of the rate, so 30000/1001 frames per second gives
    // Time(1001, 30000). A zero numerator would become a zero denominator there, which is why the
    // average rate is tried next and a rate still at zero throws.
    AVRational rate = stream->r_frame_rate;
    if (rate.num == 0) rate = stream->avg_frame_rate;
    if (rate.num == 0) {
        ZUVBEAM_LOG(logging::kError) << "Could not derive a valid frame duration time from stream.";
        throw std::runtime_error("Could not derive frame duration.");
    }
    video_frame_duration_ = Time(rate.den, rate.num);
    description[kQJInputStreamDescriptionKey_VideoFrameDuration] = time_value(video_frame_duration_);

    describe_audio_streams();

    video_time_base_ = Time(stream->time_base.num, stream->time_base.den);
    // A stream without a start time keeps the initial first timestamp of 0. With a start of 3003
    // and a time base of 1/90000, the first presentation time is 3003/90000, about 0.033 s.
    if (stream->start_time != AV_NOPTS_VALUE) first_video_timestamp_ = stream->start_time;
    Time firstPresentation(first_video_timestamp_ * stream->time_base.num, stream->time_base.den);
    description[kQJInputStreamDescriptionKey_VideoFirstPresentationTime] = time_value(firstPresentation);

    Time total = determine_duration();
    description[kQJInputStreamDescriptionKey_TotalDuration] = time_value(total);
    video_time_range_ = TimeRange{firstPresentation, total};
}

// Formats, codec names and audio_stream_indices_ grow together, so entry n of each belongs to the
// same stream. With video at 0, audio at 1, subtitles at 2 and audio at 3, the indices are 1 and
// 3. One audio stream with an unsupported sample format throws from the conversion and so fails
// the whole construction.
void Demuxer::describe_audio_streams() {
    Value::Array formats, codecs;
    for (unsigned i = 0; i < format_context_->nb_streams; ++i) {
        const AVStream *stream = format_context_->streams[i];
        if (!stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        formats.push_back(media::audioStreamDescriptionToValue(audio_stream_description_from_stream(stream)));
        audio_stream_indices_.push_back(int32_t(i));
        std::string name = "<unknown>";
        if (const AVCodecDescriptor *descriptor = avcodec_descriptor_get(stream->codecpar->codec_id))
            name = descriptor->name;
        else
            ZUVBEAM_LOG(logging::kWarning) << "Could not even get the codec descriptor from codec id.";
        ZUVBEAM_LOG(logging::kInfo) << "Audio codec @ stream " << i << ": '" << name << "'.";
        codecs.push_back(name);
    }
    if (audio_stream_indices_.empty())
        ZUVBEAM_LOG(logging::kInfo) << "No audio streams were found, audio is disabled.";
    description_[kQJInputStreamDescriptionKey_NumberOfAudioStreams] = uint32_t(audio_stream_indices_.size());
    description_[kQJInputStreamDescriptionKey_PreferredAudioStreamFormatDescriptions] =
        Value(std::move(formats));
    description_[kQJInputStreamDescriptionKey_CodecsOfAudioStreams] = Value(std::move(codecs));
}

// Chooses between the reported duration and a scan. The scan runs when the stream reports nothing
// positive, whatever the caller preferred, or when the figure is a bit-rate estimate and precise
// timing was asked for.
Time Demuxer::determine_duration() {
    const AVStream *stream = format_context_->streams[video_stream_index_];
    const bool estimatedFromBitRate =
        av_fmt_ctx_get_duration_estimation_method(format_context_) == AVFMT_DURATION_FROM_BITRATE;
    if (stream->duration < 1) {
        ZUVBEAM_LOG(logging::kInfo) << "Video stream does not report a positive duration (duration="
                                    << stream->duration << "), will try to seek for calculation of duration.";
    } else if (!(estimatedFromBitRate && prefer_precise_duration_)) {
        duration_in_ticks_ = stream->duration;
        // A known frame count takes precedence over the tick count: 300 frames of 1001/30000 give
        // 300300/30000, or 10.01 s. Otherwise ticks are scaled by the time base, so 900900 ticks
        // of 1/90000 give the same 10.01 s. duration_in_ticks_ keeps the stream's own figure in
        // both cases.
        Time total =
            stream->nb_frames != 0
                ? Time(stream->nb_frames * video_frame_duration_.value(), video_frame_duration_.denominator())
                : Time(duration_in_ticks_ * stream->time_base.num, stream->time_base.den);
        if (!total.is_valid()) throw std::runtime_error("LAV-reported duration time is not valid.");
        return total;
    }
    scan_for_duration();
    return Time(duration_in_ticks_ * stream->time_base.num, stream->time_base.den);
}

// Seeks to the end, reads what remains to find the last video timestamp, then rewinds. It moves
// the read position of the shared context, so it must be done before the reading thread exists; it
// runs within the constructor.
void Demuxer::scan_for_duration() {
    if (!seekable_) {
        ZUVBEAM_LOG(logging::kError)
            << "Invalid reader properties: Precise duration and timing was requested, but "
               "container does not support seeking.";
        throw std::runtime_error("Could not seek for precise timing.");
    }
    ZUVBEAM_LOG(logging::kInfo)
        << "Seeking through file for duration in order to retrieve accurate duration.";
    // Discarding the other streams spares libavformat from returning packets that the loop below
    // would only skip.
    for (unsigned i = 0; i < format_context_->nb_streams; ++i)
        if (int(i) != video_stream_index_) format_context_->streams[i]->discard = AVDISCARD_ALL;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    // Target and upper limit are both the largest timestamp, so the seek lands as near the end as
    // the container allows, and few packets are left to read.
    int result = avformat_seek_file(format_context_, video_stream_index_, kMin, kMax, kMax, 0);
    if (result < 0) {
        ZUVBEAM_LOG(logging::kInfo) << "Error during seeking to the end of the file: "
                                    << utils::lav_error_text(result) << ".";
        throw std::runtime_error("Could not seek to end of file for duration retrieval.");
    }
    // Packets come in decoding order, so the last one read need not be the last one shown. For
    // timestamps 0, 3, 1, 2 with duration 1, the greatest is 3 and the end is 4, while the final
    // packet alone would give 3.
    int64_t greatest = kMin, end = 0;
    AVPacketPtr packet(av_packet_alloc());
    while ((result = av_read_frame(format_context_, packet.get())) >= 0) {
        if (packet->stream_index == video_stream_index_ && packet->size > 0 &&
            packet->pts != AV_NOPTS_VALUE && packet->pts > greatest) {
            greatest = packet->pts;
            end = packet->pts + packet->duration;
        }
        // The same packet object is reused on each turn, so its data reference must be released
        // before the next read fills it again.
        av_packet_unref(packet.get());
    }
    // The loop ends on any negative result. It counts as the end of the file if the code is
    // AVERROR_EOF or the I/O context reports that it reached the end; everything else is a real
    // error.
    if (result != AVERROR_EOF && (!format_context_->pb || !format_context_->pb->eof_reached)) {
        ZUVBEAM_LOG(logging::kError) << "Encountered error during seeking to end in demuxer: '"
                                     << utils::lav_error_text(result) << "'.";
        throw std::runtime_error("LAV error in read-frame during duration retrieval.");
    }
    // Puts the read position back at the start. Without this the reading thread would begin near
    // the end of the file.
    result = avformat_seek_file(format_context_, video_stream_index_, kMin, kMin, kMax, AVSEEK_FLAG_BACKWARD);
    if (result < 0) {
        ZUVBEAM_LOG(logging::kInfo) << "Error during seeking to the beginning of the file: "
                                    << utils::lav_error_text(result) << ".";
        throw std::runtime_error("Could not seek to end of file for duration retrieval.");
    }
    // Undoes the discarding above for every stream. start() later discards those that were not
    // prepared for reading.
    for (unsigned i = 0; i < format_context_->nb_streams; ++i)
        format_context_->streams[i]->discard = AVDISCARD_DEFAULT;
    // Timestamps need not begin at 0, so the first one is taken off: an end of 903903 with a start
    // of 3003 gives 900900 ticks.
    duration_in_ticks_ = end - first_video_timestamp_;
}

// The returned stream belongs to the format context and is valid only while this demuxer lives.
AVStream *Demuxer::get_stream(uint32_t index) const {
    if (index >= format_context_->nb_streams) {
        ZUVBEAM_LOG(logging::kError) << "Invalid stream index '" << index << "'.";
        throw std::invalid_argument("Invalid stream index.");
    }
    return format_context_->streams[index];
}

// Turns a position among the audio streams into the container's stream index. With audio at
// indices 1 and 3, n = 1 gives 3 and n = 2 throws.
int32_t Demuxer::get_stream_idx_for_nth_audio_stream(uint32_t n) const {
    if (n >= audio_stream_indices_.size()) {
        ZUVBEAM_LOG(logging::kError) << "Audio stream index out-of-bounds: " << n << ". Only "
                                     << audio_stream_indices_.size() << " audio streams are available.";
        throw std::invalid_argument("Audio index out-of-bounds.");
    }
    return audio_stream_indices_[n];
}

// Maps the FFmpeg sample format to a linear PCM description. Only 16-bit and 32-bit integer and
// 32-bit float samples are accepted, interleaved or planar; the rest throw.
ZUVAudioStreamDescription Demuxer::audio_stream_description_from_stream(const AVStream *stream) {
    if (!stream || !stream->codecpar)
        throw std::invalid_argument(
            "Can't create audio format description from stream with codec context set to nullptr.");
    const AVCodecParameters *codec = stream->codecpar;
    const auto format = static_cast<AVSampleFormat>(codec->format);
    const uint32_t channels = uint32_t(codec->ch_layout.nb_channels);
    const uint32_t bytesPerSample = uint32_t(av_get_bytes_per_sample(format));
    // Integer formats set 0x4 and float formats 0x1, while planar layouts use 0x28 in place of
    // 0x8. The planar variable must agree with that choice, because the frame size below depends
    // on it.
    uint32_t flags = 0;
    bool planar = false;
    switch (format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
        flags = 0x8 | 0x4;
        break;
    case AV_SAMPLE_FMT_FLT:
        flags = 0x8 | 0x1;
        break;
    case AV_SAMPLE_FMT_S16P:
    case AV_SAMPLE_FMT_S32P:
        flags = 0x28 | 0x4, planar = true;
        break;
    case AV_SAMPLE_FMT_FLTP:
        flags = 0x28 | 0x1, planar = true;
        break;
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
        ZUVBEAM_LOG(logging::kError) << "Can't map sample format of double to CoreAudio.";
        throw std::invalid_argument("Double audio sample format is not supported.");
    default:
        throw std::invalid_argument("Invalid sample format set in codec context.");
    }
    ZUVAudioStreamDescription description{};
    description.sampleRate = codec->sample_rate;
    description.formatID = ZUVAudioFormat_LinearPCM;
    description.formatFlags = flags;
    description.framesPerPacket = 1;
    description.channelsPerFrame = channels;
    description.bitsPerChannel = 8 * bytesPerSample;
    // In planar audio each channel has its own buffer, so a frame is counted for one channel only.
    // Stereo float takes 4 bytes per frame when planar and 8 when interleaved.
    description.bytesPerFrame = planar ? bytesPerSample : channels * bytesPerSample;
    // With one frame per packet, the two sizes have to be equal.
    description.bytesPerPacket = description.bytesPerFrame;
    return description;
}

// Can fail in two ways: std::invalid_argument for a stream the conversion can't describe, and
// std::runtime_error when the platform refuses to create the object.
ZUVFormatDescriptionRef Demuxer::create_audio_format_description_from_stream(const AVStream *stream) {
    ZUVAudioStreamDescription description = audio_stream_description_from_stream(stream);
    ZUVFormatDescriptionRef format = nullptr;
    if (ZUVAudioFormatDescriptionCreate(&description, 0, nullptr, nullptr, &format) !=
        ZUVFormatDescriptionSuccess) {
        ZUVBEAM_LOG(logging::kError)
            << "Error creating the audio format description from AVStream description.";
        throw std::runtime_error("Could not create audio format description.");
    }
    return format;
}

} // namespace lav
} // namespace zuv::beam
