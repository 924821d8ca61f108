// Loading large compositions from their file's bytes (XML property lists):
// keyed patches at the patch limit and one patch over it (refused), the same
// with each patch connected to the next, and patches without keys, for which
// the runtime makes keys. The connected chain also from its dictionary
// already parsed (the runtime's own share of the time), and rings whose
// closing connection the runtime drops, their connections in order and backwards.
#include "platform/composition/tests/GeneratedComposition.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/composition/ZUVQCComposition.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void loadComposition(benchmark::State &state, const zuv::test::GeneratedShape &shape, bool parsed = false) {
    const size_t patches = size_t(state.range(0));
    const zuv::Value dictionary = zuv::test::generatedComposition(patches, shape);
    const std::optional<std::string> file = zuv::writeXMLPropertyList(dictionary);
    if (!file) {
        state.SkipWithError("the composition could not be written");
        return;
    }
    const zuv::Value::Data data(file->begin(), file->end());
    const bool refused = patches > zuv::QCComposition::kMaximumNodes;
    for (auto _ : state) {
        std::string error;
        const zuv::QCComposition::Ptr composition = parsed
                                                        ? zuv::QCComposition::compositionWithDictionary(dictionary, &error)
                                                        : zuv::QCComposition::compositionWithData(data, &error);
        if (bool(composition) == refused) {
            state.SkipWithError(("unexpected: " + (composition ? std::string("loaded") : error)).c_str());
            return;
        }
        if (composition && composition->droppedConnections() != (shape.ring ? 1u : 0u)) {
            state.SkipWithError("unexpected connections dropped");
            return;
        }
        benchmark::DoNotOptimize(composition.get());
    }
    state.counters["file_MB"] = double(data.size()) / 1e6;
}

void BM_LoadKeyedPatches(benchmark::State &state) { loadComposition(state, {true, false}); }
void BM_LoadKeyedConnectedPatches(benchmark::State &state) { loadComposition(state, {true, true}); }
void BM_LoadKeyedConnectedPatchesParsed(benchmark::State &state) { loadComposition(state, {true, true}, true); }
void BM_LoadUnkeyedPatches(benchmark::State &state) { loadComposition(state, {false, false}); }
// A ring, whose closing connection is dropped, with its connections in order and backwards.
void BM_LoadRingParsed(benchmark::State &state) {
    loadComposition(state, {true, true, "QCSplitter", true, state.range(1) != 0}, true);
}

BENCHMARK(BM_LoadKeyedPatches)->Arg(10000)->Arg(100000)->Arg(100001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadKeyedConnectedPatches)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadKeyedConnectedPatchesParsed)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUnkeyedPatches)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRingParsed)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

} // namespace
