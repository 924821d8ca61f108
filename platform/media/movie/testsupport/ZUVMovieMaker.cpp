/*
 * Renders numbered test pictures, a tone and caption samples into a QuickTime file through FFmpeg,
 * and separately rewrites the box tree of a finished file to give a track an edit list. makeMovie
 * sets up every stream, writes the header, then feeds picture, sound and captions frame by frame
 * before flushing the encoders and writing the trailer. The drawing code and the frameIndexOf
 * readers share one bar geometry, so a change to one needs the same change in the other.
 * setEditList uses no FFmpeg call and works on the closed file, so it comes after makeMovie.
 */
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "platform/media/movie/testsupport/ZUVAVTestCheck.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace zuv::media::test {

namespace {

// The stream belongs to the format context, so only the codec context is freed here. A null codec
// marks a track that was not asked for, and freeing null is harmless.
struct Encoder {
    AVStream *stream = nullptr;
    AVCodecContext *codec = nullptr;
    ~Encoder() { avcodec_free_context(&codec); }
};

// Owns the output context and one packet that drain reuses. The I/O handle is closed before the
// context that holds its pointer is freed. Cleanup sits in the destructor so that a Failure thrown
// halfway through makeMovie also closes the file.
struct Writer {
    AVFormatContext *format = nullptr;
    AVPacket *packet = av_packet_alloc();
    std::vector<AVStream *> copies; // further video tracks with the first one's packets
    ~Writer() {
        av_packet_free(&packet);
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
    }

    // Has to run after each frame sent, and again after the flush. It takes packets until the
    // encoder wants more input (EAGAIN) or has given its last one (EOF); both are normal ends, not
    // failures.
    void drain(Encoder &encoder) {
        for (;;) {
            const int err = avcodec_receive_packet(encoder.codec, packet);
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
            check(err, "encode");
            // The encoder counts in its own time base, while the muxer may have replaced the
            // stream's when the header was written. With 1/25 and 1/12800, for example, a pts of 3
            // becomes 1536.
            av_packet_rescale_ts(packet, encoder.codec->time_base, encoder.stream->time_base);
            packet->stream_index = encoder.stream->index;
            if (encoder.codec->codec_type == AVMEDIA_TYPE_VIDEO)
                for (AVStream *copy : copies) {
                    // The twins are made before the original is written, because
                    // av_interleaved_write_frame takes over the packet's reference and leaves the
                    // packet blank.
                    AVPacket *twin = av_packet_clone(packet);
                    if (!twin) throw Failure("packet copy");
                    twin->stream_index = copy->index;
                    const int err = av_interleaved_write_frame(format, twin);
                    // Freed before the check, which may throw.
                    av_packet_free(&twin);
                    check(err, "write copy");
                }
            check(av_interleaved_write_frame(format, packet), "write");
        }
    }
};

// Eight bars, bit 7 at the left: white for 1.
void drawIndex(uint8_t *rgba, int width, int height, int index) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // At width 64 each bar is 8 pixels wide: x = 20 gives 20 * 8 / 64 = 2, hence bit 5.
            // Only the low eight bits of the index are drawn, so frame 256 looks like frame 0.
            const int bit = 7 - x * 8 / width;
            const uint8_t level = (index >> bit) & 1 ? 235 : 16;
            uint8_t *pixel = rgba + (size_t(y) * width + x) * 4;
            pixel[0] = pixel[1] = pixel[2] = level;
            pixel[3] = 255;
        }
}

// Samples the middle of each bar, away from edges that compression blurs: at width 64 the columns
// are 4, 12, 20 and so on up to 60. levelAt hides the pixel layout, so one loop serves all the
// formats.
int readBars(int width, const std::function<int(int)> &levelAt) {
    int index = 0;
    for (int bit = 7; bit >= 0; --bit) {
        const int x = (7 - bit) * width / 8 + width / 16;
        const int level = levelAt(x);
        // A level strictly between 100 and 150 is neither bar colour, so the whole reading is
        // given up rather than returning a wrong index.
        if (level > 100 && level < 150) return -1;
        index |= (level >= 128 ? 1 : 0) << bit;
    }
    return index;
}

} // namespace

// In 2vuy each pixel has two bytes, chroma first, so luma is at the odd offsets. The middle row
// lies below the quarter that redTop paints over.
int frameIndexOf2vuy(const uint8_t *bytes, size_t bytesPerRow, int width, int height) {
    const uint8_t *row = bytes + bytesPerRow * size_t(height / 2);
    return readBars(width, [&](int x) { return row[2 * x + 1]; });
}

// Offset 2 of A, R, G, B is green; the bars are grey, so one colour channel is enough.
int frameIndexOfARGB(const uint8_t *bytes, size_t bytesPerRow, int width, int height) {
    const uint8_t *row = bytes + bytesPerRow * size_t(height / 2);
    return readBars(width, [&](int x) { return row[4 * x + 2]; });
}

int frameIndexOfLumaRow(const uint8_t *row, int width) {
    return readBars(width, [&](int x) { return row[x]; });
}

// Failures inside travel as exceptions to the catch at the end, while the local owners release
// what was opened. Streams must all exist before the header is written, and frames may only follow
// it.
bool makeMovie(const std::string &path, const MovieSpec &spec, std::string *error) {
    // The level is global to the process and stays set after the call.
    av_log_set_level(AV_LOG_ERROR); // the encoders' statistics
    try {
        Writer writer;
        check(avformat_alloc_output_context2(&writer.format, nullptr, "mov", path.c_str()), "output");
        // A rate of 30000/1001 gives a frame time of 1001/30000, the unit in which pictures and
        // caption samples are counted below.
        const AVRational frameRate = spec.rateNumerator > 0 ? AVRational{spec.rateNumerator, spec.rateDenominator}
                                                            : AVRational{spec.framesPerSecond, 1};
        const AVRational frameTime = av_inv_q(frameRate);

        Encoder video;
        if (!spec.videoCodec.empty()) {
            const AVCodec *codec = avcodec_find_encoder_by_name(spec.videoCodec.c_str());
            if (!codec) throw Failure("no encoder " + spec.videoCodec);
            video.stream = avformat_new_stream(writer.format, nullptr);
            video.codec = avcodec_alloc_context3(codec);
            video.codec->width = spec.width;
            video.codec->height = spec.height;
            video.codec->time_base = frameTime;
            video.codec->framerate = frameRate;
            video.codec->gop_size = spec.gopSize;
            video.codec->max_b_frames = spec.bFrames;
            video.codec->pix_fmt = spec.pixelFormat.empty() ? codec->pix_fmts[0]
                                                            : av_get_pix_fmt(spec.pixelFormat.c_str());
            // A negative profile leaves the encoder's default in place.
            if (spec.profile >= 0) video.codec->profile = spec.profile;
            if (spec.videoCodec == "libx264") {
                // Fixes the picture structure: with a gopSize of 12, key frames fall at exactly 0,
                // 12, 24 and so on, since scene cuts cannot add any and B-frame placement does not
                // adapt to the content.
                const std::string params = "keyint=" + std::to_string(spec.gopSize) +
                                           ":min-keyint=" + std::to_string(spec.gopSize) +
                                           ":scenecut=0:open-gop=0:b-adapt=0:bframes=" + std::to_string(spec.bFrames);
                av_opt_set(video.codec->priv_data, "x264-params", params.c_str(), 0);
            }
            // Must be set before the encoder opens: the muxer keeps the codec's headers in the
            // sample description, so they have to arrive as extradata instead of inside the
            // packets.
            if (writer.format->oformat->flags & AVFMT_GLOBALHEADER) video.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            check(avcodec_open2(video.codec, codec, nullptr), "open video encoder");
            // Copied only after opening, when the extradata exists.
            check(avcodec_parameters_from_context(video.stream->codecpar, video.codec), "video parameters");
            // Set after the parameters are copied, which would otherwise overwrite the tag. A
            // string of any other length is ignored.
            if (spec.codecTag.size() == 4)
                video.stream->codecpar->codec_tag =
                    MKTAG(spec.codecTag[0], spec.codecTag[1], spec.codecTag[2], spec.codecTag[3]);
            video.stream->time_base = frameTime;
            video.stream->avg_frame_rate = frameRate;
            if (!spec.timecode.empty()) av_dict_set(&video.stream->metadata, "timecode", spec.timecode.c_str(), 0);
            // Counts from 1 because the first track is already there. The copies have no encoder;
            // drain feeds them clones of the first track's packets.
            for (int t = 1; t < spec.videoTracks; ++t) {
                AVStream *copy = avformat_new_stream(writer.format, nullptr);
                check(avcodec_parameters_copy(copy->codecpar, video.stream->codecpar), "video copy parameters");
                copy->time_base = frameTime;
                copy->avg_frame_rate = frameRate;
                writer.copies.push_back(copy);
            }
        }

        Encoder audio;
        if (spec.audioChannels > 0) {
            const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
            audio.stream = avformat_new_stream(writer.format, nullptr);
            audio.codec = avcodec_alloc_context3(codec);
            audio.codec->sample_rate = 48000;
            audio.codec->sample_fmt = AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&audio.codec->ch_layout, spec.audioChannels);
            // One tick per sample, so audio timestamps are plain sample counts.
            audio.codec->time_base = AVRational{1, 48000};
            check(avcodec_open2(audio.codec, codec, nullptr), "open audio encoder");
            check(avcodec_parameters_from_context(audio.stream->codecpar, audio.codec), "audio parameters");
            audio.stream->time_base = AVRational{1, 48000};
        }

        AVStream *captions = nullptr;
        if (spec.captions) {
            // Caption tracks have no encoder either: only the stream parameters are filled in, and
            // writeSample hands finished bytes to the muxer.
            captions = avformat_new_stream(writer.format, nullptr);
            captions->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
            captions->codecpar->codec_id = AV_CODEC_ID_EIA_608;
            captions->codecpar->codec_tag = MKTAG('c', '6', '0', '8');
            captions->time_base = frameTime;
        }

        AVStream *captions708 = nullptr;
        if (!spec.captionSamples708.empty()) {
            captions708 = avformat_new_stream(writer.format, nullptr);
            captions708->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
            captions708->codecpar->codec_tag = MKTAG('c', '7', '0', '8');
            captions708->time_base = frameTime;
        }

        if (!spec.title.empty()) av_dict_set(&writer.format->metadata, "title", spec.title.c_str(), 0);
        check(avio_open(&writer.format->pb, path.c_str(), AVIO_FLAG_WRITE), "create file");
        AVDictionary *options = nullptr;
        if (spec.movieTimeScale > 0) av_dict_set_int(&options, "movie_timescale", spec.movieTimeScale, 0);
        const int written = avformat_write_header(writer.format, &options);
        // The dictionary is released before the result is checked, so a failing header does not
        // leak it.
        av_dict_free(&options);
        check(written, "header");

        AVFrame *frame = av_frame_alloc();
        std::unique_ptr<AVFrame, void (*)(AVFrame *)> holdFrame(frame, [](AVFrame *f) { av_frame_free(&f); });
        std::vector<uint8_t> rgba(size_t(spec.width) * spec.height * 4);
        SwsContext *scaler = nullptr;
        if (video.codec) {
            frame->format = video.codec->pix_fmt;
            frame->width = spec.width;
            frame->height = spec.height;
            check(av_frame_get_buffer(frame, 0), "video frame");
            // Source and target sizes are equal, so this only converts RGBA to the encoder's pixel
            // format.
            scaler = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGBA, spec.width, spec.height,
                                    video.codec->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
        }
        std::unique_ptr<SwsContext, void (*)(SwsContext *)> holdScaler(scaler, sws_freeContext);

        // One stored sample of a caption track from frame i for span frames.
        const auto writeSample = [&](AVStream *stream, const std::vector<uint8_t> &bytes, int i, int span) {
            AVPacket *packet = av_packet_alloc();
            check(av_new_packet(packet, int(bytes.size())), "caption packet");
            // An empty vector may have a null data pointer, which memcpy must not be given.
            if (!bytes.empty()) std::memcpy(packet->data, bytes.data(), bytes.size());
            packet->pts = packet->dts = i;
            packet->duration = span;
            packet->stream_index = stream->index;
            // Converts pts, dts and duration together from frame counts to the time base the muxer
            // settled on.
            av_packet_rescale_ts(packet, frameTime, stream->time_base);
            packet->flags |= AV_PKT_FLAG_KEY;
            const int err = av_interleaved_write_frame(writer.format, packet);
            av_packet_free(&packet);
            check(err, "write caption");
        };
        // Sample frames before video frame i: whole samples, so that odd rates weave.
        const auto samplesBefore = [&](int64_t i) { return av_rescale(i * 48000, frameRate.den, frameRate.num); };
        for (int i = 0; i < spec.frames; ++i) {
            // Differences of rounded totals never drift. At 30000/1001 a frame lasts 1601.6
            // samples; the totals 0, 1602, 3203, 4805, 6406, 8008 give frames of 1602, 1601, 1602,
            // 1601 and 1602.
            const int samplesPerFrame = int(samplesBefore(i + 1) - samplesBefore(i));
            if (video.codec) {
                // The encoder may still hold a reference to the previous picture's buffer, for
                // B-frames say; this gives the frame a buffer of its own before it is drawn over.
                check(av_frame_make_writable(frame), "writable frame");
                drawIndex(rgba.data(), spec.width, spec.height, i);
                if (spec.redTop)
                    for (int y = 0; y < spec.height / 4; ++y)
                        for (int x = 0; x < spec.width; ++x) {
                            uint8_t *pixel = &rgba[(size_t(y) * spec.width + x) * 4];
                            pixel[0] = 235;
                            pixel[1] = pixel[2] = 16;
                        }
                const uint8_t *source[1] = {rgba.data()};
                const int stride[1] = {spec.width * 4};
                sws_scale(scaler, source, stride, 0, spec.height, frame->data, frame->linesize);
                frame->pts = i;
                check(avcodec_send_frame(video.codec, frame), "send video");
                writer.drain(video);
            }
            if (audio.codec) {
                AVFrame *sound = av_frame_alloc();
                sound->format = AV_SAMPLE_FMT_S16;
                sound->nb_samples = samplesPerFrame;
                sound->sample_rate = 48000;
                av_channel_layout_copy(&sound->ch_layout, &audio.codec->ch_layout);
                check(av_frame_get_buffer(sound, 0), "audio frame");
                auto *samples = reinterpret_cast<int16_t *>(sound->data[0]);
                // Channels are interleaved and all carry the same 1000 Hz sine, 48 samples per
                // period. The phase comes from the absolute sample position, so the tone runs on
                // without clicks at frame borders.
                for (int s = 0; s < samplesPerFrame; ++s)
                    for (int c = 0; c < spec.audioChannels; ++c)
                        samples[s * spec.audioChannels + c] =
                            int16_t(8000 * std::sin(2 * M_PI * 1000 * double(samplesBefore(i) + s) / 48000.0));
                sound->pts = samplesBefore(i);
                const int err = avcodec_send_frame(audio.codec, sound);
                av_frame_free(&sound);
                check(err, "send audio");
                writer.drain(audio);
            }
            // With framesPerCaption at 3, samples start at frames 0, 3, 6 and hold three triplets
            // each. The last one may reach past the end: of 50 frames, the sample at 48 also
            // carries a pair for 50.
            if (captions && i % spec.framesPerCaption == 0) {
                // Field-1 triplets, one per frame of the sample: the muxer
                // writes their pairs as a 'cdat' atom.
                const int span = std::max(1, spec.framesPerCaption);
                std::vector<uint8_t> triplets;
                // The data bytes keep seven bits of the frame number: frame 5 gives 0x85, and
                // frame 130 gives 0x82, the same as frame 2.
                for (int k = 0; k < span; ++k)
                    triplets.insert(triplets.end(), {0xFC, uint8_t(0x80 | (i + k)), uint8_t(0x80 | (i + k))});
                writeSample(captions, triplets, i, span);
            }
            // Frames beyond the end of the list get no sample, and entries beyond the last frame
            // are not written.
            if (captions708 && size_t(i) < spec.captionSamples708.size())
                writeSample(captions708, spec.captionSamples708[size_t(i)], i, 1);
        }
        if (video.codec) {
            // A null frame marks the end of input, which releases the pictures held back for
            // reordering. It has to happen before the trailer.
            check(avcodec_send_frame(video.codec, nullptr), "flush video");
            writer.drain(video);
        }
        if (audio.codec) {
            check(avcodec_send_frame(audio.codec, nullptr), "flush audio");
            writer.drain(audio);
        }
        // Writes out packets still queued for interleaving and then the movie box, which lands
        // behind the media data as setEditList requires.
        check(av_write_trailer(writer.format), "trailer");
        return true;
    } catch (const Failure &failure) {
        // Only Failure is turned into a return value; other exceptions pass through. A partly
        // written file stays on disk.
        if (error) *error = failure.what();
        return false;
    }
}

// ---- edit lists ---------------------------------------------------------------

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// High byte first: 0x10000 is appended as 00 01 00 00.
void put32(Bytes &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// Holds its own copy of the bytes and no size. joinBoxes works the size out again, so contents may
// grow or shrink freely.
struct Box {
    uint32_t type;
    Bytes contents; // after the 8-byte header
};

// The boxes of a container's contents; only 32-bit sizes (what FFmpeg writes for small movies).
bool splitBoxes(const uint8_t *bytes, size_t length, std::vector<Box> &boxes) {
    size_t pos = 0;
    while (pos + 8 <= length) {
        const uint32_t size = be32(bytes + pos);
        // Sizes 0 and 1, which mean "to the end" and "64-bit size follows", are refused along with
        // broken ones. Comparing with length - pos cannot overflow as pos + size could.
        if (size < 8 || size > length - pos) return false;
        boxes.push_back({be32(bytes + pos + 4), Bytes(bytes + pos + 8, bytes + pos + size)});
        pos += size;
    }
    // One to seven stray bytes at the end count as failure; an empty input succeeds with no boxes.
    return pos == length;
}

// The inverse of splitBoxes. An edit list with one entry has 8 + 12 = 20 bytes of contents and so
// becomes a box of 28.
Bytes joinBoxes(const std::vector<Box> &boxes) {
    Bytes out;
    for (const Box &box : boxes) {
        put32(out, uint32_t(box.contents.size() + 8));
        put32(out, box.type);
        out.insert(out.end(), box.contents.begin(), box.contents.end());
    }
    return out;
}

// First match or null. The pointer refers into the vector, so it is valid only while the vector is
// left unchanged.
const Box *child(const std::vector<Box> &boxes, uint32_t type) {
    for (const Box &box : boxes)
        if (box.type == type) return &box;
    return nullptr;
}

// Packs the characters in the order be32 reads them, so the result compares directly with
// Box::type. The fifth element is the terminator.
constexpr uint32_t tag(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

// Goes down through mdia to hdlr, where the media type follows four bytes of version and flags and
// four of component type. Returns 0 when a level is missing or does not split.
uint32_t handlerOf(const Box &trak) {
    std::vector<Box> children, media;
    if (!splitBoxes(trak.contents.data(), trak.contents.size(), children)) return 0;
    const Box *mdia = child(children, tag("mdia"));
    if (!mdia || !splitBoxes(mdia->contents.data(), mdia->contents.size(), media)) return 0;
    const Box *hdlr = child(media, tag("hdlr"));
    return hdlr && hdlr->contents.size() >= 12 ? be32(hdlr->contents.data() + 8) : 0;
}

} // namespace

// Works on a copy of the whole file in memory and writes it back only at the end, so each failure
// reported here leaves the file as it was.
bool setEditList(const std::string &path, uint32_t mediaType, const std::vector<EditEntry> &edits,
                 std::string *error) {
    auto fail = [&](const char *why) {
        if (error) *error = why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Box> top;
    if (!splitBoxes(file.data(), file.size(), top)) return fail("the file's boxes do not split");
    bool mediaSeen = false, patched = false;
    for (Box &box : top) {
        if (box.type == tag("mdat")) mediaSeen = true;
        if (box.type != tag("moov")) continue;
        // Sample tables hold absolute file offsets into the media data. A movie box that grows
        // behind that data moves none of it; in front, it would shift the data and make the
        // offsets wrong.
        if (!mediaSeen) return fail("the movie box comes before the media data");
        std::vector<Box> movie;
        if (!splitBoxes(box.contents.data(), box.contents.size(), movie)) return fail("bad movie box");
        for (Box &trak : movie) {
            // Once patched is set, further tracks of the same type keep their edit lists.
            if (trak.type != tag("trak") || handlerOf(trak) != mediaType || patched) continue;
            std::vector<Box> children, kept;
            splitBoxes(trak.contents.data(), trak.contents.size(), children);
            Box elst{tag("elst"), {}};
            // Version 0 with no flags, which makes the durations and media times below 32 bits
            // wide.
            put32(elst.contents, 0);
            put32(elst.contents, uint32_t(edits.size()));
            for (const EditEntry &edit : edits) {
                put32(elst.contents, uint32_t(edit.trackDuration));
                // An empty edit's -1 is stored as 0xFFFFFFFF.
                put32(elst.contents, uint32_t(int32_t(edit.mediaTime)));
                // The playback rate in 16.16 fixed point, here 1.0.
                put32(elst.contents, 0x10000);
            }
            const Box edts{tag("edts"), joinBoxes({elst})};
            // Drops the old edit list and puts the new one right behind the track header; the
            // other boxes keep their order.
            for (const Box &c : children) {
                if (c.type == tag("edts")) continue;
                kept.push_back(c);
                if (c.type == tag("tkhd")) kept.push_back(edts);
            }
            trak.contents = joinBoxes(kept);
            patched = true;
        }
        // Sizes are rebuilt from the inside out: the track first, then the movie box, then the
        // file.
        box.contents = joinBoxes(movie);
    }
    if (!patched) return fail("no track of the type");
    const Bytes out = joinBoxes(top);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(out.data()),
                                                                   std::streamsize(out.size()));
    return true;
}

} // namespace zuv::media::test
