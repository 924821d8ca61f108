// Loading large compositions from their file's bytes (XML property lists):
// keyed patches at the patch limit and one patch over it (refused), the same
// with each patch connected to the next, and patches without keys, for which
// the runtime makes keys. The connected chain also from its dictionary
// already parsed (the runtime's own share of the time), and rings whose
// closing connection the runtime drops, their connections in order and backwards;
// and one placeholder patch (a class the runtime does not know) with tens of
// thousands of port states, also each fed by a connection.
#include "platform/composition/tests/GeneratedComposition.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/composition/ZUVQCComposition.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void loadComposition(benchmark::State &state, const zuv::Value &dictionary, bool refused, uint32_t dropped,
                     bool parsed) {
    const std::optional<std::string> file = zuv::writeXMLPropertyList(dictionary);
    if (!file) {
        state.SkipWithError("the composition could not be written");
        return;
    }
    const zuv::Value::Data data(file->begin(), file->end());
    for (auto _ : state) {
        std::string error;
        const zuv::QCComposition::Ptr composition = parsed
                                                        ? zuv::QCComposition::compositionWithDictionary(dictionary, &error)
                                                        : zuv::QCComposition::compositionWithData(data, &error);
        if (bool(composition) == refused) {
            state.SkipWithError(("unexpected: " + (composition ? std::string("loaded") : error)).c_str());
            return;
        }
        if (composition && composition->droppedConnections() != dropped) {
            state.SkipWithError("unexpected connections dropped");
            return;
        }
        benchmark::DoNotOptimize(composition.get());
    }
    state.counters["file_MB"] = double(data.size()) / 1e6;
}

void loadComposition(benchmark::State &state, const zuv::test::GeneratedShape &shape, bool parsed = false) {
    const size_t patches = size_t(state.range(0));
    loadComposition(state, zuv::test::generatedComposition(patches, shape),
                    patches > zuv::QCComposition::kMaximumNodes, shape.ring ? 1u : 0u, parsed);
}

void BM_LoadKeyedPatches(benchmark::State &state) { loadComposition(state, {true, false}); }
void BM_LoadKeyedConnectedPatches(benchmark::State &state) { loadComposition(state, {true, true}); }
void BM_LoadKeyedConnectedPatchesParsed(benchmark::State &state) { loadComposition(state, {true, true}, true); }
void BM_LoadUnkeyedPatches(benchmark::State &state) { loadComposition(state, {false, false}); }
// One patch of an unknown class with that many port states, which its
// placeholder keeps; with range(1) a splitter also feeds every one of them.
void BM_LoadPlaceholderPorts(benchmark::State &state) {
    loadComposition(state, zuv::test::generatedPlaceholderComposition(size_t(state.range(0)), state.range(1) != 0),
                    false, 0, false);
}
void BM_LoadPlaceholderPortsParsed(benchmark::State &state) {
    loadComposition(state, zuv::test::generatedPlaceholderComposition(size_t(state.range(0)), state.range(1) != 0),
                    false, 0, true);
}
// A ring, whose closing connection is dropped, with its connections in order and backwards.
void BM_LoadRingParsed(benchmark::State &state) {
    loadComposition(state, {true, true, "QCSplitter", true, state.range(1) != 0}, true);
}

BENCHMARK(BM_LoadKeyedPatches)->Arg(10000)->Arg(100000)->Arg(100001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadKeyedConnectedPatches)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadKeyedConnectedPatchesParsed)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUnkeyedPatches)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlaceholderPorts)->Args({20000, 0})->Args({40000, 0})->Args({40000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlaceholderPortsParsed)->Args({40000, 0})->Args({40000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRingParsed)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

} // namespace
