// Pictures into frame slots through a clip controller and its ZUVBeamDecoder
// child, beside a plain libavcodec decode to '2vuy' of the same clip, in one
// run: 1080p25 H.264 transport streams with one stereo AAC stream, made once
// in a temporary folder, of 4 seconds (100 frames) and 16 seconds (400
// frames). Items per second are frames per second; the controller should
// keep up with the plain loop.
//
// The controller's start-up (the child started, the clip opened and
// prepared) is a counter of its own, "startup_ms"; its frames per second are
// those after it. The first second of a clip also fills the decoder's
// decode-ahead queue with pictures in fresh memory, which the longer clip
// spreads over more frames.
#include "bench/BenchClip.h"
#include "core/cs/ZUVCSTask.h"
#include "core/cs/ZUVCoreServices.h"
#include "preview/ZUVFrame.h"
#include "preview/ZUVQuicktimeRemoteVideoController.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The controllers start their children through the task server, which must be
// forked before any thread: this runs before main.
const bool g_taskServer = [] {
    zuvCS_initXPL();
    return zuvCSTaskServer_init() == ZUVPLUGIN_NOERR;
}();

// The clip of that many frames, made on first use.
const std::string &clipPath(int frames) {
    static std::map<int, std::unique_ptr<BenchClip>> clips;
    std::unique_ptr<BenchClip> &clip = clips[frames];
    if (!clip)
        clip = std::make_unique<BenchClip>("ControllerDecodeBench", "clip.ts", hdClipSpec(frames, "testsrc2"));
    return clip->path();
}

void report(benchmark::State &state, int64_t frames) {
    if (frames != state.range(0)) state.SkipWithError("not every frame was decoded");
    state.SetItemsProcessed(state.items_processed() + frames);
}

void BM_LibavcodecTo2vuy(benchmark::State &state) {
    const std::string &path = clipPath(int(state.range(0)));
    uint8_t *pixels[4] = {};
    int rows[4] = {};
    av_image_alloc(pixels, rows, kWidth, kHeight, AV_PIX_FMT_UYVY422, 32);
    for (auto _ : state) {
        SwsContext *scaler = nullptr;
        report(state, ffmpegDecode(path, [&](AVFrame *frame) {
                   scaler = sws_getCachedContext(
                       scaler, frame->width, frame->height, AVPixelFormat(frame->format), kWidth, kHeight,
                       AV_PIX_FMT_UYVY422, kSuiteScalerFlags, nullptr, nullptr, nullptr);
                   sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, pixels, rows);
                   benchmark::DoNotOptimize(pixels[0]);
               }));
        sws_freeContext(scaler);
    }
    av_freep(&pixels[0]);
}

void BM_ControllerIntoSlots(benchmark::State &state) {
    const std::string &path = clipPath(int(state.range(0)));
    if (!g_taskServer) {
        state.SkipWithError("no task server");
        return;
    }
    ZUVProjectTimecode::fps25();
    double startup = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        auto controller = ZUVVideoController::controllerForPath(path, std::nullopt, false, nullptr, false, nullptr,
                                                                ZUVAudioFormat::initWithChannels(2), 2, true);
        controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
        const auto prepared = std::chrono::steady_clock::now();
        startup += std::chrono::duration<double>(prepared - started).count();
        int64_t frames = 0;
        for (int64_t i = 0; i < state.range(0); ++i) {
            ZUVFrame frame(16, 16, zuv::Value(), nullptr);
            controller->taskVideoMediaForFrame(&frame, nullptr, nullptr);
            const VideoFrameSlot *slot = frame.videoFrameForController(controller.get());
            frames += slot && slot->pixelBufferIn && controller->elapsedFrames() == uint64_t(i + 1);
            frame.releaseVideoFrames();
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - prepared).count());
        report(state, frames);
    }
    state.counters["startup_ms"] = benchmark::Counter(startup * 1000, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_LibavcodecTo2vuy)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ControllerIntoSlots)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
