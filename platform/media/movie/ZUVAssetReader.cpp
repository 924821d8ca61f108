/*
 * Opens a movie with FFmpeg, describes its streams as tracks, and reads chosen tracks over a time
 * range as sample buffers. A reader opens one demuxer and shares it among its outputs; each output
 * pulls packets of its own stream from it, and the demuxer queues what it meets for the others.
 * Track outputs give either decoded pictures or the stored samples, and audio outputs give
 * decoded, resampled PCM in blocks. Outputs and range must be set before startReading. The
 * demuxer's mutex covers packet reading alone, so one output must not be read from two threads at
 * once.
 */
#include "platform/media/movie/ZUVAssetReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace {

// Puts the first character in the high byte: "avc1" becomes 0x61766331. The array parameter takes
// literals of exactly four characters plus the terminator.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint8_t(code[3]);
}

// The container's tag when it names one, else the usual code of the codec.
uint32_t codecFourCC(const AVCodecParameters *parameters) {
    // FFmpeg keeps a tag with its first character in the low byte, the reverse of fourCC(), hence
    // the swap.
    if (parameters->codec_tag) return __builtin_bswap32(parameters->codec_tag);
    switch (parameters->codec_id) {
    case AV_CODEC_ID_H264: return fourCC("avc1");
    case AV_CODEC_ID_HEVC: return fourCC("hvc1");
    case AV_CODEC_ID_MPEG4: return fourCC("mp4v");
    case AV_CODEC_ID_MPEG2VIDEO: return fourCC("mp2v");
    case AV_CODEC_ID_MJPEG: return fourCC("jpeg");
    case AV_CODEC_ID_DVVIDEO: return fourCC("dvc ");
    case AV_CODEC_ID_PRORES: {
        static const uint32_t profiles[] = {fourCC("apco"), fourCC("apcs"), fourCC("apcn"),
                                            fourCC("apch"), fourCC("ap4h"), fourCC("ap4x")};
        // The profile number is the index into the table, so profile 3 gives "apch". An unknown or
        // out-of-range profile falls back to "apcn".
        return parameters->profile >= 0 && parameters->profile < 6 ? profiles[parameters->profile] : fourCC("apcn");
    }
    default: return 0;
    }
}

double seconds(ZUVMediaTime time) {
    return ZUVMediaTimeGetSeconds(time);
}

// Seconds closer than this are one instant (sums of rational times in floating point).
constexpr double kSameTime = 1e-6;

ZUVMediaTime mediaTime(int64_t value, AVRational timeBase) {
    if (value == AV_NOPTS_VALUE) return kZUVMediaTimeInvalid;
    // A time base of 1/n carries over exactly. Others are rounded to microseconds: value 3 in
    // 1001/30000 is 0.1001 s and becomes 100100/1000000.
    if (timeBase.num == 1) return ZUVMediaTimeMake(value, timeBase.den);
    return ZUVMediaTimeMake(av_rescale_q(value, timeBase, AVRational{1, 1000000}), 1000000);
}

struct PacketFree {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

struct CodecFree {
    void operator()(AVCodecContext *codec) const { avcodec_free_context(&codec); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

struct FrameFree {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

CodecPtr openDecoder(const AVStream *stream) {
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) return nullptr;
    CodecPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return nullptr;
    // Gives the decoder the unit of the packets' timestamps, which it needs to work out frame
    // times; the callers read those times in the stream's time base.
    codec->pkt_timebase = stream->time_base;
    codec->thread_count = 1; // as the streaming library decodes: one thread, no frame threads
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;
    return codec;
}

// Copies the bytes into a new block and wraps it as one sample buffer with a single timing entry.
// For audio, samples is the number of frames and the timing is that of one frame. Returns null
// when the block cannot be made; otherwise the caller owns the returned reference.
ZUVSampleBufferRef sampleOverBytes(std::vector<uint8_t> bytes, ZUVFormatDescriptionRef format, int64_t samples,
                                   const ZUVSampleTimingInfo &timing) {
    ZUVBlockBufferRef block = nullptr;
    if (ZUVBlockBufferCreateWithMemoryBlock(nullptr, bytes.size(), nullptr, nullptr, &block) != ZUVBlockBufferSuccess)
        return nullptr;
    char *data = nullptr;
    ZUVBlockBufferGetDataPointer(block, 0, nullptr, nullptr, &data);
    if (data && !bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    ZUVSampleBufferRef sample = nullptr;
    ZUVSampleBufferCreate(block, 1, format, samples, &timing, &sample);
    ZUVBlockBufferRelease(block);
    return sample;
}

} // namespace

// ---- the demuxer shared by a reader's outputs ----------------------------------

// Reads packets in file order and keeps those of streams that an output reads
// until that output asks for them; other streams' packets are dropped.
struct ZUVAssetReaderDemuxer {
    std::mutex mutex;
    AVFormatContext *format = nullptr;
    // Keyed by stream index. The presence of a key, even with an empty queue, is what marks a
    // stream as wanted.
    std::map<int, std::deque<PacketPtr>> queues;
    bool ended = false;
    bool cancelled = false;
    double start = 0;
    double end = INFINITY;

    ~ZUVAssetReaderDemuxer() {
        queues.clear();
        avformat_close_input(&format);
    }

    bool open(const std::string &path, double from, double to) {
        start = from;
        end = to;
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(format, nullptr) < 0) return false;
        if (start > 0) {
            // The start time is also the upper limit of the seek, so reading begins at or before
            // it and the decoder can start from an earlier key frame. The result is not checked:
            // if the seek fails, reading goes on from the beginning and the outputs drop what lies
            // before the range.
            const int64_t at = int64_t(start * AV_TIME_BASE);
            avformat_seek_file(format, -1, INT64_MIN, at, at, 0);
        }
        return true;
    }

    AVStream *stream(int index) const {
        return format && index >= 0 && index < int(format->nb_streams) ? format->streams[index] : nullptr;
    }

    // The stream's next packet, or null at the end of the file or after a cancel.
    PacketPtr next(int index) {
        std::lock_guard<std::mutex> lock(mutex);
        auto &queue = queues[index];
        // Reads on until a packet of this stream turns up, filing those of other wanted streams on
        // the way. The mutex is held throughout, so a cancel from another thread takes effect
        // after the read in progress.
        while (queue.empty()) {
            if (ended || cancelled) return nullptr;
            PacketPtr packet(av_packet_alloc());
            if (!packet || av_read_frame(format, packet.get()) < 0) {
                // A read error and the end of the file are treated alike, and both last: later
                // calls hand out what is still queued and then null.
                ended = true;
                return nullptr;
            }
            auto wanted = queues.find(packet->stream_index);
            if (wanted != queues.end()) wanted->second.push_back(std::move(packet));
        }
        PacketPtr packet = std::move(queue.front());
        queue.pop_front();
        return packet;
    }

    void cancel() {
        std::lock_guard<std::mutex> lock(mutex);
        // The flag and the emptied queues work together: next() looks at the flag only when its
        // queue is empty, so packets left there would still be handed out.
        cancelled = true;
        for (auto &entry : queues)
            entry.second.clear();
    }
};

// ---- tracks and assets ------------------------------------------------------------

ZUVAssetTrack::ZUVAssetTrack(int32_t trackID, uint32_t mediaType, ZUVFormatDescriptionRef description,
                             float nominalFrameRate)
    : trackID_(trackID), mediaType_(mediaType), nominalFrameRate_(nominalFrameRate) {
    // Takes over the caller's reference without retaining; the destructor releases it.
    if (description) descriptions_.push_back(description);
}

ZUVAssetTrack::~ZUVAssetTrack() {
    for (ZUVFormatDescriptionRef description : descriptions_)
        ZUVFormatDescriptionRelease(description);
}

ZUVAsset::Ptr ZUVAsset::assetWithPath(const std::string &path) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> holder(
        format, [](AVFormatContext *context) { avformat_close_input(&context); });
    if (avformat_find_stream_info(format, nullptr) < 0) return nullptr;

    auto asset = Ptr(new ZUVAsset);
    asset->path_ = path;
    // The asset's duration is the greatest of the container's own figure and the end of each
    // stream. A stream in 1/1000 units that starts at 1000 and lasts 9000 ends at 10 s, which is
    // 10000000 in AV_TIME_BASE units.
    int64_t longest = format->duration != AV_NOPTS_VALUE ? format->duration : 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        const AVCodecParameters *parameters = stream->codecpar;
        if (stream->duration != AV_NOPTS_VALUE) {
            const int64_t first = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            longest = std::max(longest, av_rescale_q(first + stream->duration, stream->time_base, AV_TIME_BASE_Q));
        }
        ZUVFormatDescriptionRef description = nullptr;
        uint32_t type = 0;
        float nominalFrameRate = 0;
        const uint32_t tag = __builtin_bswap32(parameters->codec_tag);
        // Cover art is stored as a video stream holding an attached picture; it is kept from
        // becoming a video track.
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            type = ZUVMediaType_Video;
            ZUVVideoFormatDescriptionCreate(codecFourCC(parameters), parameters->width, parameters->height, nullptr,
                                            &description);
            // The average rate is preferred; the stream's base rate stands in when no average is
            // known, and 0 means that neither is.
            const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            nominalFrameRate = rate.num > 0 && rate.den > 0 ? float(av_q2d(rate)) : 0;
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->ch_layout.nb_channels > 0 &&
                   parameters->sample_rate > 0) {
            type = ZUVMediaType_Audio;
            ZUVAudioStreamDescription audio{};
            audio.sampleRate = parameters->sample_rate;
            audio.formatID = codecFourCC(parameters);
            audio.channelsPerFrame = uint32_t(parameters->ch_layout.nb_channels);
            audio.framesPerPacket = uint32_t(std::max(parameters->frame_size, 0));
            ZUVAudioFormatDescriptionCreate(&audio, 0, nullptr, nullptr, &description);
        } else if (parameters->codec_id == AV_CODEC_ID_EIA_608 || tag == ZUVClosedCaptionFormatType_CEA708) {
            type = ZUVMediaType_ClosedCaption;
            ZUVFormatDescriptionCreate(type, tag == ZUVClosedCaptionFormatType_CEA708 ? tag : ZUVClosedCaptionFormatType_CEA608,
                                       nullptr, &description);
        } else if (parameters->codec_type == AVMEDIA_TYPE_DATA && tag == ZUVTimeCodeFormatType_TimeCode32) {
            type = ZUVMediaType_TimeCode;
            ZUVFormatDescriptionCreate(type, tag, nullptr, &description);
        }
        // A stream of no recognized kind leaves type at 0 and gets no track. The track ID is the
        // stream index, which the outputs later pass to the demuxer to find the stream again, so
        // gaps in the IDs are normal.
        if (type)
            asset->tracks_.push_back(
                std::make_shared<ZUVAssetTrack>(int32_t(i), type, description, nominalFrameRate));
    }
    if (asset->tracks_.empty()) return nullptr;
    asset->duration_ = ZUVMediaTimeMake(longest, AV_TIME_BASE);
    return asset;
}

std::vector<ZUVAssetTrack::Ptr> ZUVAsset::tracksWithMediaType(uint32_t mediaType) const {
    std::vector<ZUVAssetTrack::Ptr> found;
    for (const auto &track : tracks_)
        if (track->mediaType() == mediaType) found.push_back(track);
    return found;
}

ZUVAssetReaderOutput::~ZUVAssetReaderOutput() = default;

// ---- track output ---------------------------------------------------------------------

struct ZUVAssetReaderTrackOutput::State {
    ZUVAssetTrack::Ptr track;
    uint32_t pixelFormat = 0;
    std::shared_ptr<ZUVAssetReaderDemuxer> demuxer;
    // Borrowed from the demuxer's format context; the shared pointer above keeps it alive.
    AVStream *stream = nullptr;
    CodecPtr codec;
    FramePtr frame;
    SwsContext *scaler = nullptr;
    double frameDuration = 0;
    bool flushed = false;
    bool done = false;

    ~State() { sws_freeContext(scaler); }

    ZUVSampleBufferRef nextPicture();
    ZUVSampleBufferRef nextStoredSample();
    ZUVSampleBufferRef picture(const AVFrame *decoded);
    bool packV210(const AVFrame *decoded, uint8_t *bytes, size_t bytesPerRow);
    // The 'v210' packer, its planes and its output.
    CodecPtr packer;
    FramePtr planes;
    PacketPtr packed;
};

ZUVAssetReaderOutput::Ptr ZUVAssetReaderTrackOutput::create(const ZUVAssetTrack::Ptr &track, uint32_t pixelFormat) {
    if (!track) return nullptr;
    // Pixel format 0 asks for samples as stored and suits a track of any type. Any other value
    // asks for decoding, which only video tracks allow and only into these three formats.
    if (pixelFormat && (track->mediaType() != ZUVMediaType_Video ||
                        (pixelFormat != ZUVPixelFormat_2vuy && pixelFormat != ZUVPixelFormat_v210 &&
                         pixelFormat != ZUVPixelFormat_32ARGB)))
        return nullptr;
    auto state = std::make_unique<State>();
    state->track = track;
    state->pixelFormat = pixelFormat;
    return Ptr(new ZUVAssetReaderTrackOutput(std::move(state)));
}

ZUVAssetReaderTrackOutput::ZUVAssetReaderTrackOutput(std::unique_ptr<State> state) : s_(std::move(state)) {}
ZUVAssetReaderTrackOutput::~ZUVAssetReaderTrackOutput() = default;

std::vector<int32_t> ZUVAssetReaderTrackOutput::trackIDs() const {
    return {s_->track->trackID()};
}

bool ZUVAssetReaderTrackOutput::start(const std::shared_ptr<ZUVAssetReaderDemuxer> &demuxer) {
    s_->demuxer = demuxer;
    s_->stream = demuxer->stream(s_->track->trackID());
    if (!s_->stream) return false;
    const AVRational rate = s_->stream->avg_frame_rate.num > 0 ? s_->stream->avg_frame_rate : s_->stream->r_frame_rate;
    // The inverse of the rate: 25 frames per second gives 0.04 s. It stays 0 when the rate is
    // unknown, and then nextPicture() compares bare picture times with the range's start.
    s_->frameDuration = rate.num > 0 ? av_q2d(av_inv_q(rate)) : 0;
    if (!s_->pixelFormat) return true;
    s_->codec = openDecoder(s_->stream);
    s_->frame.reset(av_frame_alloc());
    return s_->codec && s_->frame;
}

ZUVSampleBufferRef ZUVAssetReaderTrackOutput::copyNextSampleBuffer() {
    if (!s_->stream || s_->done) return nullptr;
    ZUVSampleBufferRef sample = s_->pixelFormat ? s_->nextPicture() : s_->nextStoredSample();
    // Null is final, whether it came from the end of the range, the end of the file or a picture
    // that could not be converted. Without the flag, a further call would go on decoding past the
    // end of the range.
    if (!sample) s_->done = true;
    return sample;
}

// Takes a finished picture from the decoder if there is one, and feeds it another packet only when
// it asks for more, since one packet may yield no picture or several.
ZUVSampleBufferRef ZUVAssetReaderTrackOutput::State::nextPicture() {
    for (;;) {
        const int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0) {
            const int64_t pts = frame->best_effort_timestamp;
            const double at = pts == AV_NOPTS_VALUE ? 0 : pts * av_q2d(stream->time_base);
            // A picture belongs to the range when more than half of it lies inside.
            if (at + frameDuration / 2 <= demuxer->start) {
                // With start 1.0 s and frames of 0.04 s, a picture at 0.96 s has its middle at
                // 0.98 s and is dropped, while one at 0.99 s reaches 1.01 s and is kept. Dropped
                // pictures still had to be decoded, because later ones may refer to them.
                av_frame_unref(frame.get());
                continue;
            }
            // Pictures leave the decoder in presentation order, so the first one at or past the
            // end closes the range.
            if (at >= demuxer->end) return nullptr;
            ZUVSampleBufferRef sample = picture(frame.get());
            av_frame_unref(frame.get());
            return sample;
        }
        // Only EAGAIN means that the decoder wants input; end of stream and real errors both end
        // the track.
        if (received != AVERROR(EAGAIN)) return nullptr;
        PacketPtr packet = demuxer->next(stream->index);
        if (!packet) {
            // The first null packet is sent on to the decoder, which makes it give up the pictures
            // it still holds back. A second one means there is nothing left to wait for.
            if (flushed) return nullptr;
            flushed = true;
        }
        // A packet that the decoder refuses is passed over and the next one tried, so a damaged
        // packet does not end the track.
        if (avcodec_send_packet(codec.get(), packet.get()) < 0 && packet) continue;
    }
}

ZUVSampleBufferRef ZUVAssetReaderTrackOutput::State::picture(const AVFrame *decoded) {
    const bool tenBit = pixelFormat == ZUVPixelFormat_v210;
    const AVPixelFormat target = tenBit                                ? AV_PIX_FMT_YUV422P10LE
                                 : pixelFormat == ZUVPixelFormat_2vuy ? AV_PIX_FMT_UYVY422
                                                                      : AV_PIX_FMT_ARGB;
    // The context is reused while size and source format stay the same and rebuilt when they
    // change, so a stream that switches format midway is still converted. Source and target sizes
    // are equal: only the pixel layout changes.
    scaler = sws_getCachedContext(scaler, decoded->width, decoded->height, AVPixelFormat(decoded->format),
                                  decoded->width, decoded->height, target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    ZUVPixelBufferRef pixels = nullptr;
    if (!scaler || ZUVPixelBufferCreate(decoded->width, decoded->height, pixelFormat, &pixels) != ZUVPixelBufferSuccess)
        return nullptr;
    bool drawn = true;
    {
        zuv::media::PixelBufferLock lock(pixels);
        const size_t bytesPerRow = ZUVPixelBufferGetBytesPerRow(pixels);
        if (tenBit) {
            drawn = packV210(decoded, lock.bytes(), bytesPerRow);
        } else {
            // Both formats handled here are packed, so the single plane is the buffer itself,
            // written with the buffer's own row stride.
            uint8_t *planes[4] = {lock.bytes(), nullptr, nullptr, nullptr};
            int strides[4] = {int(bytesPerRow), 0, 0, 0};
            sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, planes, strides);
        }
    }
    if (!drawn) {
        ZUVPixelBufferRelease(pixels);
        return nullptr;
    }
    ZUVFormatDescriptionRef description = nullptr;
    ZUVVideoFormatDescriptionCreateForImageBuffer(pixels, &description);
    // The duration is expressed in the stream's own time scale: 0.04 s with a denominator of 12800
    // becomes 512/12800.
    ZUVSampleTimingInfo timing{ZUVMediaTimeMakeWithSeconds(frameDuration, stream->time_base.den),
                               mediaTime(decoded->best_effort_timestamp, stream->time_base), kZUVMediaTimeInvalid};
    ZUVSampleBufferRef sample = nullptr;
    ZUVSampleBufferCreateForImageBuffer(pixels, description, &timing, &sample);
    ZUVFormatDescriptionRelease(description);
    ZUVPixelBufferRelease(pixels);
    return sample;
}

// 'v210' rows through FFmpeg's own packer: the picture scaled to 10-bit 4:2:2
// planes, then packed six pixels to 16 bytes, rows of whole 48-pixel groups.
bool ZUVAssetReaderTrackOutput::State::packV210(const AVFrame *decoded, uint8_t *bytes, size_t bytesPerRow) {
    // The packer, its planes and its packet are made at the first picture, with that picture's
    // size, and kept for the ones that follow.
    if (!packer) {
        const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_V210);
        if (!encoder) return false;
        packer.reset(avcodec_alloc_context3(encoder));
        if (!packer) return false;
        packer->width = decoded->width;
        packer->height = decoded->height;
        packer->pix_fmt = AV_PIX_FMT_YUV422P10LE;
        // An encoder needs a time base to open. The value has no effect on the pixels, and the
        // samples take their timing from the decoded frame.
        packer->time_base = AVRational{1, 25};
        if (avcodec_open2(packer.get(), encoder, nullptr) < 0) {
            packer.reset();
            return false;
        }
        planes.reset(av_frame_alloc());
        if (!planes) return false;
        planes->format = AV_PIX_FMT_YUV422P10LE;
        planes->width = decoded->width;
        planes->height = decoded->height;
        if (av_frame_get_buffer(planes.get(), 0) < 0) return false;
        packed.reset(av_packet_alloc());
        if (!packed) return false;
    }
    // The encoder may still hold a reference to the planes of the previous picture; this gives the
    // frame fresh buffers in that case instead of overwriting shared ones.
    if (av_frame_make_writable(planes.get()) < 0) return false;
    sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, planes->data, planes->linesize);
    if (avcodec_send_frame(packer.get(), planes.get()) < 0 || avcodec_receive_packet(packer.get(), packed.get()) < 0)
        return false;
    const size_t height = size_t(decoded->height);
    // The packer's row length is derived from the packet: 1280 pixels round up to 27 groups of 48,
    // at 128 bytes each 3456 bytes per row. The pixel buffer may use another stride, so rows are
    // copied one by one and limited to the shorter of the two.
    const size_t packedRow = height ? size_t(packed->size) / height : 0;
    for (size_t row = 0; row < height; ++row)
        std::memcpy(bytes + row * bytesPerRow, packed->data + row * packedRow, std::min(packedRow, bytesPerRow));
    av_packet_unref(packed.get());
    return true;
}

// A caption sample is handed out as stored in a movie: its CEA-608 pairs of
// field 1 in a 'cdat' atom, those of field 2 in a 'cdt2' atom.
static std::vector<uint8_t> captionAtoms(const AVPacket &packet) {
    std::vector<uint8_t> fields[2];
    // Data comes in triplets: a marker and a pair of bytes. Marker 0xFC has the valid bit and
    // field 0, 0xFD has field 1, and 0xFE has type 2 and is skipped. One or two stray bytes at the
    // end are ignored.
    for (int at = 0; at + 3 <= packet.size; at += 3) {
        const uint8_t marker = packet.data[at];
        if (!(marker & 0x04)) continue; // not valid
        const int field = marker & 0x03;
        if (field > 1) continue; // DTVCC data has no place in a 608 track
        fields[field].push_back(packet.data[at + 1]);
        fields[field].push_back(packet.data[at + 2]);
    }
    std::vector<uint8_t> atoms;
    static const char *const names[2] = {"cdat", "cdt2"};
    for (int field = 0; field < 2; ++field) {
        if (fields[field].empty()) continue;
        // The size counts the 8 header bytes and is written big-endian: two pairs make 4 bytes of
        // data and a size of 12. A field without pairs gets no atom, so a packet with no valid
        // pair gives an empty result, and its sample still goes out with its timing.
        const uint32_t size = uint32_t(8 + fields[field].size());
        const uint8_t header[8] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
                                   uint8_t(names[field][0]), uint8_t(names[field][1]), uint8_t(names[field][2]),
                                   uint8_t(names[field][3])};
        atoms.insert(atoms.end(), header, header + 8);
        atoms.insert(atoms.end(), fields[field].begin(), fields[field].end());
    }
    return atoms;
}

ZUVSampleBufferRef ZUVAssetReaderTrackOutput::State::nextStoredSample() {
    for (;;) {
        PacketPtr packet = demuxer->next(stream->index);
        if (!packet) return nullptr;
        const double at = packet->pts == AV_NOPTS_VALUE ? 0 : packet->pts * av_q2d(stream->time_base);
        // A sample of 0.04 s at 1.96 s ends exactly where a range from 2.0 s begins, but the
        // floating-point sum may land slightly above; kSameTime makes sure it is dropped. A sample
        // without a duration is not dropped for being early, as its end is unknown.
        const double length = packet->duration * av_q2d(stream->time_base);
        // A sample the range's start falls in belongs to the range: a caption
        // sample covers every frame its pairs go with, a time-code sample the clip.
        if (length > 0 && at + length <= demuxer->start + kSameTime) continue;
        if (at >= demuxer->end) return nullptr;
        // CEA-608 packets are repacked into atoms; every other stream's bytes go out unchanged.
        std::vector<uint8_t> bytes = stream->codecpar->codec_id == AV_CODEC_ID_EIA_608
                                         ? captionAtoms(*packet)
                                         : std::vector<uint8_t>(packet->data, packet->data + packet->size);
        const ZUVSampleTimingInfo timing{mediaTime(packet->duration, stream->time_base),
                                         mediaTime(packet->pts, stream->time_base),
                                         mediaTime(packet->dts, stream->time_base)};
        const auto &descriptions = track->formatDescriptions();
        return sampleOverBytes(std::move(bytes), descriptions.empty() ? nullptr : descriptions.front(),
                               1, timing);
    }
}

// ---- audio mix output ---------------------------------------------------------------------

struct ZUVAssetReaderAudioMixOutput::State {
    ZUVAssetTrack::Ptr track;
    ZUVAudioStreamDescription settings{};
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    bool planar = true;
    std::shared_ptr<ZUVAssetReaderDemuxer> demuxer;
    AVStream *stream = nullptr;
    CodecPtr codec;
    FramePtr frame;
    SwrContext *resampler = nullptr;
    // One vector per channel when planar, a single one when interleaved. Each holds exactly
    // buffered * bytesPerFrame() bytes, so append() and copyNextSampleBuffer() must change both
    // together.
    std::vector<std::vector<uint8_t>> planes; // converted, not yet handed out
    int64_t buffered = 0;                     // sample frames in planes
    int64_t toDrop = -1;                      // frames before the range's start; -1 until the first frame
    int64_t handedOut = 0;
    // Counted at the output sample rate, like the other frame counts here.
    int64_t limit = INT64_MAX; // frames in the range
    bool flushedDecoder = false;
    bool drained = false;

    ~State() { swr_free(&resampler); }

    uint32_t bytesPerFrame() const { return settings.bytesPerFrame; }
    bool convert(const AVFrame *decoded);
    void append(uint8_t *const *data, int64_t frames);
    bool fill();
};

namespace {
AVSampleFormat sampleFormatFor(const ZUVAudioStreamDescription &d) {
    // Accepts little-endian linear PCM as 32- or 64-bit float or 8-, 16- or 32-bit integer. Other
    // widths, such as 24 bits, end as AV_SAMPLE_FMT_NONE, which create() refuses.
    if (d.formatID != ZUVAudioFormat_LinearPCM || (d.formatFlags & ZUVAudioFormatFlag_IsBigEndian)) return AV_SAMPLE_FMT_NONE;
    const bool planar = d.formatFlags & ZUVAudioFormatFlag_IsNonInterleaved;
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    if (d.formatFlags & ZUVAudioFormatFlag_IsFloat)
        format = d.bitsPerChannel == 32 ? AV_SAMPLE_FMT_FLT : d.bitsPerChannel == 64 ? AV_SAMPLE_FMT_DBL : format;
    else
        format = d.bitsPerChannel == 16   ? AV_SAMPLE_FMT_S16
                 : d.bitsPerChannel == 32 ? AV_SAMPLE_FMT_S32
                 : d.bitsPerChannel == 8  ? AV_SAMPLE_FMT_U8
                                          : format;
    return format == AV_SAMPLE_FMT_NONE || !planar ? format : av_get_planar_sample_fmt(format);
}

// Keeps the source's own channel arrangement when it is valid and has the wanted count, else takes
// FFmpeg's default for that count. The caller must uninit the result.
AVChannelLayout layoutFor(int channels, const AVChannelLayout &source) {
    AVChannelLayout layout{};
    if (source.nb_channels == channels && av_channel_layout_check(&source))
        av_channel_layout_copy(&layout, &source);
    else
        av_channel_layout_default(&layout, channels);
    return layout;
}
} // namespace

ZUVAssetReaderOutput::Ptr ZUVAssetReaderAudioMixOutput::create(const ZUVAssetTrack::Ptr &track,
                                                               const ZUVAudioStreamDescription &settings,
                                                               const ZUVAudioChannelLayout *) {
    if (!track || track->mediaType() != ZUVMediaType_Audio) return nullptr;
    auto state = std::make_unique<State>();
    state->track = track;
    state->settings = settings;
    state->sampleFormat = sampleFormatFor(settings);
    state->planar = settings.formatFlags & ZUVAudioFormatFlag_IsNonInterleaved;
    const int bytes = av_get_bytes_per_sample(state->sampleFormat);
    // In planar data a frame is one sample of one channel, in interleaved data one sample of every
    // channel: stereo 16-bit needs bytesPerFrame 2 when planar and 4 when interleaved.
    const uint32_t expected = uint32_t(bytes) * (state->planar ? 1 : settings.channelsPerFrame);
    if (state->sampleFormat == AV_SAMPLE_FMT_NONE || settings.channelsPerFrame == 0 ||
        settings.channelsPerFrame > 64 || !(settings.sampleRate >= 1000 && settings.sampleRate <= 768000) ||
        settings.bytesPerFrame != expected)
        return nullptr;
    return Ptr(new ZUVAssetReaderAudioMixOutput(std::move(state)));
}

ZUVAssetReaderAudioMixOutput::ZUVAssetReaderAudioMixOutput(std::unique_ptr<State> state) : s_(std::move(state)) {}
ZUVAssetReaderAudioMixOutput::~ZUVAssetReaderAudioMixOutput() = default;

std::vector<int32_t> ZUVAssetReaderAudioMixOutput::trackIDs() const {
    return {s_->track->trackID()};
}

bool ZUVAssetReaderAudioMixOutput::start(const std::shared_ptr<ZUVAssetReaderDemuxer> &demuxer) {
    s_->demuxer = demuxer;
    s_->stream = demuxer->stream(s_->track->trackID());
    if (!s_->stream) return false;
    s_->codec = openDecoder(s_->stream);
    s_->frame.reset(av_frame_alloc());
    s_->planes.resize(s_->planar ? s_->settings.channelsPerFrame : 1);
    // A range of half a second at 48000 Hz allows 24000 frames. An open-ended range leaves the
    // limit at its maximum.
    if (std::isfinite(demuxer->end))
        s_->limit = int64_t(std::llround((demuxer->end - demuxer->start) * s_->settings.sampleRate));
    return s_->codec && s_->frame;
}

void ZUVAssetReaderAudioMixOutput::State::append(uint8_t *const *data, int64_t frames) {
    // Frames before the range's start are cut across as many calls as it takes: with toDrop 1500
    // and blocks of 1024, the first block goes entirely, the second loses 476 frames and keeps
    // 548.
    int64_t skip = std::min(frames, std::max<int64_t>(toDrop, 0));
    toDrop -= skip;
    frames -= skip;
    if (frames <= 0) return;
    const size_t bytes = size_t(frames) * bytesPerFrame(), from = size_t(skip) * bytesPerFrame();
    for (size_t plane = 0; plane < planes.size(); ++plane)
        planes[plane].insert(planes[plane].end(), data[plane] + from, data[plane] + from + bytes);
    buffered += frames;
}

// Resamples one decoded frame into the planes. A null frame flushes what the resampler holds back
// and is allowed only once the resampler exists, because building it reads the first frame's
// format; fill() checks for that.
bool ZUVAssetReaderAudioMixOutput::State::convert(const AVFrame *decoded) {
    const double rate = settings.sampleRate;
    if (!resampler) {
        const int channels = int(settings.channelsPerFrame);
        AVChannelLayout in = layoutFor(decoded->ch_layout.nb_channels, decoded->ch_layout);
        AVChannelLayout out = layoutFor(channels, in);
        const int made = swr_alloc_set_opts2(&resampler, &out, sampleFormat, int(rate), &in,
                                             AVSampleFormat(decoded->format), decoded->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (made < 0 || swr_init(resampler) < 0) return false;
    }
    if (toDrop < 0) {
        const int64_t pts = decoded ? decoded->best_effort_timestamp : AV_NOPTS_VALUE;
        // The demuxer usually starts before the range. If the range starts at 2.0 s and the first
        // frame at 1.984 s, 0.016 s * 48000 = 768 output frames are dropped. A first frame without
        // a timestamp is taken to sit at the start, so nothing is dropped.
        const double first = pts == AV_NOPTS_VALUE ? demuxer->start : pts * av_q2d(stream->time_base);
        toDrop = std::max<int64_t>(0, std::llround((demuxer->start - first) * rate));
    }
    // An upper bound that includes samples still held in the resampler; swr_convert reports how
    // many it really wrote.
    const int room = swr_get_out_samples(resampler, decoded ? decoded->nb_samples : 0);
    if (room <= 0) return true;
    uint8_t **data = nullptr;
    if (av_samples_alloc_array_and_samples(&data, nullptr, int(settings.channelsPerFrame), room, sampleFormat, 0) < 0)
        return false;
    const int converted = swr_convert(resampler, data, room, decoded ? const_cast<const uint8_t **>(decoded->extended_data) : nullptr,
                                      decoded ? decoded->nb_samples : 0);
    if (converted > 0) append(data, converted);
    // The samples of all channels lie in one block that data[0] points to, so that block is freed
    // before the pointer array.
    av_freep(&data[0]);
    av_freep(&data);
    return converted >= 0;
}

// Decodes until a whole sample's worth is buffered or the track ends.
bool ZUVAssetReaderAudioMixOutput::State::fill() {
    while (buffered < kZUVAssetReaderAudioFramesPerSample && !drained) {
        const int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0) {
            const bool converted = convert(frame.get());
            av_frame_unref(frame.get());
            if (!converted) return false;
            continue;
        }
        if (received != AVERROR(EAGAIN)) {
            // Reached at the end of the decoder's stream or on an error. The last frames inside
            // the resampler would be lost without this flush.
            if (resampler) convert(nullptr); // the resampler's delay
            drained = true;
            break;
        }
        PacketPtr packet = demuxer->next(stream->index);
        if (!packet) {
            if (flushedDecoder) {
                drained = true;
                break;
            }
            flushedDecoder = true;
        }
        avcodec_send_packet(codec.get(), packet.get());
    }
    return true;
}

ZUVSampleBufferRef ZUVAssetReaderAudioMixOutput::copyNextSampleBuffer() {
    if (!s_->stream || !s_->fill()) return nullptr;
    // The block is cut to what is buffered and to what the range still allows: with a limit of
    // 24000 and 23500 frames handed out, at most 500 remain. Zero frames left ends the output.
    const int64_t frames =
        std::min({s_->buffered, kZUVAssetReaderAudioFramesPerSample, s_->limit - s_->handedOut});
    if (frames <= 0) return nullptr;
    const size_t bytes = size_t(frames) * s_->bytesPerFrame();
    std::vector<uint8_t> joined;
    joined.reserve(bytes * s_->planes.size());
    // Planar channels are laid one after the other, all of the first and then all of the second,
    // while interleaved data has one plane and is copied as it is. The bytes taken leave the front
    // of each plane, and the rest waits for the next call.
    for (auto &plane : s_->planes) {
        joined.insert(joined.end(), plane.begin(), plane.begin() + long(bytes));
        plane.erase(plane.begin(), plane.begin() + long(bytes));
    }
    ZUVFormatDescriptionRef description = nullptr;
    ZUVAudioFormatDescriptionCreate(&s_->settings, 0, nullptr, nullptr, &description);
    const double rate = s_->settings.sampleRate;
    // The duration is that of a single frame. The presentation time is counted from the frames
    // handed out, not from packet times, so blocks follow each other without gaps: start 2 s plus
    // 4800 frames at 48000 Hz gives 2.1 s.
    const ZUVSampleTimingInfo timing{ZUVMediaTimeMake(1, int32_t(rate)),
                                     ZUVMediaTimeAdd(ZUVMediaTimeMakeWithSeconds(s_->demuxer->start, int32_t(rate)),
                                                     ZUVMediaTimeMake(s_->handedOut, int32_t(rate))),
                                     kZUVMediaTimeInvalid};
    ZUVSampleBufferRef sample = sampleOverBytes(std::move(joined), description, frames, timing);
    ZUVFormatDescriptionRelease(description);
    s_->buffered -= frames;
    s_->handedOut += frames;
    return sample;
}

// ---- reader -------------------------------------------------------------------------------

ZUVAssetReader::Ptr ZUVAssetReader::create(const ZUVAsset::Ptr &asset) {
    return asset ? Ptr(new ZUVAssetReader(asset)) : nullptr;
}

ZUVAssetReader::ZUVAssetReader(ZUVAsset::Ptr asset) : asset_(std::move(asset)) {}

ZUVAssetReader::~ZUVAssetReader() {
    // Outputs share the demuxer and may outlive the reader; after the cancel they get no more
    // packets.
    cancelReading();
}

bool ZUVAssetReader::canAddOutput(const ZUVAssetReaderOutput::Ptr &output) const {
    // The list is fixed once reading starts, since startReading() sets up the queues from it. A
    // null output or one already in the list is refused, and addOutput() then does nothing.
    return output && status_ == Unknown && std::find(outputs_.begin(), outputs_.end(), output) == outputs_.end();
}

void ZUVAssetReader::addOutput(const ZUVAssetReaderOutput::Ptr &output) {
    if (canAddOutput(output)) outputs_.push_back(output);
}

void ZUVAssetReader::setTimeRange(ZUVMediaTime start, ZUVMediaTime duration) {
    if (status_ != Unknown) return;
    start_ = start;
    duration_ = duration;
}

bool ZUVAssetReader::startReading() {
    if (status_ != Unknown) return false;
    auto demuxer = std::make_shared<ZUVAssetReaderDemuxer>();
    // The argument order matters: std::max returns 0.0 when the second value is NaN, so a start
    // that is not a number counts as the beginning, just like a negative one.
    const double from = std::max(0.0, seconds(start_));
    const double length = seconds(duration_);
    // A duration that is not a number leaves the range open to the end of the file.
    if (!demuxer->open(asset_->path(), from, std::isnan(length) ? INFINITY : from + length)) {
        status_ = Failed;
        return false;
    }
    // Indexing creates an empty queue for each wanted stream. All must exist before the first
    // packet is read, since next() drops packets of streams without one, and the output read first
    // would discard those of the others.
    for (const auto &output : outputs_)
        for (int32_t id : output->trackIDs())
            demuxer->queues[id];
    for (const auto &output : outputs_)
        if (!output->start(demuxer)) {
            // A failure is final: the status is no longer Unknown, so a second startReading() is
            // refused and a new reader is needed.
            status_ = Failed;
            return false;
        }
    demuxer_ = demuxer;
    status_ = Reading;
    return true;
}

void ZUVAssetReader::cancelReading() {
    if (demuxer_) demuxer_->cancel();
    // Only a running reader becomes Cancelled; one that has failed or was never started keeps its
    // status.
    if (status_ == Reading) status_ = Cancelled;
}

ZUVAssetReader::Status ZUVAssetReader::status() const {
    // Completed is never stored but derived from the demuxer having reached the end of its input.
    // The lock is needed because next() may be setting that flag on another thread.
    if (status_ == Reading && demuxer_) {
        std::lock_guard<std::mutex> lock(demuxer_->mutex);
        if (demuxer_->ended) return Completed;
    }
    return status_;
}
