// A script function called with 'jsed' from another thread (queued to the
// instance's script thread, the caller waiting on its run loop), plainly and
// while the caller holds a GL context that is lent for the call, against the
// same function called straight through SpiderMonkey on the script thread.
// The counters give both as ratios of the straight call, measured in one run.
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/gl/ZUVGLContext.h"
#include "scripting/ZUVJavaScriptAPI.h"

#include <jsapi.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

ZUVJavaScriptValue function = 0;
double straightSeconds = 0;

// straight(n): calls the function n times on the script thread, timed there.
bool straight(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const int n = args.get(0).isInt32() ? args.get(0).toInt32() : 0;
    JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
    JS::RootedValue callee(cx, JS::Value::fromRawBits(function));
    JS::RootedValueArray<1> argv(cx);
    JS::RootedValue result(cx);
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        argv[0].setInt32(i);
        if (!JS_CallFunctionValue(cx, global, callee, argv, &result)) return false;
    }
    straightSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    args.rval().setUndefined();
    return true;
}

struct Loaded {
    ZUVPlugInEngine engine{};
    ZUVPlugInEntry *instance = nullptr;
    std::string folder;
    Loaded() {
        zuvCS_initXPL();
        char name[] = "/tmp/zuvjsbench-XXXXXX";
        if (!mkdtemp(name)) return;
        folder = name;
        const fs::path built = fs::path(zuv::executablePath()).parent_path().parent_path() / "PlugIns";
        std::error_code ec;
        fs::copy(built / "JavaScriptPlugIn.bundle", fs::path(folder) / "JavaScriptPlugIn.bundle",
                 fs::copy_options::recursive, ec);
        if (ec) return;
        ZUVPlugInEngine_initAndLoad(&engine, folder.c_str(), nullptr, 3, 0);
        ZUVPlugInEngine_beSilent(&engine, 1, nullptr);
        instance = ZUVJavaScript_createInstance(&engine);
        if (!instance) return;
        ZUVJavaScript_evaluateScript(instance, "function twice(n) { return n * 2; }", 0, "bench.js", 1);
        ZUVJavaScript_functionExists(instance, nullptr, "twice", &function);
        ZUVJavaScript_defineNativeFunction(instance, straight, "straight");
    }
    ~Loaded() {
        if (instance) ZUVPlugInEngine_freePlugInInstance(&engine, instance);
        ZUVPlugInEngine_free(&engine);
        if (!folder.empty()) fs::remove_all(folder);
    }
};

double jsedSeconds(ZUVPlugInEntry *instance, int n) {
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        ZUVJavaScriptArgument arg{kZUVJavaScriptArgInt32, 0, uint64_t(uint32_t(i)), {}};
        ZUVJavaScriptValue result = 0;
        ZUVJavaScript_executeFunctionDirect(instance, nullptr, function, 1, &arg, &result);
        benchmark::DoNotOptimize(result);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

static void JavaScriptCall(benchmark::State &state) {
    static Loaded loaded;
    if (!loaded.instance || !function) {
        state.SkipWithError("JavaScriptPlugIn bundle not built");
        return;
    }
    std::string why;
    auto context = zuv::GLContext::create(&why);
    if (!context) {
        state.SkipWithError(why.c_str());
        return;
    }
    const int n = int(state.range(0));
    const std::string loop = "straight(" + std::to_string(n) + ")";
    double straightTotal = 0, plainTotal = 0, lentTotal = 0;
    for (auto _ : state) {
        ZUVJavaScript_evaluateScript(loaded.instance, loop.c_str(), 0, "bench.js", 1);
        straightTotal += straightSeconds;
        plainTotal += jsedSeconds(loaded.instance, n);
        zuv::GLContext::Lock lock(*context);
        lentTotal += jsedSeconds(loaded.instance, n);
    }
    const double calls = double(state.iterations()) * n;
    state.counters["straight_ns"] = straightTotal / calls * 1e9;
    state.counters["jsed_ns"] = plainTotal / calls * 1e9;
    state.counters["jsed_lent_gl_ns"] = lentTotal / calls * 1e9;
    state.counters["jsed_ratio"] = straightTotal > 0 ? plainTotal / straightTotal : 0;
    state.counters["jsed_lent_gl_ratio"] = straightTotal > 0 ? lentTotal / straightTotal : 0;
}
BENCHMARK(JavaScriptCall)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same call from another thread with the watchdog armed for each call (the instance's default
// limit) and with no limit, alternating so that both see the same machine.
static void JavaScriptCallTimeLimit(benchmark::State &state) {
    static Loaded loaded;
    if (!loaded.instance || !function) {
        state.SkipWithError("JavaScriptPlugIn bundle not built");
        return;
    }
    const int n = int(state.range(0));
    double armedTotal = 0, unarmedTotal = 0;
    for (auto _ : state) {
        ZUVJavaScript_setTimeLimit(loaded.instance, kZUVJavaScriptDefaultTimeLimit);
        armedTotal += jsedSeconds(loaded.instance, n);
        ZUVJavaScript_setTimeLimit(loaded.instance, 0);
        unarmedTotal += jsedSeconds(loaded.instance, n);
    }
    ZUVJavaScript_setTimeLimit(loaded.instance, kZUVJavaScriptDefaultTimeLimit);
    const double calls = double(state.iterations()) * n;
    state.counters["armed_ns"] = armedTotal / calls * 1e9;
    state.counters["unarmed_ns"] = unarmedTotal / calls * 1e9;
    state.counters["armed_cost_percent"] = unarmedTotal > 0 ? (armedTotal / unarmedTotal - 1) * 100 : 0;
}
BENCHMARK(JavaScriptCallTimeLimit)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
