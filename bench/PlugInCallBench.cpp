// The selector call path: a direct call costs a load check, a stamp write and
// one indirect call; listeners and profiling add their event and timer.
// Uses the test bundles built beside the programs (build/test-plugins).
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/plugin/ZUVPlugInEngine.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// The engine and test plug-in instance that the benchmarks share. A failed lookup leaves instance
// null, which call() reports as a skipped row.
struct Loaded {
    ZUVPlugInEngine engine{};
    ZUVPlugInEntry *instance = nullptr;
    Loaded() {
        zuvCS_initXPL();
        // Two parents up from the program, then across: build/bench/program gives
        // build/test-plugins.
        std::string folder = std::filesystem::path(zuv::executablePath()).parent_path().parent_path() / "test-plugins";
        ZUVPlugInEngine_initAndLoad(&engine, folder.c_str(), nullptr, 3, 0);
        ZUVPlugInEngine_beSilent(&engine, 1, nullptr);
        ZUVPlugInEntry *good = nullptr;
        if (ZUVPlugInEngine_getPlugInOfTypeSubType(&engine, ZUV_FOURCC('T', 'E', 'S', 'T'), ZUV_FOURCC('g', 'o', 'o', 'd'),
                                                   &good) == ZUVPLUGIN_NOERR)
            ZUVPlugInEngine_createPlugInInstance(&engine, good, &instance);
    }
    ~Loaded() { ZUVPlugInEngine_free(&engine); }
};

// Built on first use and kept until the process exits. The callers reach it before their timed
// loop, so loading the bundles is not measured.
Loaded &loaded() {
    static Loaded l;
    return l;
}

void call(benchmark::State &state) {
    Loaded &l = loaded();
    if (!l.instance) {
        state.SkipWithError("test bundles not built");
        return;
    }
    // One zeroed block of 76 bytes serves every pass; whatever a call writes into it is still
    // there for the next.
    uint8_t block[12 + 64] = {0};
    for (auto _ : state)
        benchmark::DoNotOptimize(ZUVPlugInEngine_callPlugInSelector(&l.engine, l.instance, ZUV_FOURCC('e', 'c', 'h', 'o'),
                                                                    reinterpret_cast<ZUVPlugInParams *>(block)));
}

} // namespace

static void DirectCall(benchmark::State &state) { call(state); }
BENCHMARK(DirectCall);

// The listener's body is empty, so the extra time over DirectCall is the engine's delivery alone.
static void CallWithListener(benchmark::State &state) {
    ZUVPlugInListener *listener = nullptr;
    ZUVPlugInEngine_addListener(
        &loaded().engine, [](ZUVPlugInEngine *, ZUVPlugInEntry *, uint32_t, uintptr_t, uintptr_t) {}, 0, &listener);
    call(state);
    // The engine is shared and the library may run this function several times, so a listener left
    // behind would add its cost to later runs. call() returns normally even when it skips, so this
    // line is still reached.
    ZUVPlugInEngine_removeListener(&loaded().engine, listener);
}
BENCHMARK(CallWithListener);

static void TimedCall(benchmark::State &state) {
    ZUVPlugInEngine_setProfileEnable(&loaded().engine, 1);
    // This comes before call() makes its own null check, so the instance has to be tested here
    // too.
    if (loaded().instance) ZUVPlugInEngine_setPlugInProfileEnable(loaded().instance, 1);
    call(state);
    ZUVPlugInEngine_setProfileEnable(&loaded().engine, 0);
}
BENCHMARK(TimedCall);
