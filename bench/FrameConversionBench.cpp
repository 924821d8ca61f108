// The output frame's conversions of a 1920 x 1080 BGRA picture to '2vuy' and
// to 4:2:0 on one core; items per second are frames per second, against the
// 25 of a PAL output (the goal is 20 times that: 500).
#include "preview/ZUVFrameConversion.h"
#include "platform/media/ZUVPixelBuffer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr int32_t kWidth = 1920, kHeight = 1080;

std::vector<uint8_t> bgraPicture() {
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 4);
    // A ramp, so that no conversion sees one repeated value.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i * 7 + i / 4096);
    return picture;
}

void BM_BGRATo2vuy(benchmark::State &state) {
    const auto picture = bgraPicture();
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 2);
    const auto matrix =
        state.range(0) ? zuv::preview::YCbCrMatrix::FullRangeRGB : zuv::preview::YCbCrMatrix::BT709StudioRGB;
    for (auto _ : state) {
        zuv::preview::convertBGRAToCbYCr422(picture.data(), kWidth * 4, out.data(), kWidth * 2, kWidth,
                                            kHeight, matrix);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BGRATo420(benchmark::State &state) {
    const auto picture = bgraPicture();
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3 / 2);
    uint8_t *const planes[3] = {out.data(), out.data() + kWidth * kHeight,
                                out.data() + kWidth * kHeight + kWidth * kHeight / 4};
    const size_t rowBytes[3] = {kWidth, kWidth / 2, kWidth / 2};
    for (auto _ : state) {
        zuv::preview::convertBGRAToYCbCr420(picture.data(), kWidth * 4, planes, rowBytes, kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_BGRATo2vuy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BGRATo420)->Unit(benchmark::kMillisecond);
