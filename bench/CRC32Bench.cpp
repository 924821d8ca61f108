// CRC-32 throughput: the checksum is also the name hash of selectors,
// parameters, variables and hash-map keys.
#include "core/xpl/xplCRC32.h"

#include <benchmark/benchmark.h>

#include <vector>

static void CRC32OneMiB(benchmark::State &state) {
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 131 + (i >> 8));
    xplCRC32Param param{};
    xplInitCRC32Table(&param);
    for (auto _ : state)
        benchmark::DoNotOptimize(xplCalcCRC32(&param, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(CRC32OneMiB);

// A typical selector or variable name.
static void CRC32ShortName(benchmark::State &state) {
    static const char name[] = "ZUVPlugInEngine_callPlugInSelector";
    xplCRC32Param param{};
    xplInitCRC32Table(&param);
    for (auto _ : state)
        benchmark::DoNotOptimize(xplCalcCRC32(&param, name, sizeof name - 1));
}
BENCHMARK(CRC32ShortName);
