// How fast the simulated device's frame provider delivers frames from a
// 1080i29.97 movie with sixteen channels of sound and a caption track, made
// once in a temporary folder: items per second are frames per second, and
// the counter "realtime" is that rate over the 29.97 frames a second that a
// live input delivers (above 1: the device keeps up).
#include "bench/BenchClip.h"
#include "inputkit/ZUVVirtualDeviceFrameProvider.h"

#include <benchmark/benchmark.h>

namespace {

const std::string &moviePath() {
    static const BenchClip clip("VirtualDeviceBench", "movie.mov", [] {
        zuv::beam::test::ClipSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.frameRateNum = 30000;
        spec.frameRateDen = 1001;
        spec.frames = 60;
        spec.videoCodec = "mpeg2video";
        spec.audioCodec = "pcm_s16le";
        spec.channels = 16;
        spec.captionFromFrame = 0;
        spec.container = "mov";
        return spec;
    }());
    return clip.path();
}

void BM_VirtualDeviceFrames(benchmark::State &state) {
    ZUVVirtualDeviceFrameProvider provider({moviePath()}, *VRQVideoMode::modeWithName("1080i29.97 8 Bit"), 16);
    int64_t frames = 0;
    for (auto _ : state) {
        VRQFrame::Ptr frame = provider.nextFrame();
        if (!frame || !frame->videoData() || !frame->audioData()) {
            state.SkipWithError("the provider gave no frame");
            break;
        }
        benchmark::DoNotOptimize(frame);
        ++frames;
    }
    state.SetItemsProcessed(frames);
    state.counters["realtime"] = benchmark::Counter(double(frames) / 29.97, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VirtualDeviceFrames)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
