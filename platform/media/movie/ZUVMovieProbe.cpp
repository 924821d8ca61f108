/*
 * Probes movies and converts still images with libav. MovieProbe::open reads the container and
 * gathers the description once; pictureAt then seeks in the same open file, with a decoder made
 * for that call, and returns one picture as tightly packed BGRA rows. The still image functions
 * work on the same BGRA form but need no probe. Failures come back as null or empty results, with
 * a text where a function takes an error string. libav's log output can be sent to a listener,
 * which applies to the whole process.
 */
#include "platform/media/movie/ZUVMovieProbe.h"

#include "platform/base/ZUVFileIO.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zuv {

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof(text));
    return text;
}

// Owns one frame so that early returns free it. It must not be copied, as both copies would free
// the same frame.
struct FrameHolder {
    AVFrame *frame = av_frame_alloc();
    ~FrameHolder() { av_frame_free(&frame); }
};

struct PacketHolder {
    AVPacket *packet = av_packet_alloc();
    ~PacketHolder() { av_packet_free(&packet); }
};

struct CodecHolder {
    AVCodecContext *context = nullptr;
    ~CodecHolder() { avcodec_free_context(&context); }
};

// Converts any decoded picture to 4-byte BGRA rows.
std::optional<Image> toImage(const AVFrame *frame) {
    if (frame->width <= 0 || frame->height <= 0) return std::nullopt;
    SwsContext *sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                     frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return std::nullopt;
    Image image;
    image.width = frame->width;
    image.height = frame->height;
    // Rows are packed without padding, so 1920 by 1080 takes 8294400 bytes; scaled and encodeTIFF
    // rely on this width * 4 stride.
    image.bgra.resize(size_t(frame->width) * size_t(frame->height) * 4);
    uint8_t *planes[4] = {image.bgra.data(), nullptr, nullptr, nullptr};
    int strides[4] = {frame->width * 4, 0, 0, 0};
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    if (rows != frame->height) return std::nullopt;
    return image;
}

bool isPrintableTag(uint32_t tag) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = uint8_t(tag >> (8 * i));
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// A tick lasts num/den seconds: value 30 in base 1001/30000 becomes 30030/30000. An unusable base
// gives a default value.
MediaTimeValue timeIn(int64_t value, AVRational base) {
    if (base.den <= 0 || base.num <= 0) return {};
    return MediaTimeValue{value * base.num, base.den};
}

std::atomic<MovieProbeLogListener> s_logListener{nullptr};

void forwardLog(void *avClass, int level, const char *format, va_list args) {
    // libav may log from any thread while the listener is being changed. Loading it once keeps it
    // from turning null between the test and the call.
    const MovieProbeLogListener listener = s_logListener.load();
    if (!listener) {
        av_log_default_callback(avClass, level, format, args);
        return;
    }
    // libav hands a custom callback messages of all levels, and higher numbers are less important,
    // so the level filter of the default callback has to be repeated here.
    if (level > av_log_get_level()) return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(avClass, level, format, args, line, sizeof(line), &printPrefix);
    size_t length = strlen(line);
    // The listener gets the text without its line end, and no call for a message that was only
    // line ends. The text lives on this stack frame, so the listener must copy what it keeps.
    while (length && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    if (length) listener(level, line);
}

} // namespace

void setMovieProbeLogListener(MovieProbeLogListener listener) {
    s_logListener = listener;
    av_log_set_callback(listener ? forwardLog : av_log_default_callback);
}

// Scales to exactly the size asked for, without keeping the aspect ratio. An empty image comes
// back for empty input, a size of 0 or less, or when no scaler can be made.
Image Image::scaled(int32_t newWidth, int32_t newHeight) const {
    Image out;
    if (empty() || newWidth <= 0 || newHeight <= 0) return out;
    SwsContext *sws = sws_getContext(width, height, AV_PIX_FMT_BGRA, newWidth, newHeight, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return out;
    out.width = newWidth;
    out.height = newHeight;
    out.bgra.resize(size_t(newWidth) * size_t(newHeight) * 4);
    const uint8_t *src[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int srcStrides[4] = {width * 4, 0, 0, 0};
    uint8_t *dst[4] = {out.bgra.data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {newWidth * 4, 0, 0, 0};
    sws_scale(sws, src, srcStrides, 0, height, dst, dstStrides);
    sws_freeContext(sws);
    // Makes the result opaque by setting every fourth byte (3, 7, 11 and so on), whatever alpha
    // the source had.
    for (size_t i = 3; i < out.bgra.size(); i += 4)
        out.bgra[i] = 0xFF;
    return out;
}

struct MovieProbe::State {
    AVFormatContext *format = nullptr;
    int videoIndex = -1;
    ~State() { avformat_close_input(&format); }
};

MovieProbe::MovieProbe(std::unique_ptr<State> state) : s_(std::move(state)) {}
MovieProbe::~MovieProbe() = default;

std::unique_ptr<MovieProbe> MovieProbe::open(const std::string &path, std::string *error) {
    auto state = std::make_unique<State>();
    int result = avformat_open_input(&state->format, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        if (error) *error = avError(result);
        return nullptr;
    }
    result = avformat_find_stream_info(state->format, nullptr);
    if (result < 0) {
        if (error) *error = avError(result);
        return nullptr;
    }
    MovieDescription d;
    AVFormatContext *format = state->format;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        const AVCodecParameters *par = stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) d.audioChannelsPerStream.push_back(par->ch_layout.nb_channels);
        // The first video stream that is not an attached picture, such as cover art, wins. Audio
        // is recorded before this test, so sound streams after the video still count.
        if (par->codec_type != AVMEDIA_TYPE_VIDEO || state->videoIndex >= 0 ||
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        state->videoIndex = int(i);
        d.hasVideo = true;
        d.videoWidth = par->width;
        d.videoHeight = par->height;
        AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        // A duration is the inverse of the rate: 30000/1001 frames per second gives 1001/30000 s.
        if (rate.num > 0 && rate.den > 0) d.videoFrameDuration = MediaTimeValue{rate.den, rate.num};
        if (stream->start_time != AV_NOPTS_VALUE)
            d.videoFirstPresentationTime = timeIn(stream->start_time, stream->time_base);
        else
            d.videoFirstPresentationTime = MediaTimeValue{0, 1};
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            d.totalDuration = timeIn(stream->duration, stream->time_base);
        AVRational sar = par->sample_aspect_ratio.num > 0 ? par->sample_aspect_ratio : stream->sample_aspect_ratio;
        if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) d.videoSampleAspectRatio = {sar.num, sar.den};
        // libav keeps the first character in the low byte: 'avc1' arrives as 0x31637661 and is
        // swapped to 0x61766331.
        if (par->codec_tag && isPrintableTag(par->codec_tag)) d.videoCodecFourCC = __builtin_bswap32(par->codec_tag);
        if (const AVCodecDescriptor *descriptor = avcodec_descriptor_get(par->codec_id)) {
            d.videoCodecShortName = descriptor->name ? descriptor->name : "";
            d.videoCodecDisplayName = descriptor->long_name ? descriptor->long_name : d.videoCodecShortName;
        }
    }
    // The container's duration, in units of 1/AV_TIME_BASE s, steps in when the video stream gave
    // none or there is no video.
    if (!d.totalDuration.valid() && format->duration != AV_NOPTS_VALUE && format->duration > 0)
        d.totalDuration = MediaTimeValue{format->duration, AV_TIME_BASE};
    if (format->pb) {
        const int64_t size = avio_size(format->pb);
        if (size > 0) d.containerTotalNumberOfBytes = size;
    }
    std::unique_ptr<MovieProbe> probe(new MovieProbe(std::move(state)));
    probe->description_ = std::move(d);
    return probe;
}

// Returns the first picture at or after the time, or the last one before it when the stream ends
// sooner. The call moves the read position of the shared format context, so calls on one probe
// must not overlap.
std::optional<Image> MovieProbe::pictureAt(double seconds, std::string *error) {
    if (s_->videoIndex < 0) {
        if (error) *error = "no video";
        return std::nullopt;
    }
    AVStream *stream = s_->format->streams[s_->videoIndex];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    CodecHolder decoder;
    if (!codec || !(decoder.context = avcodec_alloc_context3(codec)) ||
        avcodec_parameters_to_context(decoder.context, stream->codecpar) < 0) {
        if (error) *error = "no decoder";
        return std::nullopt;
    }
    decoder.context->thread_count = 1;
    int result = avcodec_open2(decoder.context, codec, nullptr);
    if (result < 0) {
        if (error) *error = avError(result);
        return std::nullopt;
    }
    const AVRational base = stream->time_base;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Time counts from the stream's start time. With base 1/600 and start 0, 0.1 s is target 60;
    // among pictures at 0, 24, 48 and 72 the one at 72 is returned.
    const int64_t target = start + av_rescale_q(int64_t(seconds * AV_TIME_BASE), AVRational{1, AV_TIME_BASE}, base);
    // Decoding has to begin at a sync sample, hence the backward seek; the pictures between it and
    // the target are decoded and passed over.
    av_seek_frame(s_->format, s_->videoIndex, target, AVSEEK_FLAG_BACKWARD);

    PacketHolder packet;
    FrameHolder frame, last;
    bool haveLast = false, draining = false;
    for (;;) {
        if (!draining) {
            result = av_read_frame(s_->format, packet.packet);
            if (result < 0) {
                // From here the decoder only gives out what it still holds. It then answers EOF
                // instead of EAGAIN, which is what ends the outer loop.
                draining = true;
                avcodec_send_packet(decoder.context, nullptr);
            } else {
                if (packet.packet->stream_index == s_->videoIndex) avcodec_send_packet(decoder.context, packet.packet);
                av_packet_unref(packet.packet);
            }
        }
        for (;;) {
            result = avcodec_receive_frame(decoder.context, frame.frame);
            if (result == AVERROR(EAGAIN)) break;
            if (result < 0) {
                if (haveLast) return toImage(last.frame);
                if (error) *error = result == AVERROR_EOF ? "no picture" : avError(result);
                return std::nullopt;
            }
            const int64_t pts = frame.frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE || pts >= target) return toImage(frame.frame);
            // av_frame_move_ref overwrites its target without freeing it, so last has to be
            // emptied first.
            av_frame_unref(last.frame);
            av_frame_move_ref(last.frame, frame.frame);
            haveLast = true;
        }
    }
}

std::vector<uint8_t> encodeTIFF(const Image &image) {
    std::vector<uint8_t> bytes;
    if (image.empty() || image.bgra.size() < size_t(image.width) * size_t(image.height) * 4) return bytes;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_TIFF);
    CodecHolder encoder;
    if (!codec || !(encoder.context = avcodec_alloc_context3(codec))) return bytes;
    encoder.context->width = image.width;
    encoder.context->height = image.height;
    encoder.context->pix_fmt = AV_PIX_FMT_RGBA;
    encoder.context->time_base = AVRational{1, 25};
    if (avcodec_open2(encoder.context, codec, nullptr) < 0) return bytes;
    FrameHolder frame;
    frame.frame->format = AV_PIX_FMT_RGBA;
    frame.frame->width = image.width;
    frame.frame->height = image.height;
    if (av_frame_get_buffer(frame.frame, 0) < 0) return bytes;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t *src = image.bgra.data() + size_t(y) * size_t(image.width) * 4;
        uint8_t *dst = frame.frame->data[0] + size_t(y) * size_t(frame.frame->linesize[0]);
        for (int32_t x = 0; x < image.width; ++x, src += 4, dst += 4) {
            // BGRA to RGBA: 10, 20, 30, 255 becomes 30, 20, 10, 255.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    PacketHolder packet;
    if (avcodec_send_frame(encoder.context, frame.frame) < 0 ||
        avcodec_receive_packet(encoder.context, packet.packet) < 0)
        return bytes;
    bytes.assign(packet.packet->data, packet.packet->data + packet.packet->size);
    return bytes;
}

std::optional<Image> decodeImage(const uint8_t *bytes, size_t length) { return decodeImage(bytes, length, ImageLimits{}); }

std::optional<Image> decodeImage(const uint8_t *bytes, size_t length, const ImageLimits &limits) {
    // The lower bound covers the signature tests; the upper one keeps length plus padding within
    // the int that av_new_packet takes.
    if (!bytes || length < 8 || length > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return std::nullopt;
    AVCodecID id = AV_CODEC_ID_NONE;
    // The content picks the decoder, not a file name. With no known signature id stays
    // AV_CODEC_ID_NONE, for which no decoder is found, and the result is empty.
    if ((!memcmp(bytes, "II*\0", 4)) || !memcmp(bytes, "MM\0*", 4))
        id = AV_CODEC_ID_TIFF;
    else if (!memcmp(bytes, "\x89PNG", 4))
        id = AV_CODEC_ID_PNG;
    else if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        id = AV_CODEC_ID_MJPEG;
    const AVCodec *codec = avcodec_find_decoder(id);
    CodecHolder decoder;
    if (!codec || !(decoder.context = avcodec_alloc_context3(codec))) return std::nullopt;
    decoder.context->thread_count = 1;
    // The decoder refuses a larger picture before it allocates it.
    if (limits.maximumPixels > 0) decoder.context->max_pixels = int64_t(std::min<size_t>(limits.maximumPixels, INT64_MAX));
    if (avcodec_open2(decoder.context, codec, nullptr) < 0) return std::nullopt;
    PacketHolder packet;
    // Copied because libavcodec needs zeroed padding after the input, which the caller's bytes may
    // not have.
    if (av_new_packet(packet.packet, int(length)) < 0) return std::nullopt;
    memcpy(packet.packet->data, bytes, length);
    FrameHolder frame;
    if (avcodec_send_packet(decoder.context, packet.packet) < 0) return std::nullopt;
    // Tells the decoder that no more input follows, so it gives out a picture it might hold back;
    // the first one is used.
    avcodec_send_packet(decoder.context, nullptr);
    if (avcodec_receive_frame(decoder.context, frame.frame) < 0) return std::nullopt;
    // The side limit is tested on the decoded frame, after max_pixels has had its say; 0 switches
    // either limit off.
    if (limits.maximumSide > 0 && (frame.frame->width > limits.maximumSide || frame.frame->height > limits.maximumSide))
        return std::nullopt;
    return toImage(frame.frame);
}

std::optional<Image> readImageFile(const std::string &path) {
    const auto bytes = readFileBytes(path);
    if (!bytes) return std::nullopt;
    return decodeImage(reinterpret_cast<const uint8_t *>(bytes->data()), bytes->size());
}

} // namespace zuv
