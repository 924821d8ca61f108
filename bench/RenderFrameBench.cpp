// Drawing and converting frames in a configured engine on Mesa's software
// renderer (llvmpipe): one 1080p25 channel with two full-frame '2vuy' video
// tracks (synthetic pictures in every frame's video slots, uploaded each
// frame and drawn by "Render Quicktime") and two full-frame "Image" graphics
// tracks (a PNG with alpha), each frame drawn, read back and converted to
// 4:2:2 as the render and convert stages do; then three such channels, each
// on its own thread, at once.
//
// Counters: frames per second per channel, the ratio to real time (25 frames
// a second; 1 keeps up), and the heap allocations per frame in steady state
// (counted on the channel's own thread, after a warm-up).
#include "ZUVAudioDevices.h"
#include "ZUVBundle.h"
#include "ZUVCSTimecode.h"
#include "ZUVCoreServices.h"
#include "ZUVCoreServicesHost.h"
#include "EngineTestClip.h"
#include "ZUVImageFile.h"
#include "ZUVProjectTimecode.h"
#include "ZUVTestSupport.h"
#include "ZUVUserDefaults.h"
#include "ZUVVantor.h"
#include "ZUVVantorPreferences.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

namespace {
thread_local uint64_t t_allocations = 0;
}

void *operator new(std::size_t size) {
    ++t_allocations;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr double kFramesPerSecond = 25;
constexpr int kWarmUpFrames = 10;

// Diagonal bands of colour, different for each seed.
ZUVPixelBufferRef syntheticPicture(int seed) {
    ZUVPixelBufferRef buffer = nullptr;
    ZUVPixelBufferCreate(kWidth, kHeight, ZUVPixelFormat_2vuy, &buffer);
    zuv::media::PixelBufferLock lock(buffer);
    for (int32_t row = 0; row < kHeight; ++row) {
        uint8_t *p = lock.bytes() + size_t(row) * ZUVPixelBufferGetBytesPerRow(buffer);
        for (int32_t pair = 0; pair < kWidth / 2; ++pair, p += 4) {
            const int band = (pair + row + seed * 97) / 64;
            p[0] = uint8_t(64 + band * 37 % 128);
            p[1] = uint8_t(16 + band * 53 % 219);
            p[2] = uint8_t(64 + band * 71 % 128);
            p[3] = p[1];
        }
    }
    return buffer;
}

// A full-frame PNG with alpha: transparent above, a half-transparent band below.
std::string writeGraphic(const std::string &path, int seed) {
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (int32_t row = 0; row < kHeight; ++row)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t *p = &rgba[(size_t(row) * kWidth + x) * 4];
            const bool band = row > kHeight * 2 / 3 + seed * 40;
            p[0] = uint8_t(x * 255 / kWidth);
            p[1] = uint8_t(seed * 90);
            p[2] = uint8_t(row * 255 / kHeight);
            p[3] = band ? 160 : 0;
        }
    std::ofstream file(path, std::ios::binary);
    ZUVImageFileWriteRGBA(
        ZUVImageFile_PNG, rgba.data(), kWidth, kHeight, size_t(kWidth) * 4,
        [](void *context, const void *bytes, size_t length) {
            static_cast<std::ofstream *>(context)->write(static_cast<const char *>(bytes), long(length));
            return int32_t(0);
        },
        &file);
    return path;
}

struct QuietDelegate : ZUVVantorDelegate {
    void requestTerminateWithRestart(bool) override {}
};

// One configured channel with its four tracks and every frame's slots filled.
class Channel {
  public:
    Channel(const std::string &folder, int seed) {
        std::vector<std::string> list(27, "0");
        list[0] = "HD 1080p25";
        list[1] = "2";
        list[7] = "1";
        list[14] = "YES";
        list[20] = "0.2"; // five frames
        list[21] = "2";
        if (auto failure = engine_.configureWithArguments(list)) {
            error_ = *failure;
            return;
        }
        for (const char *command : {"channel C", "tracks v0T,v1T,g0T,g1T"})
            engine_.networkServiceNetworkStreamReceivedString(*engine_.netService(), nullptr, command);
        const auto tracks = engine_.tracks();
        const std::string image = zuv::Bundle::main()->pathForResource("Image", "qtz");
        for (int i = 0; i < 2; ++i) {
            clips_.push_back(std::make_shared<enginetest::SlotClip>(engine_.renderContext()));
            tracks[size_t(i)]->setVideoController(clips_.back());
            pictures_.push_back(syntheticPicture(seed * 2 + i));
            auto graphic = engine_.createCompositionForFile(image);
            engine_.loadComposition(*graphic);
            const std::string png = writeGraphic(folder + "/graphic" + std::to_string(seed * 2 + i) + ".png", i);
            if (!graphic->setValueForInputKey(zuv::Value(png), "Image_Location")) error_ = "no Image composition";
            tracks[size_t(2 + i)]->setComposition(graphic);
        }
        for (uint32_t f = 0; f < engine_.pipeline()->count(); ++f) {
            ZUVFrame *frame = engine_.pipeline()->frameAtIndex(f);
            frame->timecode()->takeValues(ZUVProjectTimecode::withFrames(f));
            for (int i = 0; i < 2; ++i) {
                VideoFrameSlot *slot = frame->nextAvailableVideoFrame();
                slot->videoController = clips_[size_t(i)];
                slot->track = tracks[size_t(i)];
                slot->clipOpacity = 1;
                slot->setPixelBufferIn(pictures_[size_t(i)]);
            }
        }
    }
    ~Channel() {
        for (ZUVPixelBufferRef picture : pictures_) ZUVPixelBufferRelease(picture);
        engine_.cleanUp();
    }
    const std::string &error() const { return error_; }

    // Draws the next frame and converts the one whose pixels its drawing finished.
    void frame() {
        const uint32_t count = engine_.pipeline()->count();
        ZUVFrame *drawn = engine_.pipeline()->frameAtIndex(next_ % count);
        {
            std::lock_guard<std::mutex> render(engine_.renderMutex());
            engine_.renderFrame(drawn);
        }
        if (next_ >= 2) {
            ZUVFrame *finished = engine_.pipeline()->frameAtIndex((next_ - 2) % count);
            finished->rewind();
            benchmark::DoNotOptimize(finished->yuv422Output());
        }
        ++next_;
    }

  private:
    QuietDelegate delegate_;
    ZUVVantor engine_{&delegate_};
    std::vector<std::shared_ptr<enginetest::SlotClip>> clips_;
    std::vector<ZUVPixelBufferRef> pictures_;
    uint64_t next_ = 0;
    std::string error_;
};

// The process as an engine runs: log host, the engine's defaults, 25 fps, its folders in a temporary root.
struct Setting {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder, plugIns;
    Setting() {
        zuvCS_initHost("render benchmark", plugIns.path().c_str(), kZUVLogDebug, kZUVLogEmergency, 0);
        zuvCS_initXPL();
        setenv(zuv::kAudioDevicesEnvironment, "virtual", 1);
        zuv::UserDefaults::standard().registerDefaults(ZUVVantorPreferences::registeredDefaults());
        ZUVProjectTimecode::fps25();
        zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(2));
    }
};

Setting &setting() {
    static Setting s;
    return s;
}

struct ChannelRun {
    double seconds = 0;
    uint64_t frames = 0, allocations = 0;
};

// Frames of one channel after its warm-up, timed and counted on the calling thread.
ChannelRun runChannel(Channel &channel, uint64_t frames) {
    for (int i = 0; i < kWarmUpFrames; ++i) channel.frame();
    ChannelRun run;
    const uint64_t before = t_allocations;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < frames; ++i) channel.frame();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.allocations = t_allocations - before;
    run.frames = frames;
    return run;
}

void report(benchmark::State &state, const std::vector<ChannelRun> &runs) {
    double slowest = 0;
    uint64_t frames = 0, allocations = 0;
    for (const ChannelRun &run : runs) {
        slowest = std::max(slowest, run.seconds);
        frames += run.frames;
        allocations += run.allocations;
    }
    const double perChannel = runs.empty() ? 0 : double(runs.front().frames) / slowest;
    state.counters["channels"] = double(runs.size());
    state.counters["fps_per_channel"] = perChannel;
    state.counters["realtime_ratio"] = perChannel / kFramesPerSecond;
    state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0;
}

void BM_RenderAndConvert1080p25(benchmark::State &state) {
    Setting &s = setting();
    const auto channels = size_t(state.range(0));
    std::vector<std::unique_ptr<Channel>> all;
    for (size_t c = 0; c < channels; ++c) {
        all.push_back(std::make_unique<Channel>(s.folder.path(), int(c)));
        if (!all.back()->error().empty()) {
            state.SkipWithError(all.back()->error().c_str());
            return;
        }
    }
    std::vector<ChannelRun> totals(channels);
    for (auto _ : state) {
        std::vector<ChannelRun> runs(channels);
        std::vector<std::thread> threads;
        for (size_t c = 0; c < channels; ++c)
            threads.emplace_back([&, c] { runs[c] = runChannel(*all[c], uint64_t(kFramesPerSecond)); });
        for (auto &thread : threads) thread.join();
        double slowest = 0;
        for (size_t c = 0; c < channels; ++c) {
            slowest = std::max(slowest, runs[c].seconds);
            totals[c].seconds += runs[c].seconds;
            totals[c].frames += runs[c].frames;
            totals[c].allocations += runs[c].allocations;
        }
        // One iteration is a second of each channel's frames.
        state.SetIterationTime(slowest);
    }
    report(state, totals);
    all.clear();
}
BENCHMARK(BM_RenderAndConvert1080p25)->Arg(1)->Arg(3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
