// The local playout preview playing a 1080p25 H.264 clip at rate 1 in a pane
// of 566 x 318, as the operator's Preview pane is: per frame tick the clip's
// controller decodes its next picture, the picture is drawn into the
// preview's framebuffer at the content's size and read back into a QImage,
// and the view paints it under the transport strip into a picture of the
// pane's size. Beside it, in the same run, the bare decode loop of the same
// controller on the same clip (one output frame after the other, nothing
// drawn). Items per second are frames per second; the preview should show at
// least 25 (real time) and keep at least 70 % of the bare loop. "realtime" is
// the frames per second over 25.
//
// The controllers decode in decoder children started through the task
// server, which starts before main; the decoders are found beside this program.
#include "bench/BenchClip.h"
#include "views/PlayoutPreviewView.h"
#include "preview/ZUVFrame.h"
#include "preview/ZUVVideoController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <chrono>
#include <memory>

namespace {

constexpr int kFrames = 100;

QApplication &application() {
    static int argc = 1;
    static char name[] = "PreviewPlaybackBench";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

const std::string &clipPath() {
    static std::unique_ptr<BenchClip> clip = [] {
        zuv::beam::test::ClipSpec spec = hdClipSpec(kFrames, "testsrc2");
        spec.audioStreams = 0;
        spec.container = "mov";
        return std::make_unique<BenchClip>("PreviewPlaybackBench", "clip.mov", spec);
    }();
    return clip->path();
}

void report(benchmark::State &state, int64_t frames) {
    if (frames != kFrames) state.SkipWithError("not every frame was shown");
    state.SetItemsProcessed(state.items_processed() + frames);
}

void realtime(benchmark::State &state, double seconds) {
    const double fps = seconds > 0 ? double(kFrames) * double(state.iterations()) / seconds : 0;
    state.counters["realtime"] = fps / 25.0;
}

// The clip's controller, as the preview opens it, asked for one output frame
// after the other from the start; each new picture counts, nothing is drawn.
void BM_BareControllerDecodeLoop(benchmark::State &state) {
    ZUVProjectTimecode::fps25();
    const std::string &path = clipPath();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto controller = ZUVVideoController::controllerForPath(path, std::nullopt, false, nullptr, false, nullptr,
                                                                nullptr, 0, true);
        controller->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
        ZUVFrame frame(0, 0, zuv::Value(), nullptr);
        int64_t frames = 0;
        for (int i = 0; i < kFrames; ++i) {
            controller->taskVideoMediaForFrame(&frame, nullptr, nullptr);
            VideoFrameSlot *slot = frame.videoFrameForController(controller.get());
            frames += slot && slot->pixelBufferIn;
            benchmark::DoNotOptimize(slot);
            frame.releaseVideoFrames();
        }
        controller->finish();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        report(state, frames);
    }
    realtime(state, total);
}

// The preview playing the clip from its start: a frame tick, then the pane painted.
void BM_PreviewShowsTheClip(benchmark::State &state) {
    application();
    ZUVProjectTimecode::fps25();
    const std::string &path = clipPath();
    QImage pane(566, 318, QImage::Format_ARGB32_Premultiplied);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        PlayoutPreviewView view;
        view.resize(pane.size());
        view.setPath(path);
        view.setPreviewSpeed(1);
        int64_t frames = 0;
        while (view.movie() && view.previewSpeed() == 1) {
            view.render(&pane);
            ++frames;
            view.frameTimer();
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(pane.constBits());
        report(state, frames);
    }
    realtime(state, total);
}

BENCHMARK(BM_BareControllerDecodeLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewShowsTheClip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
