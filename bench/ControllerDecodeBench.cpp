// Pictures into frame slots through a clip controller and its ZUVBeamDecoder
// child, beside a plain libavcodec decode to '2vuy' of the same clip, in one
// run: a 4-second 1080p25 H.264 transport stream with one stereo AAC stream,
// made once in a temporary folder. Items per second are frames per second;
// the controller should stay within 10 % of the plain loop.
#include "BenchClip.h"
#include "ZUVCSTask.h"
#include "ZUVCoreServices.h"
#include "ZUVFrame.h"
#include "ZUVQuicktimeRemoteVideoController.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 100;

// The controllers start their children through the task server, which must be
// forked before any thread: this runs before main.
const bool g_taskServer = [] {
    zuvCS_initXPL();
    return zuvCSTaskServer_init() == ZUVPLUGIN_NOERR;
}();

struct Clip {
    static const std::string &path() {
        static const BenchClip clip("ControllerDecodeBench", "clip.ts", [] {
            zuv::beam::test::ClipSpec spec;
            spec.width = kWidth;
            spec.height = kHeight;
            spec.frames = kFrames;
            spec.videoCodec = "libx264";
            spec.gopSize = 25;
            spec.videoSource = "testsrc2";
            return spec;
        }());
        return clip.path();
    }
};

void report(benchmark::State &state, int64_t frames) {
    if (frames != kFrames) state.SkipWithError("not every frame was decoded");
    state.SetItemsProcessed(state.items_processed() + frames);
}

void BM_LibavcodecTo2vuy(benchmark::State &state) {
    const std::string &path = Clip::path();
    uint8_t *pixels[4] = {};
    int rows[4] = {};
    av_image_alloc(pixels, rows, kWidth, kHeight, AV_PIX_FMT_UYVY422, 32);
    for (auto _ : state) {
        SwsContext *scaler = nullptr;
        report(state, ffmpegDecode(path, [&](AVFrame *frame) {
                   scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                                 kWidth, kHeight, AV_PIX_FMT_UYVY422, SWS_BILINEAR, nullptr, nullptr,
                                                 nullptr);
                   sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, pixels, rows);
                   benchmark::DoNotOptimize(pixels[0]);
               }));
        sws_freeContext(scaler);
    }
    av_freep(&pixels[0]);
}

void BM_ControllerIntoSlots(benchmark::State &state) {
    const std::string &path = Clip::path();
    if (!g_taskServer) {
        state.SkipWithError("no task server");
        return;
    }
    ZUVProjectTimecode::fps25();
    for (auto _ : state) {
        auto controller = ZUVVideoController::controllerForPath(path, std::nullopt, false, nullptr, false, nullptr,
                                                                ZUVAudioFormat::initWithChannels(2), 2, true);
        controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
        int64_t frames = 0;
        for (int i = 0; i < kFrames; ++i) {
            ZUVFrame frame(16, 16, zuv::Value(), nullptr);
            controller->taskVideoMediaForFrame(&frame, nullptr, nullptr);
            const VideoFrameSlot *slot = frame.videoFrameForController(controller.get());
            frames += slot && slot->pixelBufferIn && controller->elapsedFrames() == uint64_t(i + 1);
            frame.releaseVideoFrames();
        }
        report(state, frames);
    }
}

BENCHMARK(BM_LibavcodecTo2vuy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ControllerIntoSlots)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
