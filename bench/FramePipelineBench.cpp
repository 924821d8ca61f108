// The frame pipeline's hand-over: a 13-frame ring (0.5 s at 25 fps) with the
// engine's four stage threads doing nothing but begin and end, so that the
// time per frame is what the ring itself costs. Counters: the time per
// frame and per stage's hand-over, its share of the 40 ms of a 25 fps frame,
// and the heap allocations per hand-over while playing (0 expected).
#include "core/cs/ZUVCoreServices.h"
#include "engine/ZUVFramePipeline.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace {
std::atomic<uint64_t> g_allocations{0};
}

void *operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr uint32_t kRingFrames = 13;
constexpr double kFrameMilliseconds = 40.0; // 25 fps
// The engine's watermarks: the convert stage waits for three frames.
constexpr uint32_t kWatermarks[ZUVFramePipeline::kStages] = {0, 0, 3, 0};

void BM_HandOverFourStages(benchmark::State &state) {
    zuvCS_initXPL();
    ZUVFramePipeline pipeline(kRingFrames, 0.0f, 0.0f, zuv::Value(), nullptr, 0, 25.0);
    std::vector<std::thread> stages;
    for (uint32_t stage = 1; stage < ZUVFramePipeline::kStages; ++stage)
        stages.emplace_back([&pipeline, stage] {
            while (ZUVFrame *frame = pipeline.beginFrameForStage(stage, kWatermarks[stage]))
                pipeline.endFrame(frame, stage);
        });
    pipeline.preRollWithFrames(0);
    // The benchmark's thread is the decode stage.
    const uint64_t allocationsBefore = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ZUVFrame *frame = pipeline.beginFrameForStage(0, kWatermarks[0]);
        if (!frame) {
            state.SkipWithError("no frame for stage 0");
            break;
        }
        pipeline.endFrame(frame, 0);
    }
    const uint64_t allocations = g_allocations.load() - allocationsBefore;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pipeline.preCleanUp();
    for (auto &thread : stages) thread.join();
    pipeline.cleanUpWithEngine();

    const double handOvers = double(state.iterations()) * ZUVFramePipeline::kStages;
    const double frameMicroseconds = state.iterations() ? seconds * 1e6 / double(state.iterations()) : 0;
    state.counters["frame_us"] = frameMicroseconds;
    state.counters["handover_us"] = frameMicroseconds / ZUVFramePipeline::kStages;
    state.counters["frame_budget_us"] = kFrameMilliseconds * 1000.0;
    state.counters["share_of_frame"] = frameMicroseconds / (kFrameMilliseconds * 1000.0);
    state.counters["allocs_per_handover"] = benchmark::Counter(handOvers > 0 ? double(allocations) / handOvers : 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandOverFourStages)->UseRealTime()->MinTime(1.0);

} // namespace
