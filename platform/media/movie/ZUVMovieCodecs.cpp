/*
 * Turns compressed movie media into pixel buffers and PCM through two independent classes. The
 * decompression session copies a sample into a packet, notes it in a pending queue, sends it to
 * libavcodec and matches the pictures that come out to queue entries. The audio extraction reads
 * packets from a file it opens itself, resamples each sound stream into a FIFO of its own, and
 * fill reads those FIFOs into the caller's buffers. setOutputDescription has to come before
 * setStartTime and fill, because it makes the FIFOs and resamplers. Both classes keep their libav
 * objects in a State whose destructor frees them.
 */
#include "platform/media/movie/ZUVMovieCodecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace zuv::media {

// ---- MovieDecompressionSession ------------------------------------------------

struct MovieDecompressionSession::State {
    // Not owned. The session's destructor still makes last calls through it, so the client must
    // outlive the session.
    MovieDecompressionClient *client = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwsContext *scaler = nullptr;
    int32_t width = 0, height = 0;
    uint32_t pixelFormat = 0;
    struct Pending {
        int64_t displayTime;
        void *frame;
        bool display;
    };
    std::deque<Pending> pending; // handed to the decoder, no last call yet

    // The libav free functions accept null, so this also cleans up a State that create gave up on
    // halfway.
    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }

    ZUVPixelBufferRef convert(const AVFrame *picture) {
        // Anything that is neither of the two 4:2:2 formats becomes ARGB here, so convertible must
        // keep other formats out; a new format needs a case in both places.
        const AVPixelFormat target = pixelFormat == ZUVPixelFormat_2vuy   ? AV_PIX_FMT_UYVY422
                                     : pixelFormat == ZUVPixelFormat_yuvu ? AV_PIX_FMT_YUYV422
                                                                          : AV_PIX_FMT_ARGB;
        // The context is reused while the parameters stay the same and rebuilt when the stream
        // changes its size or pixel format midway.
        scaler = sws_getCachedContext(scaler, picture->width, picture->height, AVPixelFormat(picture->format),
                                      width, height, target, SWS_BILINEAR, nullptr, nullptr, nullptr);
        ZUVPixelBufferRef buffer = nullptr;
        if (!scaler || ZUVPixelBufferCreate(width, height, pixelFormat, &buffer) != ZUVPixelBufferSuccess)
            return nullptr;
        PixelBufferLock lock(buffer);
        uint8_t *planes[4] = {lock.bytes(), nullptr, nullptr, nullptr};
        int strides[4] = {int(ZUVPixelBufferGetBytesPerRow(buffer)), 0, 0, 0};
        sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, strides);
        // In Y U Y V order the chroma sits at the odd bytes. Flipping the top bit moves it from
        // offset to signed: neutral 0x80 becomes 0x00 and 0xFF becomes 0x7F. The loop covers the
        // width * 2 pixel bytes of a row, as the stride may be longer.
        if (pixelFormat == ZUVPixelFormat_yuvu) // 'yuvu' carries its chroma signed
            for (int32_t row = 0; row < height; ++row)
                for (size_t at = 1; at < size_t(width) * 2; at += 2)
                    planes[0][size_t(row) * size_t(strides[0]) + at] ^= 0x80;
        return buffer;
    }

    // The pending entry of a picture: the one with its display time, else the earliest.
    std::deque<Pending>::iterator entryFor(int64_t displayTime) {
        auto it = std::find_if(pending.begin(), pending.end(),
                               [&](const Pending &p) { return p.displayTime == displayTime; });
        if (it != pending.end()) return it;
        // A picture whose time matches nothing takes the lowest time: with 80 and 40 pending, time
        // 60 gets the entry for 40. On an empty queue min_element answers end(), which receive
        // checks for.
        return std::min_element(pending.begin(), pending.end(),
                                [](const Pending &a, const Pending &b) { return a.displayTime < b.displayTime; });
    }
};

MovieDecompressionSession::MovieDecompressionSession(std::unique_ptr<State> state) : s_(std::move(state)) {}

MovieDecompressionSession::~MovieDecompressionSession() {
    discard();
}

namespace {

bool convertible(uint32_t pixelFormat) {
    return pixelFormat == ZUVPixelFormat_2vuy || pixelFormat == ZUVPixelFormat_yuvu ||
           pixelFormat == ZUVPixelFormat_32ARGB;
}

AVCodecID codecOfType(uint32_t type) {
    switch (type) {
    case 0x61766331u: return AV_CODEC_ID_H264;  // 'avc1'
    case 0x6A706567u:                           // 'jpeg'
    case 0x6D6A7061u: return AV_CODEC_ID_MJPEG; // 'mjpa'
    case 0x706E6720u: return AV_CODEC_ID_PNG;   // 'png '
    case 0x6170636Eu:                           // 'apcn'
    case 0x61706368u:                           // 'apch'
    case 0x61706373u:                           // 'apcs'
    case 0x6170636Fu:                           // 'apco'
    case 0x61703468u:                           // 'ap4h'
    case 0x61703478u: return AV_CODEC_ID_PRORES; // 'ap4x'
    default: return AV_CODEC_ID_NONE;
    }
}

// The payload of the first extension atom of the type after the description's 86 bytes.
std::vector<uint8_t> extension(const ZUVImageDescription &description, uint32_t type) {
    // The atoms lie in memory right behind the description, so the caller must pass one that sits
    // in a block of idSize bytes, not a bare copy of the struct.
    const auto *bytes = reinterpret_cast<const uint8_t *>(&description);
    const size_t end = description.idSize > int32_t(sizeof description) ? size_t(description.idSize) : 0;
    // An atom is a big-endian 32-bit size that includes its own 8-byte header, then its type. A
    // size of 47 gives 39 payload bytes and puts the next atom 47 bytes on.
    for (size_t at = sizeof description; at + 8 <= end;) {
        const uint32_t size = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
                              bytes[at + 3];
        const uint32_t atomType = uint32_t(bytes[at + 4]) << 24 | uint32_t(bytes[at + 5]) << 16 |
                                  uint32_t(bytes[at + 6]) << 8 | bytes[at + 7];
        // A size below 8 would stall or misplace the walk, and one past the end would read outside
        // the description; either ends the search with an empty result.
        if (size < 8 || size > end - at) break;
        if (atomType == type) return std::vector<uint8_t>(bytes + at + 8, bytes + at + size);
        at += size;
    }
    return {};
}

} // namespace

std::unique_ptr<MovieDecompressionSession> MovieDecompressionSession::create(const ZUVImageDescription &description,
                                                                             int32_t width, int32_t height,
                                                                             uint32_t pixelFormat,
                                                                             MovieDecompressionClient &client,
                                                                             int32_t *status) {
    const AVCodecID id = codecOfType(description.cType);
    if (id == AV_CODEC_ID_NONE) {
        if (status) *status = kDecompressionCodecNotFound;
        return nullptr;
    }
    AVCodecParameters *parameters = avcodec_parameters_alloc();
    if (!parameters) {
        if (status) *status = AVERROR(ENOMEM);
        return nullptr;
    }
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = id;
    parameters->codec_tag = description.cType;
    parameters->width = description.width;
    parameters->height = description.height;
    const std::vector<uint8_t> config = id == AV_CODEC_ID_H264 ? extension(description, 0x61766343u) // 'avcC'
                                                               : std::vector<uint8_t>{};
    if (!config.empty()) {
        // libavcodec requires zeroed padding behind extradata because its bit readers may run past
        // the end; extradata_size leaves the padding out.
        parameters->extradata = static_cast<uint8_t *>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (parameters->extradata) {
            std::memcpy(parameters->extradata, config.data(), config.size());
            parameters->extradata_size = int(config.size());
        }
    }
    // The 0 leaves pkt_timebase unset. The parameters are copied into the codec context, so they
    // can be freed right after, extradata included, whether or not a session was made.
    auto session = create(parameters, 0, width, height, pixelFormat, client, status);
    avcodec_parameters_free(&parameters);
    return session;
}

std::unique_ptr<MovieDecompressionSession> MovieDecompressionSession::create(const MovieTrack &track, int32_t width,
                                                                             int32_t height, uint32_t pixelFormat,
                                                                             MovieDecompressionClient &client,
                                                                             int32_t *status) {
    return create(track.codecParameters(), track.timeScale(), width, height, pixelFormat, client, status);
}

std::unique_ptr<MovieDecompressionSession> MovieDecompressionSession::create(const AVCodecParameters *parameters,
                                                                             int32_t timeScale, int32_t width,
                                                                             int32_t height, uint32_t pixelFormat,
                                                                             MovieDecompressionClient &client,
                                                                             int32_t *status) {
    auto fail = [&](int32_t code) -> std::unique_ptr<MovieDecompressionSession> {
        if (status) *status = code;
        return nullptr;
    };
    const AVCodec *decoder = parameters ? avcodec_find_decoder(parameters->codec_id) : nullptr;
    if (!decoder) return fail(kDecompressionCodecNotFound);
    if (width <= 0 || height <= 0 || !convertible(pixelFormat)) return fail(AVERROR(EINVAL));
    auto state = std::make_unique<State>();
    state->client = &client;
    state->width = width;
    state->height = height;
    state->pixelFormat = pixelFormat;
    state->codec = avcodec_alloc_context3(decoder);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->codec || !state->packet || !state->frame) return fail(AVERROR(ENOMEM));
    int err = avcodec_parameters_to_context(state->codec, parameters);
    if (timeScale > 0) state->codec->pkt_timebase = AVRational{1, timeScale};
    // With one thread there is no frame threading, which would hold back further pictures beyond
    // those needed for reordering.
    state->codec->thread_count = 1;
    if (err >= 0) err = avcodec_open2(state->codec, decoder, nullptr);
    if (err < 0) return fail(err);
    if (status) *status = 0;
    return std::unique_ptr<MovieDecompressionSession>(new MovieDecompressionSession(std::move(state)));
}

// For one frame the client hears releaseSourceData, then emittedFrame if it is shown and has a
// picture, then lastCall. The last call may come during a later decodeFrame, since a decoder that
// reorders keeps a picture back until it has seen the samples displayed before it.
int32_t MovieDecompressionSession::decodeFrame(const uint8_t *data, uint32_t size, int64_t displayTime, void *frame,
                                               bool doNotDisplay) {
    av_packet_unref(s_->packet);
    // The sample is copied, so the caller's data is no longer needed once releaseSourceData is
    // called, which also happens when the allocation failed.
    int err = av_new_packet(s_->packet, int(size));
    if (err >= 0) {
        if (size) std::memcpy(s_->packet->data, data, size);
        s_->packet->pts = displayTime;
    }
    s_->client->releaseSourceData(frame);
    if (err < 0) {
        s_->client->lastCall(frame, err);
        return err;
    }
    // Queued before sending, because the picture may already come out in the receive that follows
    // and needs an entry to match.
    s_->pending.push_back({displayTime, frame, !doNotDisplay});
    err = avcodec_send_packet(s_->codec, s_->packet);
    // EAGAIN means the decoder's output must be taken before it accepts input; the packet was not
    // consumed, so it is sent again after receive.
    if (err == AVERROR(EAGAIN)) {
        receive();
        err = avcodec_send_packet(s_->codec, s_->packet);
    }
    if (err < 0) {
        s_->pending.pop_back();
        s_->client->lastCall(frame, err);
        return err;
    }
    receive();
    return 0;
}

// Takes out the pictures the decoder has ready and pairs them with pending frames. Both EAGAIN,
// when more input is needed, and EOF, after draining, end the loop.
void MovieDecompressionSession::receive() {
    while (avcodec_receive_frame(s_->codec, s_->frame) == 0) {
        int64_t time = s_->frame->pts != AV_NOPTS_VALUE ? s_->frame->pts : s_->frame->best_effort_timestamp;
        auto entry = s_->entryFor(time);
        if (entry == s_->pending.end()) {
            av_frame_unref(s_->frame);
            continue;
        }
        // Copied because erase invalidates the iterator. The entry is gone before the client is
        // called, so a discard from within a callback does not give this frame a second last call.
        const State::Pending pending = *entry;
        s_->pending.erase(entry);
        if (pending.display) {
            if (ZUVPixelBufferRef picture = s_->convert(s_->frame)) {
                s_->client->emittedFrame(pending.frame, picture, pending.displayTime);
                ZUVPixelBufferRelease(picture);
            }
        }
        av_frame_unref(s_->frame);
        s_->client->lastCall(pending.frame, 0);
    }
}

void MovieDecompressionSession::flush() {
    // The null packet starts draining: the decoder gives out the pictures it kept for reordering.
    // In that state it takes no more input until avcodec_flush_buffers resets it. discard then
    // gives a last call to frames that yielded no picture.
    if (avcodec_send_packet(s_->codec, nullptr) >= 0) receive();
    avcodec_flush_buffers(s_->codec);
    discard();
}

void MovieDecompressionSession::discard() {
    if (!s_) return;
    avcodec_flush_buffers(s_->codec);
    while (!s_->pending.empty()) {
        void *frame = s_->pending.front().frame;
        s_->pending.pop_front();
        s_->client->lastCall(frame, 0);
    }
}

// ---- MovieAudioExtraction -----------------------------------------------------

struct MovieAudioExtraction::State {
    AVFormatContext *format = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    // A plain bundle of pointers that is copied into the vector; State's destructor frees them, so
    // a Stream must not get a destructor of its own.
    struct Stream {
        int index = -1;
        AVCodecContext *codec = nullptr;
        SwrContext *resampler = nullptr;
        AVAudioFifo *fifo = nullptr;
        uint32_t channels = 0;
        // Below 0 it is undecided; otherwise it counts the samples still to skip, at the output
        // rate.
        int64_t dropSamples = -1; // decided by the first frame after a start
    };
    std::vector<Stream> streams;
    AVSampleFormat outFormat = AV_SAMPLE_FMT_NONE;
    int outRate = 0;
    uint32_t bytesPerSample = 0;
    double startSeconds = 0;
    bool ended = false;

    ~State() {
        for (auto &stream : streams) {
            swr_free(&stream.resampler);
            if (stream.fifo) av_audio_fifo_free(stream.fifo);
            avcodec_free_context(&stream.codec);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avformat_close_input(&format);
    }

    // Builds a fresh resampler, which also forgets samples the old one held back. The default
    // layout for the same channel count lets rate and sample format change without adding or
    // dropping channels.
    bool makeResampler(Stream &stream) {
        swr_free(&stream.resampler);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, int(stream.channels));
        const int err = swr_alloc_set_opts2(&stream.resampler, &outLayout, outFormat, outRate,
                                            &stream.codec->ch_layout, stream.codec->sample_fmt,
                                            stream.codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        return err >= 0 && swr_init(stream.resampler) >= 0;
    }

    void store(Stream &stream, const AVFrame *decoded) {
        if (!stream.resampler || !stream.fifo) return;
        // A backward seek can land before the start, so the surplus is cut here. Start 2.0 s,
        // first frame at 1.95 s and 48000 Hz give 2400 samples; with 1024 per frame, two frames
        // vanish and 352 of the third are skipped, leaving 672. A frame at or after the start, or
        // without a timestamp, gives 0.
        if (stream.dropSamples < 0) {
            const AVRational base = format->streams[stream.index]->time_base;
            const int64_t pts = decoded->pts != AV_NOPTS_VALUE ? decoded->pts : decoded->best_effort_timestamp;
            const double at = pts != AV_NOPTS_VALUE ? double(pts) * av_q2d(base) : startSeconds;
            stream.dropSamples = std::max<int64_t>(0, std::llround((startSeconds - at) * outRate));
        }
        // An upper bound that counts input still buffered in the resampler; got may be smaller, or
        // 0 while it waits for more.
        const int room = swr_get_out_samples(stream.resampler, decoded->nb_samples);
        if (room <= 0) return;
        std::vector<uint8_t *> planes(stream.channels);
        if (av_samples_alloc(planes.data(), nullptr, int(stream.channels), room, outFormat, 0) < 0) return;
        const int got = swr_convert(stream.resampler, planes.data(), room,
                                    const_cast<const uint8_t **>(decoded->extended_data), decoded->nb_samples);
        if (got > 0) {
            int skip = int(std::min<int64_t>(stream.dropSamples, got));
            stream.dropSamples -= skip;
            if (got > skip) {
                std::vector<void *> from(stream.channels);
                for (uint32_t c = 0; c < stream.channels; ++c)
                    from[c] = planes[c] + size_t(skip) * bytesPerSample;
                av_audio_fifo_write(stream.fifo, from.data(), got - skip);
            }
        }
        // av_samples_alloc puts all planes into one block that starts at planes[0], so this frees
        // them together.
        av_freep(&planes[0]);
    }

    void drain(Stream &stream) {
        while (avcodec_receive_frame(stream.codec, frame) == 0) {
            store(stream, frame);
            av_frame_unref(frame);
        }
    }

    // Reads packets until every stream holds the frames or the file ends.
    void readFor(uint32_t frames) {
        // The tracks' packets are interleaved, so reading goes on until the slowest stream has
        // enough; the others pile up in their FIFOs for later calls.
        auto short_ = [&] {
            return std::any_of(streams.begin(), streams.end(), [&](const Stream &s) {
                return s.fifo && av_audio_fifo_size(s.fifo) < int(frames);
            });
        };
        while (!ended && short_()) {
            // A read error counts as the end. Null packets then drain the decoders' last frames,
            // and ended stays set until setStartTime clears it.
            if (av_read_frame(format, packet) < 0) {
                ended = true;
                for (auto &stream : streams)
                    if (avcodec_send_packet(stream.codec, nullptr) >= 0) drain(stream);
                break;
            }
            for (auto &stream : streams) {
                if (stream.index != packet->stream_index) continue;
                if (avcodec_send_packet(stream.codec, packet) >= 0) drain(stream);
            }
            av_packet_unref(packet);
        }
    }
};

MovieAudioExtraction::MovieAudioExtraction(std::unique_ptr<State> state) : s_(std::move(state)) {}
MovieAudioExtraction::~MovieAudioExtraction() = default;

std::unique_ptr<MovieAudioExtraction> MovieAudioExtraction::begin(const std::string &path, std::string *error) {
    auto fail = [&](const char *why) -> std::unique_ptr<MovieAudioExtraction> {
        if (error) *error = why;
        return nullptr;
    };
    auto state = std::make_unique<State>();
    if (avformat_open_input(&state->format, path.c_str(), nullptr, nullptr) < 0) return fail("cannot open the movie");
    if (avformat_find_stream_info(state->format, nullptr) < 0) return fail("cannot read the movie's streams");
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->packet || !state->frame) return fail("out of memory");
    for (unsigned i = 0; i < state->format->nb_streams; ++i) {
        AVStream *stream = state->format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            stream->discard = AVDISCARD_ALL;
            continue;
        }
        const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) continue;
        State::Stream entry;
        entry.index = int(i);
        entry.codec = avcodec_alloc_context3(decoder);
        if (!entry.codec || avcodec_parameters_to_context(entry.codec, stream->codecpar) < 0 ||
            avcodec_open2(entry.codec, decoder, nullptr) < 0 || entry.codec->ch_layout.nb_channels < 1) {
            avcodec_free_context(&entry.codec);
            continue;
        }
        entry.codec->pkt_timebase = stream->time_base;
        entry.channels = uint32_t(entry.codec->ch_layout.nb_channels);
        state->streams.push_back(entry);
    }
    if (state->streams.empty()) return fail("no sound that decodes");
    return std::unique_ptr<MovieAudioExtraction>(new MovieAudioExtraction(std::move(state)));
}

uint32_t MovieAudioExtraction::channels() const {
    uint32_t total = 0;
    for (const auto &stream : s_->streams)
        total += stream.channels;
    return total;
}

bool MovieAudioExtraction::setOutputDescription(const ZUVAudioStreamDescription &description) {
    if (description.formatID != ZUVAudioFormat_LinearPCM || description.sampleRate < 1) return false;
    const bool isFloat = description.formatFlags & ZUVAudioFormatFlag_IsFloat;
    // The three formats are planar, which keeps one plane per channel through resampler and FIFO
    // up to the caller's buffers.
    if (isFloat && description.bitsPerChannel == 32) s_->outFormat = AV_SAMPLE_FMT_FLTP;
    else if (!isFloat && description.bitsPerChannel == 16) s_->outFormat = AV_SAMPLE_FMT_S16P;
    else if (!isFloat && description.bitsPerChannel == 32) s_->outFormat = AV_SAMPLE_FMT_S32P;
    else return false;
    s_->outRate = int(description.sampleRate);
    s_->bytesPerSample = description.bitsPerChannel / 8;
    for (auto &stream : s_->streams) {
        if (stream.fifo) av_audio_fifo_free(stream.fifo);
        stream.fifo = av_audio_fifo_alloc(s_->outFormat, int(stream.channels), 4096);
        if (!stream.fifo || !s_->makeResampler(stream)) return false;
    }
    return true;
}

bool MovieAudioExtraction::setStartTime(double seconds) {
    if (s_->outFormat == AV_SAMPLE_FMT_NONE) return false;
    s_->startSeconds = std::max(0.0, seconds);
    s_->ended = false;
    // Stream -1 makes the seek count in AV_TIME_BASE units: 2.5 s is 2500000. BACKWARD asks for a
    // point at or before the start, so that store can trim the rest.
    const int err = av_seek_frame(s_->format, -1, int64_t(s_->startSeconds * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
    for (auto &stream : s_->streams) {
        // Decoder, FIFO and resampler may each hold sound from the old position, so all three are
        // reset; a decoder drained at the end of the file also needs the flush to take packets
        // again.
        avcodec_flush_buffers(stream.codec);
        av_audio_fifo_reset(stream.fifo);
        stream.dropSamples = -1;
        if (!s_->makeResampler(stream)) return false;
    }
    return err >= 0;
}

uint32_t MovieAudioExtraction::fill(ZUVAudioBufferList *list, uint32_t frames) {
    if (!list || s_->outFormat == AV_SAMPLE_FMT_NONE) return 0;
    s_->readFor(frames);
    // Buffers are numbered through all streams: a stereo track takes 0 and 1, a mono track after
    // it takes 2.
    uint32_t written = 0, channel = 0;
    for (auto &stream : s_->streams) {
        std::vector<void *> to(stream.channels);
        bool room = true;
        // A stream is copied whole or not at all, as av_audio_fifo_read fills all its planes at
        // once. The channel number advances either way, so later tracks keep their buffers.
        for (uint32_t c = 0; c < stream.channels; ++c) {
            if (channel + c >= list->numberBuffers || !list->buffers[channel + c].data ||
                list->buffers[channel + c].dataByteSize < frames * s_->bytesPerSample)
                room = false;
            else
                to[c] = list->buffers[channel + c].data;
        }
        if (room) {
            const int got = std::max(0, av_audio_fifo_read(stream.fifo, to.data(), int(frames)));
            // Streams can end at different times and the longest counts. For 1024 frames with 1024
            // in one track and 300 in another, the second gets 724 frames of zeros and the answer
            // is 1024.
            written = std::max(written, uint32_t(got));
            for (uint32_t c = 0; c < stream.channels; ++c)
                std::memset(static_cast<uint8_t *>(to[c]) + size_t(got) * s_->bytesPerSample, 0,
                            size_t(frames - uint32_t(got)) * s_->bytesPerSample);
        }
        channel += stream.channels;
    }
    return written;
}

} // namespace zuv::media
