// Timecode text and fields: every schedule line, caption line and engine
// report goes through them at 29.97 drop frame.
#include "core/cs/ZUVCSTimecode.h"
#include "core/cs/ZUVCoreServices.h"

#include <benchmark/benchmark.h>

static void TimecodeParseDropFrame(benchmark::State &state) {
    zuvCS_initXPL();
    zuvCSTimecode_setFrameRate(ZUVCSFrameRate2997DropFrame);
    ZUVCSTimecodeValue tc = 0;
    for (auto _ : state) {
        zuvCSTimecode_initWithString(&tc, "24.12.2023 18:59:59:29");
        benchmark::DoNotOptimize(tc);
    }
}
BENCHMARK(TimecodeParseDropFrame);

static void TimecodeFormatDropFrame(benchmark::State &state) {
    zuvCS_initXPL();
    zuvCSTimecode_setFrameRate(ZUVCSFrameRate2997DropFrame);
    ZUVCSTimecodeValue tc = 0;
    zuvCSTimecode_initWithString(&tc, "24.12.2023 18:59:59:29");
    char text[24];
    for (auto _ : state) {
        zuvCSTimecode_timecodeToString(&tc, text, sizeof text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(TimecodeFormatDropFrame);
