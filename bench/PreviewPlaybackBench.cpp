// The local playout preview playing a 1080p25 H.264 clip at rate 1 in a pane
// of 566 x 318, as the operator's Preview pane is: per frame tick the movie
// decodes its next picture, and the view paints it scaled under the transport
// strip into a picture of the pane's size. Beside it, in the same run, the
// bare decode loop of the same clip to the same 32-bit pictures. Items per
// second are frames per second; the preview should show at least 25 (real
// time) and keep at least 70 % of the bare loop. "realtime" is the frames
// per second over 25.
#include "BenchClip.h"
#include "PlayoutPreviewView.h"
#include "ZUVAssetReader.h"
#include "ZUVPixelBuffer.h"
#include "ZUVSampleBuffer.h"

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
        zuv::beam::test::ClipSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.frames = kFrames;
        spec.videoCodec = "libx264";
        spec.gopSize = 25;
        spec.videoSource = "testsrc2";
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

// Every picture of the clip read and converted to 32-bit ARGB, nothing shown.
void BM_BareDecodeLoop(benchmark::State &state) {
    const std::string &path = clipPath();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto asset = ZUVAsset::assetWithPath(path);
        auto track = asset->tracksWithMediaType(ZUVMediaType_Video).front();
        auto reader = ZUVAssetReader::create(asset);
        auto output = ZUVAssetReaderTrackOutput::create(track, ZUVPixelFormat_32ARGB);
        reader->addOutput(output);
        reader->startReading();
        int64_t frames = 0;
        while (ZUVSampleBufferRef sample = output->copyNextSampleBuffer()) {
            frames += ZUVSampleBufferGetImageBuffer(sample) != nullptr;
            benchmark::DoNotOptimize(ZUVSampleBufferGetImageBuffer(sample));
            ZUVSampleBufferRelease(sample);
        }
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

BENCHMARK(BM_BareDecodeLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewShowsTheClip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
