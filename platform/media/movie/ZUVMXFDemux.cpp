/*
 * Opens an MXF file through libavformat and hands the packets of one data stream to the caller's
 * stream object, one frame's worth per push. A handle goes through open, parser creation, adding a
 * stream, an optional seek and then repeated pushes. Seek and push share a frame counter and a
 * single packet read ahead, which is how a packet of a later frame waits for its own push. The
 * logger and the target stream are borrowed, so both must stay valid while the handle can still
 * call them.
 */
#include "platform/media/movie/ZUVMXFDemux.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// The destructors are the only virtual functions of these classes that are not pure, so defining
// them here gives each vtable a single home under the Itanium C++ ABI.
CSnitcher::~CSnitcher() = default;
SMediaStream::~SMediaStream() = default;

// A parser is no object of its own, just parserStream and parserMade. A handle therefore has at
// most one, and its number is 0.
struct MXFDemux {
    AVFormatContext *format = nullptr;
    CSnitcher *logger = nullptr;
    int32_t parserStream = -1; // the stream a parser was made for
    bool parserMade = false;
    SMediaStream *target = nullptr;
    AVRational frameDuration{0, 1}; // of the file's video, or its data stream
    int64_t frame = 0;              // the frame the next push delivers
    AVPacket *pending = nullptr;    // a packet read ahead of its frame
    bool ended = false;
};

namespace {
void logError(MXFDemux *demux, const std::string &text) {
    if (demux->logger) demux->logger->DoLogError(text.c_str());
}

// A data stream counts as ancillary data only when its "data_type" tag matches exactly. Other data
// streams get 0, and mxfDemuxCreateParser refuses them.
int32_t formatTypeOf(const AVStream *stream) {
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return 1;
    case AVMEDIA_TYPE_AUDIO:
        return 2;
    case AVMEDIA_TYPE_DATA: {
        const AVDictionaryEntry *type = av_dict_get(stream->metadata, "data_type", nullptr, 0);
        return type && std::strcmp(type->value, "vbi_vanc_smpte_436M") == 0 ? kMXFFormatTypeAncillaryData : 0;
    }
    default:
        return 0;
    }
}

// The frame a packet of the parser's stream belongs to.
int64_t frameOf(const MXFDemux *demux, const AVPacket *packet) {
    const AVStream *stream = demux->format->streams[packet->stream_index];
    const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    // A packet without any time, or a file without a frame duration, counts as part of the current
    // frame.
    if (pts == AV_NOPTS_VALUE || demux->frameDuration.num <= 0) return demux->frame;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Rounds to the nearest frame, so slightly uneven times do not slip into a neighbour: with a
    // 1/90000 time base and 1/25 s frames, both 7200 and 7199 ticks past the start give frame 2.
    return av_rescale_q_rnd(pts - start, stream->time_base, demux->frameDuration,
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

// The next packet of the parser's stream, or null at the end.
AVPacket *nextPacket(MXFDemux *demux) {
    // The packet stays in `pending` until dropPending, so repeated calls return the same one and a
    // loop over this function must drop it or break.
    if (demux->pending) return demux->pending;
    if (demux->ended) return nullptr;
    AVPacket *packet = av_packet_alloc();
    while (packet && av_read_frame(demux->format, packet) >= 0) {
        if (packet->stream_index == demux->parserStream) return demux->pending = packet;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // A read error ends the stream just as the end of the file does. The flag holds until
    // mxfDemuxSeek clears it.
    demux->ended = true;
    return nullptr;
}

void dropPending(MXFDemux *demux) {
    // av_packet_free also nulls the pointer, which makes this harmless when nothing is pending.
    av_packet_free(&demux->pending);
}
} // namespace

MXFDemuxHandle mxfDemuxNew() {
    return new (std::nothrow) MXFDemux;
}

int32_t mxfDemuxOpen(MXFDemuxHandle demux, const char *path, const int32_t *configuration, CSnitcher *logger) {
    // One file at a time: an open handle must go through mxfDemuxClose before it takes another.
    if (!demux || !path || !configuration || demux->format) return kMXFDemuxErrorParameter;
    demux->logger = logger;
    const AVInputFormat *mxf = av_find_input_format("mxf");
    AVFormatContext *format = nullptr;
    // Only the MXF reader is offered: any other container fails to open.
    const int result = avformat_open_input(&format, path, mxf, nullptr);
    if (result < 0) {
        logError(demux, std::string("Can't open ") + path + " as MXF");
        return result == AVERROR_INVALIDDATA ? kMXFDemuxErrorNotMXF : kMXFDemuxErrorOpen;
    }
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams == 0) {
        logError(demux, std::string("No streams in ") + path);
        avformat_close_input(&format);
        return kMXFDemuxErrorNotMXF;
    }
    // Set only now, after the streams were read, so a failed open leaves the handle ready for
    // another attempt.
    demux->format = format;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        // The first video stream with a known rate sets the frame length as the inverse of that
        // rate: 25/1 gives 1/25 s.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && stream->avg_frame_rate.num > 0) {
            demux->frameDuration = av_inv_q(stream->avg_frame_rate);
            break;
        }
    }
    return 0;
}

int32_t mxfDemuxGetFileInfo(MXFDemuxHandle demux, MXFFileInfo *info) {
    if (!demux || !demux->format || !info) return kMXFDemuxErrorParameter;
    std::memset(info, 0, sizeof *info);
    AVFormatContext *format = demux->format;
    // Streams beyond kMXFMaximumStreams are left out of the list, which keeps the writes inside
    // the fixed array.
    for (unsigned i = 0; i < format->nb_streams && info->streamCount < kMXFMaximumStreams; ++i)
        info->streams[info->streamCount++] = {formatTypeOf(format->streams[i]), int32_t(i)};
    const AVDictionaryEntry *timecode = av_dict_get(format->metadata, "timecode", nullptr, 0);
    for (unsigned i = 0; !timecode && i < format->nb_streams; ++i)
        timecode = av_dict_get(format->streams[i]->metadata, "timecode", nullptr, 0);
    char separator = ':';
    // The separator before the frames tells the counting mode: "01:02:03;04" fills 1, 2, 3 and 4
    // and sets dropFrame, while "01:02:03:04" leaves it 0.
    if (timecode && std::sscanf(timecode->value, "%u:%u:%u%c%u", &info->startHours, &info->startMinutes,
                                &info->startSeconds, &separator, &info->startFrames) == 5) {
        info->hasStartTimecode = 1;
        info->dropFrame = separator == ';' || separator == '.';
    } else {
        // A file without a timecode track starts at midnight.
        info->hasStartTimecode = 1;
    }
    return 0;
}

int32_t mxfDemuxCreateParser(MXFDemuxHandle demux, int32_t streamIndex, int32_t *outParser) {
    if (!demux || !demux->format || !outParser || demux->parserMade) return kMXFDemuxErrorParameter;
    if (streamIndex < 0 || unsigned(streamIndex) >= demux->format->nb_streams ||
        formatTypeOf(demux->format->streams[streamIndex]) != kMXFFormatTypeAncillaryData)
        return kMXFDemuxErrorNoStream;
    demux->parserStream = streamIndex;
    demux->parserMade = true;
    // No video stream gave a frame length, so the data stream's own rate does, or else one tick of
    // its time base counts as one frame.
    if (demux->frameDuration.num <= 0) {
        const AVStream *stream = demux->format->streams[streamIndex];
        demux->frameDuration = stream->avg_frame_rate.num > 0 ? av_inv_q(stream->avg_frame_rate) : stream->time_base;
    }
    *outParser = 0;
    return 0;
}

int32_t mxfDemuxAddStream(MXFDemuxHandle demux, int32_t parser, SMediaStream *stream) {
    if (!demux || !demux->parserMade || parser != 0 || !stream) return kMXFDemuxErrorParameter;
    demux->target = stream;
    return 0;
}

int32_t mxfDemuxRemoveStream(MXFDemuxHandle demux, int32_t parser) {
    if (!demux || !demux->parserMade || parser != 0) return kMXFDemuxErrorParameter;
    demux->target = nullptr;
    return 0;
}

int32_t mxfDemuxFreeParser(MXFDemuxHandle demux, int32_t parser) {
    if (!demux || !demux->parserMade || parser != 0) return kMXFDemuxErrorParameter;
    demux->target = nullptr;
    demux->parserMade = false;
    demux->parserStream = -1;
    dropPending(demux);
    return 0;
}

int32_t mxfDemuxSeek(MXFDemuxHandle demux, int64_t frame, int32_t) {
    if (!demux || !demux->format || !demux->parserMade || frame < 0) return kMXFDemuxErrorParameter;
    // The packet read ahead and the end mark belong to the old position; keeping either would make
    // nextPacket return a stale packet or none.
    dropPending(demux);
    demux->ended = false;
    const AVStream *stream = demux->format->streams[demux->parserStream];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const int64_t target = start + av_rescale_q(frame, demux->frameDuration, stream->time_base);
    // If seeking in the parser's stream fails, the file is rewound to its start. The loop below
    // then reads forward to the same frame, only with more packets to skip.
    if (av_seek_frame(demux->format, demux->parserStream, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(demux->format, -1, 0, AVSEEK_FLAG_BACKWARD) < 0) {
        logError(demux, "Seek failed");
        return kMXFDemuxErrorRead;
    }
    // Must precede the loop: frameOf gives an untimed packet this frame, so the loop stops at the
    // first such packet instead of discarding it.
    demux->frame = frame;
    // Samples before the frame are skipped.
    while (AVPacket *packet = nextPacket(demux)) {
        // The packet that ends the loop stays pending and is the first one the next push looks at.
        if (frameOf(demux, packet) >= frame) break;
        dropPending(demux);
    }
    return 0;
}

int32_t mxfDemuxPush(MXFDemuxHandle demux) {
    if (!demux || !demux->format || !demux->parserMade) return kMXFDemuxErrorParameter;
    bool delivered = false;
    while (AVPacket *packet = nextPacket(demux)) {
        // Without times the samples are taken one per frame.
        const bool timed = packet->pts != AV_NOPTS_VALUE || packet->dts != AV_NOPTS_VALUE;
        // Timed packets are taken as long as they belong to the current frame or an earlier one,
        // so several can go out in one push. A packet of a later frame stays pending.
        if (timed ? frameOf(demux, packet) > demux->frame : delivered) break;
        delivered = true;
        if (demux->target && packet->size > 0 && packet->size <= INT32_MAX) {
            const int32_t copied = demux->target->CopyData(packet->data, packet->size);
            if (copied == packet->size) {
                uint8_t *bytes = nullptr;
                int32_t size = 0;
                // The notification carries the bytes the stream object itself reports, not the
                // packet's, because the packet is freed right after.
                if (demux->target->RequestData(&bytes, &size) == 0)
                    demux->target->Notify(kSMediaStreamSampleReady, bytes, size);
            } else {
                logError(demux, "Sample does not fit the stream");
            }
        }
        dropPending(demux);
    }
    // The frame advances even when it had no samples, which keeps pushes in step with the video.
    // At the end of the file a push still returns 0.
    ++demux->frame;
    return 0;
}

void mxfDemuxClose(MXFDemuxHandle demux) {
    if (!demux) return;
    dropPending(demux);
    // Also nulls the format pointer, which is what lets mxfDemuxOpen accept the handle again.
    avformat_close_input(&demux->format);
    demux->parserMade = false;
    demux->parserStream = -1;
    demux->target = nullptr;
}

void mxfDemuxFree(MXFDemuxHandle demux) {
    mxfDemuxClose(demux);
    delete demux;
}
