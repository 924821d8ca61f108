// PCM conversion of 48 kHz audio in blocks of one video frame at 50 fps
// (960 samples a channel); items per second are video frames per second, to
// be set against the 50 a 50 fps output needs.
#include "core/cs/ZUVCSPCMAudioConverter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr uint32_t kSamplesPerFrame = 48000 / 50;

ZUVAudioStreamDescription pcm16(uint32_t channels) {
    ZUVAudioStreamDescription d{};
    d.sampleRate = 48000;
    d.formatID = ZUVAudioFormat_LinearPCM;
    d.formatFlags = ZUVAudioFormatFlag_IsSignedInteger | ZUVAudioFormatFlag_IsPacked;
    d.framesPerPacket = 1;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = 16;
    d.bytesPerFrame = d.bytesPerPacket = channels * 2;
    return d;
}

// state.range(0): channels; state.range(1): 1 to deinterleave.
void BM_PCM16To24(benchmark::State &state) {
    const auto channels = static_cast<uint32_t>(state.range(0));
    const bool deinterleave = state.range(1) != 0;
    ZUVCSPCMAudioConverter converter;
    const auto format = pcm16(channels);
    if (zuvCSPCMAudioConverter_init(&converter, &format, deinterleave, 0, 24) != ZUVPLUGIN_NOERR) {
        state.SkipWithError("init failed");
        return;
    }
    const uint32_t inputBytes = kSamplesPerFrame * channels * 2;
    std::vector<uint8_t> input(inputBytes);
    for (size_t i = 0; i < input.size(); ++i) input[i] = uint8_t(i * 13);
    std::vector<uint8_t> output(inputBytes / 2 * 3);
    std::vector<void *> positions(channels);
    uint32_t bytesPerChannel = 0;
    const uint32_t passes = deinterleave ? channels : 1;
    for (auto _ : state) {
        if (zuvCSPCMAudioConverter_convert(&converter, input.data(), inputBytes, output.data(), passes,
                                           positions.data(), &bytesPerChannel) != ZUVPLUGIN_NOERR)
            state.SkipWithError("convert failed");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * inputBytes);
    zuvCSPCMAudioConverter_free(&converter);
}
} // namespace

BENCHMARK(BM_PCM16To24)->Args({2, 0})->Args({2, 1})->Args({16, 0})->Args({16, 1});
