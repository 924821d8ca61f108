/*
 * Encodes synthetic clips with libavcodec and libavformat, and blanks video packets in AVI files.
 * makeClip creates an OutputStream for each encoded track, writes the header, then keeps choosing
 * the track whose next frame starts earliest, fills that frame from a filter graph or a computed
 * pattern, and passes it to write_packets. The tracks have to exist before the header is written,
 * because the muxer fixes its set of streams there. Helpers report trouble by throwing Failure,
 * which makeClip turns into false and a message. writeZeroedVideoPackets works on the raw file
 * bytes and needs no codec.
 */
#include "beam/testsupport/ClipMaker.h"
#include "platform/media/movie/testsupport/ZUVAVTestCheck.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zuv::beam::test {

namespace {

using zuv::media::test::check;
using zuv::media::test::Failure;

// One encoded track. It owns the codec context and the reusable frame, while the stream belongs to
// the format context and is freed with it, so the destructor leaves it alone.
struct OutputStream {
    AVStream *stream = nullptr;
    AVCodecContext *codec = nullptr;
    AVFrame *frame = nullptr;
    // Also the pts given to the next frame. It counts pictures for video and samples for audio: 50
    // at 25 fps and 96000 at 48000 Hz both mean two seconds.
    int64_t next = 0; // in the codec's time base
    bool video = false;
    bool done = false;
    ~OutputStream() {
        avcodec_free_context(&codec);
        av_frame_free(&frame);
    }
};

// A libavfilter graph from a source's description to a sink, whose frames
// the clip takes one by one.
struct FilterSource {
    AVFilterGraph *graph = nullptr;
    AVFilterContext *sink = nullptr;
    AVFrame *frame = av_frame_alloc();

    // The sink is created first, so that the parser has something to connect the end of the
    // description to. The graph can deliver frames once avfilter_graph_config has settled the
    // formats on its links.
    FilterSource(const std::string &description, const char *sinkFilter) {
        graph = avfilter_graph_alloc();
        if (!graph || !frame) throw Failure("filter source");
        check(avfilter_graph_create_filter(&sink, avfilter_get_by_name(sinkFilter), "out", nullptr, nullptr,
                                           graph),
              "source sink");
        // Seen from the parsed text, the sink is an open input waiting for data. The parser treats
        // an unlabelled last output as "out", so this name joins the two. The description starts
        // with a source, hence no open outputs are passed.
        AVFilterInOut *inputs = avfilter_inout_alloc();
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        int result = avfilter_graph_parse_ptr(graph, description.c_str(), &inputs, nullptr, nullptr);
        avfilter_inout_free(&inputs);
        check(result, "source graph");
        check(avfilter_graph_config(graph, nullptr), "source graph configuration");
    }
    ~FilterSource() {
        av_frame_free(&frame);
        avfilter_graph_free(&graph);
    }
    // Copies the next picture, or the next target->nb_samples of sound, into the encoder's frame.
    void fill(AVFrame *target, bool sound) {
        // The encoder may still hold a reference to the buffer from the previous round. Without
        // this call, the copy below could overwrite a picture that is waiting to be encoded.
        check(av_frame_make_writable(target), "writable");
        av_frame_unref(frame);
        // Sound is requested by sample count, so the source's own block size need not match the
        // encoder's frame size.
        check(sound ? av_buffersink_get_samples(sink, frame, target->nb_samples)
                    : av_buffersink_get_frame(sink, frame),
              "source frame");
        // Copies the samples or pixels but not the timestamps, so the caller has to set pts
        // itself.
        check(av_frame_copy(target, frame), "source copy");
    }
};

// Pictures drawn by a libavfilter source (and its filters), converted to the clip's pixel format.
std::unique_ptr<FilterSource> patternSource(const ClipSpec &spec) {
    // With "testsrc2", the default size and rate and no extra filter this gives
    // "testsrc2=size=320x240:rate=25/1,format=yuv420p". The closing format filter matters because
    // av_frame_copy needs both frames to have the same format.
    const std::string description =
        spec.videoSource + "=size=" + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
        ":rate=" + std::to_string(spec.frameRateNum) + "/" + std::to_string(spec.frameRateDen) +
        (spec.videoFilter.empty() ? "" : "," + spec.videoFilter) + ",format=" + spec.pixelFormat;
    return std::make_unique<FilterSource>(description, "buffersink");
}

// Sound from a libavfilter source, converted to the encoder's format, rate and channels.
std::unique_ptr<FilterSource> soundSource(const ClipSpec &spec, const AVCodecContext *codec) {
    // Holds the layout's text form, such as "stereo", for the aformat filter. The codec context
    // must already have its format, rate and layout, so add_audio has to run first.
    char layout[64];
    av_channel_layout_describe(&codec->ch_layout, layout, sizeof layout);
    const std::string description =
        spec.audioSource + ",aformat=sample_fmts=" + av_get_sample_fmt_name(codec->sample_fmt) +
        ":sample_rates=" + std::to_string(codec->sample_rate) + ":channel_layouts=" + layout;
    return std::make_unique<FilterSource>(description, "abuffersink");
}

// Owns the format context and, through it, the streams. The file is closed before the context
// goes, and a failure before avio_open leaves pb null, which avio_closep accepts.
struct Muxer {
    AVFormatContext *format = nullptr;
    ~Muxer() {
        if (format && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

const AVCodec *encoder(const std::string &name) {
    const AVCodec *codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec) throw Failure("no encoder " + name);
    return codec;
}

// The codec fields must be set before avcodec_open2, which reads them. The parameters are copied
// to the stream afterwards, because opening may add header data that the container needs.
void add_video(Muxer &muxer, OutputStream &out, const ClipSpec &spec) {
    const AVCodec *codec = encoder(spec.videoCodec);
    out.video = true;
    out.stream = avformat_new_stream(muxer.format, nullptr);
    out.codec = avcodec_alloc_context3(codec);
    out.codec->width = spec.width;
    out.codec->height = spec.height;
    // The inverse of the frame rate, so one tick is one picture: 30000/1001 fps gives ticks of
    // 1001/30000 s.
    out.codec->time_base = AVRational{spec.frameRateDen, spec.frameRateNum};
    out.codec->framerate = AVRational{spec.frameRateNum, spec.frameRateDen};
    out.codec->pix_fmt = av_get_pix_fmt(spec.pixelFormat.c_str());
    out.codec->gop_size = spec.gopSize;
    out.codec->max_b_frames = spec.bFrames;
    out.codec->thread_count = 1;
    if (spec.videoProfile >= 0) out.codec->profile = spec.videoProfile;
    if (spec.interlacedBottomFirst) out.codec->field_order = AV_FIELD_BB;
    if (spec.sampleAspectNum > 0) {
        // Set on the codec and on the stream alike, because libavformat refuses to write a header
        // when the two disagree.
        out.codec->sample_aspect_ratio = AVRational{spec.sampleAspectNum, spec.sampleAspectDen};
        out.stream->sample_aspect_ratio = out.codec->sample_aspect_ratio;
    }
    if (spec.videoCodec == "libx264") av_opt_set(out.codec->priv_data, "preset", "veryfast", 0);
    // Containers with this flag keep codec headers in one place instead of repeating them in the
    // packets. The encoder has to know before it is opened.
    if (muxer.format->oformat->flags & AVFMT_GLOBALHEADER) out.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(out.codec, codec, nullptr), "open video encoder");
    check(avcodec_parameters_from_context(out.stream->codecpar, out.codec), "video parameters");
    // This is a request: avformat_write_header may choose another time base, which is why packets
    // are rescaled before writing.
    out.stream->time_base = out.codec->time_base;
    out.stream->avg_frame_rate = out.codec->framerate;
    out.frame = av_frame_alloc();
    out.frame->format = out.codec->pix_fmt;
    out.frame->width = spec.width;
    out.frame->height = spec.height;
    check(av_frame_get_buffer(out.frame, 0), "video frame");
}

void add_audio(Muxer &muxer, OutputStream &out, const ClipSpec &spec) {
    const AVCodec *codec = encoder(spec.audioCodec);
    out.stream = avformat_new_stream(muxer.format, nullptr);
    out.codec = avcodec_alloc_context3(codec);
    out.codec->sample_rate = spec.sampleRate;
    // Takes the first format the encoder lists, or 16-bit integers when it lists none.
    out.codec->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&out.codec->ch_layout, spec.channels);
    out.codec->time_base = AVRational{1, spec.sampleRate};
    out.codec->bit_rate = 128000;
    if (muxer.format->oformat->flags & AVFMT_GLOBALHEADER) out.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(out.codec, codec, nullptr), "open audio encoder");
    check(avcodec_parameters_from_context(out.stream->codecpar, out.codec), "audio parameters");
    out.stream->time_base = out.codec->time_base;
    out.frame = av_frame_alloc();
    out.frame->format = out.codec->sample_fmt;
    out.frame->sample_rate = spec.sampleRate;
    // Known after opening. Zero means the encoder accepts frames of varying length, as PCM
    // encoders do, and 1024 is used then.
    out.frame->nb_samples = out.codec->frame_size > 0 ? out.codec->frame_size : 1024;
    check(av_channel_layout_copy(&out.frame->ch_layout, &out.codec->ch_layout), "layout");
    check(av_frame_get_buffer(out.frame, 0), "audio frame");
}

// No encoder is involved: write_caption builds the packets by hand, so the stream parameters are
// filled in directly.
AVStream *add_captions(Muxer &muxer, const ClipSpec &spec) {
    AVStream *stream = avformat_new_stream(muxer.format, nullptr);
    if (!stream) throw Failure("caption stream");
    stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    stream->codecpar->codec_id = AV_CODEC_ID_EIA_608;
    stream->time_base = AVRational{spec.frameRateDen, spec.frameRateNum};
    return stream;
}

// One caption packet (a CEA-608 field-1 triplet) for the video frame.
void write_caption(Muxer &muxer, AVStream *stream, const ClipSpec &spec, int64_t frame) {
    AVPacket *packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, 3) < 0) {
        av_packet_free(&packet);
        throw Failure("caption packet");
    }
    // The letters repeat every 26 frames: frame 27 gives 'B' and 'b'.
    const auto pair = captionPair(int(frame));
    packet->data[0] = 0xFC;
    packet->data[1] = pair.first;
    packet->data[2] = pair.second;
    const AVRational frameTime{spec.frameRateDen, spec.frameRateNum};
    // The frame number is rescaled because the muxer may have replaced the stream's time base
    // while writing the header.
    packet->pts = packet->dts = av_rescale_q(frame, frameTime, stream->time_base);
    packet->duration = av_rescale_q(1, frameTime, stream->time_base);
    packet->stream_index = stream->index;
    // This call takes over the packet's data even when it fails. The emptied packet is still ours
    // and is freed before check can throw.
    const int result = av_interleaved_write_frame(muxer.format, packet);
    av_packet_free(&packet);
    check(result, "write caption");
}

// A picture that changes every frame: moving diagonal bands.
void fill_picture(AVFrame *frame, int64_t index) {
    check(av_frame_make_writable(frame), "writable");
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        const int shiftX = plane ? descriptor->log2_chroma_w : 0,
                  shiftY = plane ? descriptor->log2_chroma_h : 0;
        // Rounds up, so a 5 pixel wide 4:2:0 picture has 3 chroma columns.
        const int w = AV_CEIL_RSHIFT(frame->width, shiftX), h = AV_CEIL_RSHIFT(frame->height, shiftY);
        // In formats such as yuva444p10le each component takes two bytes, so a row has twice as
        // many bytes to fill.
        const int bytes = descriptor->comp[plane < descriptor->nb_components ? plane : 0].step > 1 ? 2 : 1;
        for (int y = 0; y < h; ++y) {
            uint8_t *row = frame->data[plane] + y * frame->linesize[plane];
            // Plane 0 grows by 1 per byte and row and by 4 per frame: x = 10, y = 20 in frame 3
            // gives 42. The other planes are flat, 151 for plane 1 in that frame. Values wrap at
            // 256.
            for (int x = 0; x < w * bytes; ++x)
                row[x] = plane == 0 ? uint8_t((x + y + index * 4) & 0xFF) : uint8_t(128 + plane * 20 + index);
        }
    }
}

// The phase comes from the absolute sample number, so consecutive frames join without a jump. All
// channels get the same value.
void fill_tone(AVFrame *frame, int64_t firstSample, int sampleRate) {
    check(av_frame_make_writable(frame), "writable");
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame->format));
    for (int i = 0; i < frame->nb_samples; ++i) {
        double value = 0.25 * std::sin(2 * M_PI * 440.0 * double(firstSample + i) / sampleRate);
        for (int c = 0; c < channels; ++c) {
            // Planar formats have one plane per channel. Interleaved ones use plane 0 alone, where
            // sample 5 of the second stereo channel is at index 11.
            int plane = planar ? c : 0, index = planar ? i : i * channels + c;
            switch (frame->format) {
            case AV_SAMPLE_FMT_FLTP:
            case AV_SAMPLE_FMT_FLT:
                reinterpret_cast<float *>(frame->data[plane])[index] = float(value);
                break;
            case AV_SAMPLE_FMT_S16P:
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<int16_t *>(frame->data[plane])[index] = int16_t(value * 32767);
                break;
            case AV_SAMPLE_FMT_S32P:
            case AV_SAMPLE_FMT_S32:
                reinterpret_cast<int32_t *>(frame->data[plane])[index] = int32_t(value * 2147483647.0);
                break;
            default:
                throw Failure("unsupported sample format of the audio encoder");
            }
        }
    }
}

// Sends one frame and collects whatever packets are ready, which may be none or several, as
// B-frames delay output. A null frame starts draining, and the loop then runs until the codec
// reports its end.
void write_packets(Muxer &muxer, OutputStream &out, AVFrame *frame) {
    check(avcodec_send_frame(out.codec, frame), "send frame");
    AVPacket *packet = av_packet_alloc();
    for (;;) {
        int result = avcodec_receive_packet(out.codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
        check(result, "receive packet");
        // Frame 3 at 1/25 s per tick becomes 10800 in a 1/90000 time base.
        av_packet_rescale_ts(packet, out.codec->time_base, out.stream->time_base);
        packet->stream_index = out.stream->index;
        result = av_interleaved_write_frame(muxer.format, packet);
        if (result < 0) {
            av_packet_free(&packet);
            check(result, "write packet");
        }
    }
    av_packet_free(&packet);
}

} // namespace

bool makeClip(const std::string &path, const ClipSpec &spec, std::string *error) {
    try {
        Muxer muxer;
        check(avformat_alloc_output_context2(&muxer.format, nullptr,
                                             spec.container.empty() ? nullptr : spec.container.c_str(),
                                             path.c_str()),
              "output context");
        std::vector<std::unique_ptr<OutputStream>> streams;
        for (int i = 0; i < spec.videoStreams; ++i) {
            streams.push_back(std::make_unique<OutputStream>());
            add_video(muxer, *streams.back(), spec);
        }
        for (int i = 0; i < spec.audioStreams; ++i) {
            streams.push_back(std::make_unique<OutputStream>());
            add_audio(muxer, *streams.back(), spec);
        }
        AVStream *captions = spec.captionFromFrame >= 0 ? add_captions(muxer, spec) : nullptr;
        check(avio_open(&muxer.format->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
        check(avformat_write_header(muxer.format, nullptr), "header");
        std::unique_ptr<FilterSource> pattern, sound;
        if (!spec.videoSource.empty()) pattern = patternSource(spec);
        // One graph at most is built, from the first audio track's codec settings.
        for (auto &out : streams)
            if (!out->video && !spec.audioSource.empty() && !sound) sound = soundSource(spec, out->codec);
        // The clip's length, which also limits the audio: 30 frames at 30000/1001 fps give 1.001
        // s.
        const double seconds = double(spec.frames) * spec.frameRateDen / spec.frameRateNum;
        for (;;) {
            OutputStream *earliest = nullptr;
            // Compares times across different time bases. The strict comparison lets the track
            // added first win a tie, so video precedes audio at time zero.
            for (auto &out : streams)
                if (!out->done &&
                    (!earliest || av_compare_ts(out->next, out->codec->time_base, earliest->next,
                                                earliest->codec->time_base) < 0))
                    earliest = out.get();
            if (!earliest) break;
            OutputStream &out = *earliest;
            // A track ends once its next frame would start at or after the clip's end. Audio may
            // overrun: two seconds at 48000 Hz in frames of 1024 take 94 frames, or 96256 samples.
            // Video is also limited directly by its frame count.
            if (av_compare_ts(out.next, out.codec->time_base, int64_t(seconds * 1000000),
                              AVRational{1, 1000000}) >= 0 ||
                (out.video && out.next >= spec.frames)) {
                // Drains the packets the encoder has held back, then takes the track out of the
                // selection.
                write_packets(muxer, out, nullptr);
                out.done = true;
                continue;
            }
            // Each fill consumes sound from the graph, so two tracks sharing it would receive
            // alternate blocks. With more than one audio track the computed tone is used instead.
            if (out.video && pattern)
                pattern->fill(out.frame, false);
            else if (out.video)
                fill_picture(out.frame, out.next);
            else if (sound && spec.audioStreams == 1)
                sound->fill(out.frame, true);
            else
                fill_tone(out.frame, out.next, spec.sampleRate);
            out.frame->pts = out.next;
            // Captions follow the first track alone. Otherwise a clip with several video tracks
            // would store every caption once per track.
            if (out.video && captions && &out == streams.front().get() && out.next >= spec.captionFromFrame)
                write_caption(muxer, captions, spec, out.next);
            out.next += out.video ? 1 : out.frame->nb_samples;
            write_packets(muxer, out, out.frame);
        }
        // Writes out packets still queued for interleaving and completes the file, so it has to
        // come after all encoders are drained.
        check(av_write_trailer(muxer.format), "trailer");
        return true;
    } catch (const Failure &failure) {
        if (error) *error = failure.what();
        return false;
    }
}

bool writeZeroedVideoPackets(const std::string &source, const std::string &destination, int first, int count) {
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t position = bytes.find("movi");
    const size_t end = bytes.find("idx1");
    // The search is confined to the stretch between these two markers, because entries of the
    // index that follows carry the same "00dc" tag as the packets.
    if (!in || position == std::string::npos || end == std::string::npos) return false;
    for (int index = 0; index < first + count; ++index) {
        // A chunk is a four-byte tag, a four-byte little-endian size and the payload. The size is
        // copied in host order, which fits little-endian machines.
        position = bytes.find("00dc", position);
        if (position == std::string::npos || position + 8 > end) return false;
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + position + 4, 4);
        if (position + 8 + size > end) return false;
        // Tag and size stay as they were, so the file keeps its length and the offsets in its
        // index still hold.
        if (index >= first) std::fill_n(bytes.begin() + long(position) + 8, size, '\0');
        // Jumping over the payload keeps picture data that resembles a tag from being matched. A
        // chunk at 1000 with 500 bytes resumes the search at 1508.
        position += 8 + size;
    }
    // The destination is opened after all packets were found, so a source with too few leaves an
    // existing file untouched.
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace zuv::beam::test
