// What the benchmark programs share: their clip and FFmpeg's own decoding of it.
//
// A clip that a benchmark program makes once, on first use, in a temporary
// folder of its own, removed with the folder when the program ends.
#pragma once

#include "beam/testsupport/ClipMaker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

class BenchClip {
  public:
    // program names the folder; file is the clip's name in it (its extension picks the container).
    BenchClip(const std::string &program, const std::string &file, const zuv::beam::test::ClipSpec &spec) {
        std::string folder = "/tmp/" + program + "-XXXXXX";
        if (!mkdtemp(folder.data())) std::abort();
        folder_ = folder;
        path_ = folder_ + "/" + file;
        std::string error;
        if (!zuv::beam::test::makeClip(path_, spec, &error)) {
            std::fprintf(stderr, "could not make the clip: %s\n", error.c_str());
            std::abort();
        }
    }
    ~BenchClip() { std::filesystem::remove_all(folder_); }
    BenchClip(const BenchClip &) = delete;
    BenchClip &operator=(const BenchClip &) = delete;

    const std::string &path() const { return path_; }

  private:
    std::string folder_, path_;
};

// A channel's clip: 1080p25 H.264 with a key frame every second and one
// stereo AAC stream, its pictures from the libavfilter source (empty: the
// clip maker's moving bands).
inline zuv::beam::test::ClipSpec hdClipSpec(int frames, const std::string &videoSource) {
    zuv::beam::test::ClipSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.frames = frames;
    spec.videoCodec = "libx264";
    spec.gopSize = 25;
    spec.videoSource = videoSource;
    return spec;
}

// The scaler flags of the streaming library's conversion of a picture that
// keeps its size (a decoded clip's into '2vuy'): the bilinear fast path.
inline constexpr int kSuiteScalerFlags = SWS_FAST_BILINEAR;

// FFmpeg's own demuxing and decoding of the file's video, one thread, as the
// streaming library's decoder is set up; each picture is handed to the
// consumer. Answers the pictures decoded (-1 when the file does not open).
inline int64_t ffmpegDecode(const std::string &path, const std::function<void(AVFrame *)> &consume) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVStream *stream = format->streams[index];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    context->pkt_timebase = stream->time_base;
    avcodec_open2(context, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int64_t frames = 0;
    auto receive = [&] {
        while (avcodec_receive_frame(context, frame) >= 0) {
            consume(frame);
            av_frame_unref(frame);
            ++frames;
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0) receive();
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}
