// Pixel conversions on 1080-line frames; items per second are frames per
// second (a 50 fps output needs 50 of each conversion it does per frame).
#include "core/cs/ZUVCSPixelBuffer.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {
constexpr int32_t kWidth = 1920, kHeight = 1080;

// Returns an owned reference that the caller must release, or null when the buffer can't be
// created.
ZUVPixelBufferRef makeFrame(uint32_t format) {
    ZUVPixelBufferRef buffer = nullptr;
    if (ZUVPixelBufferCreate(kWidth, kHeight, format, &buffer) != ZUVPixelBufferSuccess) return nullptr;
    // The lock lasts until the function returns, so the whole fill happens under it and the caller
    // gets the frame unlocked.
    zuv::media::PixelBufferLock lock(buffer);
    // A ramp, so that no conversion sees one repeated value.
    const size_t size = ZUVPixelBufferGetDataSize(buffer);
    // The i / 4096 term shifts the pattern: byte 0 is 0, but byte 4096 is 28672 + 1, which is 1 in
    // eight bits.
    for (size_t i = 0; i < size; ++i) lock.bytes()[i] = uint8_t(i * 7 + i / 4096);
    return buffer;
}

void convertFrames(benchmark::State &state, uint32_t format, int32_t mode) {
    // The source is built once, before timing starts, and every pass reads the same frame.
    ZUVPixelBufferRef frame = makeFrame(format);
    for (auto _ : state) {
        ZUVPixelBufferRef out = nullptr;
        if (zuvCSPixelBuffer_convert(frame, &out, mode) != ZUVPLUGIN_NOERR) state.SkipWithError("convert failed");
        benchmark::DoNotOptimize(out);
        // Released in each pass, so outputs don't pile up over the run; the cost of the release
        // counts in the measured time.
        ZUVPixelBufferRelease(out);
    }
    state.SetItemsProcessed(state.iterations());
    ZUVPixelBufferRelease(frame);
}

void BM_ConvertV210To2vuy(benchmark::State &state) {
    convertFrames(state, ZUVPixelFormat_v210, ZUVCSPixelBuffer_ConvertV210To2vuy);
}
void BM_Convert2vuyToRGBA(benchmark::State &state) {
    convertFrames(state, ZUVPixelFormat_2vuy, ZUVCSPixelBuffer_Convert2vuyToRGBA);
}

void BM_Scale2vuyToProxyRGB(benchmark::State &state) {
    ZUVPixelBufferRef frame = makeFrame(ZUVPixelFormat_2vuy);
    for (auto _ : state) {
        ZUVPixelBufferRef out = nullptr;
        // A quarter of each side (1920 / 4, 1080 / 4), so the 16:9 shape is kept with a sixteenth
        // of the pixels.
        if (zuvCSPixelBuffer_scale(frame, &out, 480, 270) != ZUVPLUGIN_NOERR) state.SkipWithError("scale failed");
        ZUVPixelBufferRelease(out);
    }
    state.SetItemsProcessed(state.iterations());
    ZUVPixelBufferRelease(frame);
}

void BM_Clear2vuy(benchmark::State &state) {
    ZUVPixelBufferRef frame = makeFrame(ZUVPixelFormat_2vuy);
    // Works on the one frame in place: from the second pass on, the clear writes over an already
    // cleared picture, not the ramp.
    for (auto _ : state) zuvCSPixelBuffer_clear(frame, ZUVCSPixelBuffer_ClearBlack);
    state.SetItemsProcessed(state.iterations());
    ZUVPixelBufferRelease(frame);
}

void BM_Deinterlace2vuy(benchmark::State &state) {
    ZUVPixelBufferRef frame = makeFrame(ZUVPixelFormat_2vuy);
    for (auto _ : state) zuvCSPixelBuffer_deinterlace(frame);
    state.SetItemsProcessed(state.iterations());
    ZUVPixelBufferRelease(frame);
}
} // namespace

// In milliseconds the 50 fps budget reads directly: 20 ms a pass is 50 frames per second.
BENCHMARK(BM_ConvertV210To2vuy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert2vuyToRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale2vuyToProxyRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clear2vuy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deinterlace2vuy)->Unit(benchmark::kMillisecond);
