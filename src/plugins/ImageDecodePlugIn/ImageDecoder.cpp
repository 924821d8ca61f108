/*
 * Loads the bytes of an image and turns its first picture into rows of premultiplied RGBA.
 * readFile and readURL produce a byte vector, which decode wraps in a MemorySource so that
 * libavformat can read and seek in it like a file. The demuxer's packets go to a libavcodec
 * decoder, and the resulting frame is converted by libswscale into a buffer from the caller's
 * allocator. pictureBytes bounds the size at three points: the header, the decoder's buffer
 * request and the finished frame. Apart from the one-time network setup, state lives on the stack
 * of the call.
 */
#include "plugins/ImageDecodePlugIn/ImageDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace zuv::image {

namespace {

constexpr int kIOBufferSize = 32 * 1024;

// The bytes being decoded, read through libavformat's I/O.
struct MemorySource {
    // Borrowed: the bytes must outlive the I/O context that reads them. The position stays between
    // 0 and size, which keeps the subtraction in readMemory from wrapping.
    const uint8_t *bytes;
    size_t size;
    size_t position = 0;
};

int readMemory(void *opaque, uint8_t *buffer, int size) {
    auto *source = static_cast<MemorySource *>(opaque);
    const size_t left = source->size - source->position;
    // The end must be given as AVERROR_EOF, not as 0. With 10 bytes left and 32 asked for, one
    // call returns 10 and the next one this code.
    if (left == 0) return AVERROR_EOF;
    const size_t n = std::min(left, size_t(size));
    std::memcpy(buffer, source->bytes + source->position, n);
    source->position += n;
    return int(n);
}

int64_t seekMemory(void *opaque, int64_t offset, int whence) {
    auto *source = static_cast<MemorySource *>(opaque);
    const int64_t size = int64_t(source->size);
    // AVSEEK_SIZE asks for the length and must not move the position.
    if (whence & AVSEEK_SIZE) return size;
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = int64_t(source->position); break;
    case SEEK_END: base = size; break;
    default: return AVERROR(EINVAL);
    }
    const int64_t to = base + offset;
    // Seeking exactly to the end is allowed, and the next read then reports the end. A refused
    // seek leaves the position where it was.
    if (to < 0 || to > size) return AVERROR(EINVAL);
    source->position = size_t(to);
    return to;
}

// Demuxers must not open anything besides the bytes they were given.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) { return AVERROR(EPERM); }

// The demuxers of single still images (and GIF, of which the first picture counts).
bool isStillImageFormat(const AVInputFormat *format) {
    // FFmpeg names its single-image demuxers after the format, as in "png_pipe" or "bmp_pipe".
    // Those pass by their ending, while a video container such as "avi" is refused.
    const std::string name = format ? format->name : "";
    const std::string pipe = "_pipe";
    const bool isPipe = name.size() > pipe.size() && name.ends_with(pipe);
    return isPipe || name == "gif" || name == "apng" || name == "ico";
}

struct FormatCloser {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
// avio_context_free does not free the buffer, so that goes first. It is taken from the context
// because libavformat may have replaced the one it was created with.
struct IOCloser {
    void operator()(AVIOContext *io) const {
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct ScaleCloser {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};

// Picture buffers beyond the bound are refused before the decoder fills them.
int boundedPictureBuffer(AVCodecContext *codec, AVFrame *frame, int flags) {
    // The flag behind opaque lets decode tell a picture that is too large from one that cannot be
    // decoded; the error code alone would be lost in firstPicture. Sizes that are not positive go
    // on to the default allocator.
    if (frame->width > 0 && frame->height > 0 && !pictureBytes(frame->width, frame->height)) {
        *static_cast<bool *>(codec->opaque) = true;
        return AVERROR(ENOMEM);
    }
    return avcodec_default_get_buffer2(codec, frame, flags);
}

// The first picture of the stream.
std::unique_ptr<AVFrame, FrameCloser> firstPicture(AVFormatContext *format, int streamIndex, AVCodecContext *codec) {
    // Feeds packets until the decoder gives a frame. Packets of other streams are dropped, and
    // null comes back when the input ends without a picture.
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    if (!frame || !packet) return nullptr;
    bool flushed = false;
    while (!flushed) {
        const int read = av_read_frame(format, packet.get());
        if (read < 0) {
            // A null packet starts draining: a decoder may hold its picture back until it knows
            // that no more input follows. Read errors take the same way, so a picture from the
            // data before them can still come out.
            avcodec_send_packet(codec, nullptr);
            flushed = true;
        } else {
            const bool ours = packet->stream_index == streamIndex;
            if (ours) avcodec_send_packet(codec, packet.get());
            av_packet_unref(packet.get());
            if (!ours) continue;
        }
        if (avcodec_receive_frame(codec, frame.get()) == 0) return frame;
    }
    return nullptr;
}

// The full-range formats FFmpeg still decodes JPEG into, as their plain
// counterparts (the range goes to the scaler separately).
AVPixelFormat withoutFullRange(AVPixelFormat format, bool *fullRange) {
    *fullRange = true;
    // For example, YUVJ420P becomes YUV420P with the flag set, while RGB24 comes back as it is
    // with the flag cleared.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: *fullRange = false; return format;
    }
}

bool toPremultipliedRGBA(const AVFrame *frame, uint8_t *pixels) {
    bool fullRange = false;
    const AVPixelFormat source = withoutFullRange(AVPixelFormat(frame->format), &fullRange);
    // Source and destination have the same size, so this changes the pixel format without
    // resizing.
    std::unique_ptr<SwsContext, ScaleCloser> scale(
        sws_getContext(frame->width, frame->height, source, frame->width, frame->height, AV_PIX_FMT_RGBA,
                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr, nullptr,
                       nullptr));
    if (!scale) return false;
    // Without this the scaler would take the plain YUV formats as limited range, where black is 16
    // and white 235, and JPEG pictures would come out with too much contrast. The other settings
    // are written back as they were read.
    if (fullRange || frame->color_range == AVCOL_RANGE_JPEG) {
        int *inverse = nullptr, *table = nullptr, srcRange = 0, dstRange = 0, brightness = 0, contrast = 0,
            saturation = 0;
        if (sws_getColorspaceDetails(scale.get(), &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                     &saturation) >= 0)
            sws_setColorspaceDetails(scale.get(), inverse, 1, table, dstRange, brightness, contrast, saturation);
    }
    // RGBA is packed into one plane, so the other three stay empty. Rows follow each other without
    // padding, as the buffer of width x height x 4 bytes requires.
    uint8_t *destination[4] = {pixels, nullptr, nullptr, nullptr};
    const int lineSizes[4] = {frame->width * 4, 0, 0, 0};
    if (sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, destination, lineSizes) != frame->height)
        return false;
    const size_t count = size_t(frame->width) * size_t(frame->height);
    // Adding 127 before the division rounds to the nearest value: a colour of 200 at alpha 128
    // gives (25600 + 127) / 255 = 100. Alpha 0 turns the colour to 0, and opaque pixels are
    // skipped as they would not change.
    for (size_t i = 0; i < count; ++i) {
        uint8_t *p = pixels + i * 4;
        const unsigned alpha = p[3];
        if (alpha == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * alpha + 127) / 255);
    }
    return true;
}

// Ends a URL read once its deadline has passed.
int pastDeadline(void *opaque) { return av_gettime_relative() > *static_cast<int64_t *>(opaque) ? 1 : 0; }

// Turns "%20" into a space and keeps a "%" without two hex digits after it, as in "100%". Decoded
// text is not looked at again, so "%2541" becomes "%41".
std::string percentDecoded(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// Each side is bounded before the multiplication, so the product stays within 2^58 and cannot
// overflow. 8192 x 8192 gives exactly 2^28 bytes and is accepted; 8193 x 8192 is not.
std::optional<uint64_t> pictureBytes(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width > int64_t(kMaxPictureBytes) || height > int64_t(kMaxPictureBytes))
        return std::nullopt;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    if (bytes > kMaxPictureBytes) return std::nullopt;
    return bytes;
}

bool isVectorDocument(const uint8_t *bytes, size_t size) {
    // Looks at no more than the first 1024 bytes, so an "<svg" further down an XML document is not
    // found.
    const std::string head(reinterpret_cast<const char *>(bytes), std::min<size_t>(size, 1024));
    if (head.starts_with("%PDF-")) return true;
    // An SVG may start with a UTF-8 byte order mark and white space, which are stepped over. An
    // XML declaration alone is not enough, since other XML documents have one too.
    size_t start = head.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (start < head.size() && std::isspace(static_cast<unsigned char>(head[start]))) ++start;
    if (head.compare(start, 4, "<svg") == 0) return true;
    return head.compare(start, 5, "<?xml") == 0 && head.find("<svg", start) != std::string::npos;
}

// The locals are declared in the order they depend on each other: the format context is destroyed
// before the I/O context it reads through, and both before source.
DecodeStatus decode(const uint8_t *bytes, size_t size, const Allocate &allocate, Picture &out) {
    if (!bytes || size == 0) return DecodeStatus::NotAnImage;
    // Checked ahead of the demuxer so that these documents get their own status instead of
    // NotAnImage.
    if (isVectorDocument(bytes, size)) return DecodeStatus::VectorDocument;
    MemorySource source{bytes, size};
    // Must come from av_malloc, as libavformat may free or replace this buffer with its own
    // allocator.
    auto *ioBuffer = static_cast<uint8_t *>(av_malloc(kIOBufferSize));
    if (!ioBuffer) return DecodeStatus::NoMemory;
    std::unique_ptr<AVIOContext, IOCloser> io(
        avio_alloc_context(ioBuffer, kIOBufferSize, 0, &source, readMemory, nullptr, seekMemory));
    if (!io) {
        // The context was not created, so no closer owns the buffer yet.
        av_free(ioBuffer);
        return DecodeStatus::NoMemory;
    }
    AVFormatContext *opened = avformat_alloc_context();
    if (!opened) return DecodeStatus::NoMemory;
    opened->pb = io.get();
    // Marks pb as the caller's, so closing the format context leaves it to IOCloser.
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    opened->io_open = refuseNestedOpen;
    if (avformat_open_input(&opened, nullptr, nullptr, nullptr) < 0) return DecodeStatus::NotAnImage; // frees it
    // Ownership is taken after the open succeeded, because a failed open has already freed the
    // context.
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (!isStillImageFormat(format->iformat)) return DecodeStatus::NotAnImage;

    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex < 0) return DecodeStatus::NotAnImage;
    const AVCodecParameters *parameters = format->streams[streamIndex]->codecpar;
    // a header that promises too much is refused before anything is decoded
    if (parameters->width > 0 && parameters->height > 0 && !pictureBytes(parameters->width, parameters->height))
        return DecodeStatus::TooLarge;
    // A header without dimensions gets this far; the buffer callback and the check of the finished
    // frame then do the bounding.
    const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder) return DecodeStatus::NotAnImage;
    std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0) return DecodeStatus::NotAnImage;
    codec->thread_count = 1;
    codec->thread_type = FF_THREAD_SLICE; // one picture: no frame threads around the buffer callback
    bool tooLarge = false;
    // The callback and its flag have to be in place before decoding starts. With a single thread a
    // plain bool is enough.
    codec->opaque = &tooLarge;
    codec->get_buffer2 = boundedPictureBuffer;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return DecodeStatus::NotAnImage;

    auto frame = firstPicture(format.get(), streamIndex, codec.get());
    if (!frame) return tooLarge ? DecodeStatus::TooLarge : DecodeStatus::NotAnImage;
    // The frame is measured again because its size may differ from the header's, and it is what
    // the conversion will write. The bound of 2^28 also makes the cast to 32 bits lossless.
    const auto needed = pictureBytes(frame->width, frame->height);
    if (!needed) return DecodeStatus::TooLarge;
    uint8_t *pixels = allocate(uint32_t(*needed));
    if (!pixels) return DecodeStatus::NoMemory;
    // Set before the conversion so that the caller can find and free the buffer if that fails.
    out = {pixels, frame->width, frame->height};
    return toPremultipliedRGBA(frame.get(), pixels) ? DecodeStatus::Decoded : DecodeStatus::NotAnImage;
}

std::optional<std::vector<uint8_t>> readFile(const std::string &path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The size is checked before the vector is allocated. The error code covers paths whose size
    // cannot be read, such as a missing file.
    if (error || size == 0 || size > kMaxSourceBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(size);
    // A file that shrank since it was measured gives a short read and counts as a failure; bytes
    // added since then are not read.
    if (!in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(size))) return std::nullopt;
    return bytes;
}

std::optional<std::vector<uint8_t>> readURL(const std::string &url) {
    if (url.starts_with("file:")) {
        // file:///path or file://localhost/path; nothing on other hosts
        std::string rest = url.substr(5);
        // The part with the host is optional, so "file:/path" works as well.
        if (rest.starts_with("//")) {
            rest = rest.substr(2);
            const size_t slash = rest.find('/');
            if (slash == std::string::npos) return std::nullopt;
            const std::string host = rest.substr(0, slash);
            if (!host.empty() && host != "localhost") return std::nullopt;
            rest = rest.substr(slash);
        }
        if (!rest.starts_with("/")) return std::nullopt;
        // Query and fragment are cut off before decoding, so an escaped "%3F" stays part of the
        // file name: "/a%3Fb.png?x" reads "/a?b.png".
        return readFile(percentDecoded(rest.substr(0, rest.find_first_of("?#"))));
    }
    if (!url.starts_with("http://") && !url.starts_with("https://")) return std::nullopt;

    static std::once_flag network;
    std::call_once(network, [] { avformat_network_init(); });
    // An absolute time in microseconds, shared by opening and reading. The interrupt callback
    // keeps a pointer to it, so it must live until the connection is closed.
    int64_t deadline = av_gettime_relative() + int64_t(kURLTimeoutSeconds) * 1000000;
    const AVIOInterruptCB interrupt{pastDeadline, &deadline};
    AVDictionary *options = nullptr;
    // redirects stay on the web
    av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls", 0);
    // Limits a single network operation, whereas the deadline above limits them all together.
    av_dict_set(&options, "rw_timeout", std::to_string(int64_t(kURLTimeoutSeconds) * 1000000).c_str(), 0);
    AVIOContext *io = nullptr;
    const int opened = avio_open2(&io, url.c_str(), AVIO_FLAG_READ, &interrupt, &options);
    // avio_open2 leaves the options it did not use in the dictionary, so it is freed whether the
    // open succeeded or not.
    av_dict_free(&options);
    if (opened < 0 || !io) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t chunk[64 * 1024];
    bool failed = false;
    for (;;) {
        const int n = avio_read(io, chunk, sizeof chunk);
        if (n == AVERROR_EOF || n == 0) break;
        // The bound is tested before the chunk is added. After an error or an oversized answer the
        // bytes so far are dropped, so a caller does not get a partial image.
        if (n < 0 || bytes.size() + size_t(n) > kMaxSourceBytes) {
            failed = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    avio_closep(&io);
    if (failed || bytes.empty()) return std::nullopt;
    return bytes;
}

} // namespace zuv::image
