// Scripts are outside input: a call that runs away is ended at its instance's
// time limit, reported once, and the instance goes on serving later calls.
#include "scripting/tests/plugin/JavaScriptPlugInFixture.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <js/CallArgs.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// What a call may take past its limit before it is back, in milliseconds: a plain build keeps
// to a few; a sanitized build on a busy machine may add more.
constexpr int64_t kMargin = 50 + zuv::test::kSanitizerMargin.count();

int64_t millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::vector<Reported> takeReports() {
    std::lock_guard lock(reportsLock);
    return std::exchange(reports, {});
}

// spinInside(): calls the script's endless spin() through the facade and, whatever that answers,
// returns normally, so the outer script runs on after the inner call was ended.
bool spinInside(JSContext *cx, unsigned argc, JS::Value *vp) {
    ZUVJavaScriptValue ignored = 0;
    ZUVJavaScript_executeFunction2(ZUVJavaScript_getInstance(cx), nullptr, "spin", nullptr, &ignored);
    JS::CallArgsFromVp(argc, vp).rval().setUndefined();
    return true;
}

void sleepArgument(const JS::CallArgs &args) {
    std::this_thread::sleep_for(std::chrono::milliseconds(args.get(0).isNumber() ? int(args[0].toNumber()) : 0));
}

// block(ms): the script's thread waits, as for work another thread does for the script.
bool block(JSContext *, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    sleepArgument(args);
    args.rval().setUndefined();
    return true;
}

// await(ms): waits as for a decoder to start, with the call's limit paused; answers the
// remaining limit that the native sees while paused.
bool await(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *instance = ZUVJavaScript_getInstance(cx);
    if (ZUVJavaScript_pauseTimeLimit(instance) != ZUVPLUGIN_NOERR) return false;
    const int64_t paused = ZUVJavaScript_timeLimitRemaining(instance);
    sleepArgument(args);
    if (ZUVJavaScript_resumeTimeLimit(instance) != ZUVPLUGIN_NOERR) return false;
    args.rval().setNumber(double(paused));
    return true;
}

// remaining(): the milliseconds the running call has left.
bool remaining(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgsFromVp(argc, vp).rval().setNumber(double(ZUVJavaScript_timeLimitRemaining(ZUVJavaScript_getInstance(cx))));
    return true;
}

class ScriptTimeLimit : public JavaScriptPlugIn {
  protected:
    void SetUp() override {
        JavaScriptPlugIn::SetUp();
        ASSERT_EQ(ZUVJavaScript_setTimeLimit(instance, kLimit), ZUVPLUGIN_NOERR);
        eval("function spin() { for (;;) {} }\n"
             "function stubborn() { for (;;) { try { for (;;) {} } catch (e) {} } }");
        const std::pair<ZUVJavaScriptNative, const char *> natives[] = {
            {spinInside, "spinInside"}, {block, "block"}, {await, "await"}, {remaining, "remaining"}};
        for (const auto &[native, name] : natives)
            ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, native, name), ZUVPLUGIN_NOERR);
        takeReports();
    }
    // The call ended with the one error naming its limit once it had taken `took` milliseconds of
    // real time (the limit, unless waits were taken out), and the instance still answers.
    void expectEndedAtLimit(ZUVErr status, ZUVErr expected, Clock::time_point start, const char *file,
                            int64_t took = kLimit, uint32_t limit = kLimit) {
        expectEndedAtLimit(status, expected, start, Clock::now(), file, took, limit);
    }
    // The same for a call that ran on another thread, from `start` to `ended` as that thread saw them.
    void expectEndedAtLimit(ZUVErr status, ZUVErr expected, Clock::time_point start, Clock::time_point ended,
                            const char *file, int64_t took = kLimit, uint32_t limit = kLimit) {
        const int64_t ran = std::chrono::duration_cast<std::chrono::milliseconds>(ended - start).count();
        EXPECT_EQ(status, expected);
        EXPECT_GE(ran, took);
        EXPECT_LT(ran, took + kMargin) << "the call ran on past its limit";
        const std::vector<Reported> got = takeReports();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message, "Script ran longer than " + std::to_string(limit) + " ms");
        EXPECT_EQ(got[0].file, file);
        EXPECT_EQ(got[0].flags, uint32_t(kZUVJavaScriptReportException | kZUVJavaScriptReportTimeLimit));
        EXPECT_EQ(valueOf(eval("6 * 7")).toInt32(), 42);
        EXPECT_TRUE(takeReports().empty());
    }
    static constexpr uint32_t kLimit = 300;
};

TEST_F(ScriptTimeLimit, AnEndlessCallEndsAtTheLimitWithAnErrorAndTheInstanceRunsTheNextCall) {
    struct Case {
        const char *name;
        ZUVErr expected;
        const char *file;
        std::function<ZUVErr(ZUVPlugInEntry *)> call;
    };
    const Case cases[] = {
        {"evaluation", ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, "loop.js",
         [](ZUVPlugInEntry *on) {
             return ZUVJavaScript_evaluateScript2(on, "var n = 0;\nfor (;;) { ++n; }", 0, "loop.js", 1, nullptr);
         }},
        {"a catch around the loop", ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, "catch.js",
         [](ZUVPlugInEntry *on) {
             return ZUVJavaScript_evaluateScript2(on, "for (;;) { try { for (;;) {} } catch (e) {} }", 0,
                                                  "catch.js", 1, nullptr);
         }},
        {"function by name", ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR, "test.js",
         [](ZUVPlugInEntry *on) { return ZUVJavaScript_executeFunction2(on, nullptr, "stubborn", nullptr, nullptr); }},
        {"function by value", ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR, "test.js",
         [](ZUVPlugInEntry *on) {
             ZUVJavaScriptValue spin = 0;
             EXPECT_EQ(ZUVJavaScript_functionExists(on, nullptr, "spin", &spin), ZUVPLUGIN_NOERR);
             return ZUVJavaScript_executeFunctionDirect(on, nullptr, spin, 0, nullptr, nullptr);
         }},
        {"compiled script", ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR, "compiled.js",
         [](ZUVPlugInEntry *on) {
             JSScript *script = ZUVJavaScript_compileScript(on, "while (true) {}", 0, "compiled.js", 1);
             EXPECT_NE(script, nullptr);
             return ZUVJavaScript_executeScript2(on, script, nullptr);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Clock::time_point start = Clock::now();
        expectEndedAtLimit(c.call(instance), c.expected, start, c.file);
    }
}

TEST_F(ScriptTimeLimit, ANestedCallCountsAgainstTheOuterCallsLimitAndANativeCannotOutlastIt) {
    // The native swallows the inner call's failure; the outer script's own loop is ended as well.
    // The report names where the script ran out of time: inside spin(), of test.js.
    const Clock::time_point start = Clock::now();
    const ZUVErr status =
        ZUVJavaScript_evaluateScript2(instance, "spinInside();\nfor (;;) {}", 0, "outer.js", 1, nullptr);
    expectEndedAtLimit(status, ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, start, "test.js");
}

TEST_F(ScriptTimeLimit, ACallThatFinishesUnderItsLimitReturnsItsResult) {
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(instance, 1000), ZUVPLUGIN_NOERR);
    ZUVJavaScriptValue value = 0;
    ASSERT_EQ(ZUVJavaScript_evaluateScript2(
                  instance, "var until = Date.now() + 700, n = 0; while (Date.now() < until) ++n; n > 0", 0,
                  "busy.js", 1, &value),
              ZUVPLUGIN_NOERR);
    EXPECT_TRUE(valueOf(value).toBoolean());
    // A limit of 0 means none: a call longer than the earlier limit runs to its end.
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(instance, 0), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_evaluateScript2(
                  instance, "var until = Date.now() + 1200; while (Date.now() < until); 1", 0, "long.js", 1,
                  &value),
              ZUVPLUGIN_NOERR);
    EXPECT_TRUE(takeReports().empty());
}

// The limit counts real time: a wait in a native counts, as the work another thread does for
// the script would, unless the native pauses the limit while it waits for something legitimate.
TEST_F(ScriptTimeLimit, AWaitCountsUnlessItsNativePausesTheLimit) {
    Clock::time_point start = Clock::now();
    ZUVErr status = ZUVJavaScript_evaluateScript2(instance, "for (;;) block(20);", 0, "blocks.js", 1, nullptr);
    expectEndedAtLimit(status, ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, start, "blocks.js");

    // Twice the limit waited with the limit paused, then a short run: the call is not ended. While
    // paused, the call has no limit to tell.
    ZUVJavaScriptValue value = 0;
    ASSERT_EQ(ZUVJavaScript_evaluateScript2(instance, "await(600)", 0, "awaits.js", 1, &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(value).toNumber(), -1);
    EXPECT_TRUE(takeReports().empty());
    // The paused time is given back: what ran before and after the pause counts.
    start = Clock::now();
    status = ZUVJavaScript_evaluateScript2(
        instance, "var until = Date.now() + 200; while (Date.now() < until);\nawait(400);\nfor (;;) {}", 0,
        "awaits.js", 1, nullptr);
    expectEndedAtLimit(status, ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, start, "awaits.js", kLimit + 400);
}

// load() reads its file with the limit paused, but what the file runs counts.
TEST_F(ScriptTimeLimit, WhatALoadedFileRunsCountsAgainstTheCallsLimit) {
    TempFolder folder;
    std::ofstream(folder.file("spin.js")) << "for (;;) {}\n";
    ZUVJavaScriptParams b{};
    zuv::javascript::setSlot(&b, 0, folder.path().c_str());
    ASSERT_EQ(ZUVPlugInEngine_callPlugInSelector(&engine.engine, instance, kZUVJavaScriptAddPath,
                                                 reinterpret_cast<ZUVPlugInParams *>(&b)),
              ZUVPLUGIN_NOERR);
    const Clock::time_point start = Clock::now();
    const ZUVErr status = ZUVJavaScript_evaluateScript2(instance, "load('spin.js')", 0, "loads.js", 1, nullptr);
    expectEndedAtLimit(status, ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, start, folder.file("spin.js").c_str());
}

// A script cannot run on by calling a waiting native over and over: a call's paused waits
// count once it has taken ten times its limit.
TEST_F(ScriptTimeLimit, PausedWaitsCountOnceTheCallHasTakenTenTimesItsLimit) {
    constexpr uint32_t kShort = 100;
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(instance, kShort), ZUVPLUGIN_NOERR);
    const Clock::time_point start = Clock::now();
    const ZUVErr status = ZUVJavaScript_evaluateScript2(instance, "for (;;) await(20);", 0, "waits.js", 1, nullptr);
    expectEndedAtLimit(status, ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, start, "waits.js", 10 * kShort, kShort);
}

// What a native that waits without pausing may wait: the real time its call has left.
TEST_F(ScriptTimeLimit, ARunningCallTellsItsNativesTheRealTimeItHasLeft) {
    ZUVJavaScriptValue value = 0;
    ASSERT_EQ(ZUVJavaScript_evaluateScript2(
                  instance, "var first = remaining(); block(100); [first, remaining()]", 0, "left.js", 1, &value),
              ZUVPLUGIN_NOERR);
    JS::Value pair = valueOf(value);
    ASSERT_TRUE(pair.isObject());
    const std::string left = text(value);
    const size_t comma = left.find(',');
    ASSERT_NE(comma, std::string::npos) << left;
    const int64_t first = std::stoll(left.substr(0, comma)), second = std::stoll(left.substr(comma + 1));
    EXPECT_LE(first, int64_t(kLimit));
    EXPECT_GT(first, int64_t(kLimit) - kMargin);
    EXPECT_LE(second, first - 100) << "the wait in block() counted";
    EXPECT_GT(second, first - 100 - kMargin);
    // Without a limit, and outside a native, there is none to tell.
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(instance, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(eval("remaining()")).toNumber(), -1);
    EXPECT_EQ(ZUVJavaScript_timeLimitRemaining(instance), -1);
    EXPECT_EQ(ZUVJavaScript_pauseTimeLimit(instance), ZUVPLUGIN_INVALID_CALLER_ERR);
    EXPECT_EQ(ZUVJavaScript_timeLimitRemaining(nullptr), -1);
}

TEST_F(ScriptTimeLimit, AnEndlessInstanceLeavesAnotherThreadsInstanceServingAndItsLimitCanBeSetMeanwhile) {
    ZUVPlugInEntry *other = ZUVJavaScript_createInstance(&engine.engine);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(other, 200), ZUVPLUGIN_NOERR);
    std::atomic<bool> endlessDone{false};
    ZUVErr endlessStatus = ZUVPLUGIN_NOERR;
    Clock::time_point start, ended;
    std::thread endless([&] {
        start = Clock::now();
        endlessStatus = ZUVJavaScript_evaluateScript2(instance, "for (;;) {}", 0, "loop.js", 1, nullptr);
        ended = Clock::now();
        endlessDone = true;
    });
    // Setting a limit does not wait behind the running call.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Clock::time_point set = Clock::now();
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(instance, kLimit), ZUVPLUGIN_NOERR);
    EXPECT_LT(millisecondsSince(set), 100);
    int calls = 0, wrong = 0;
    while (!endlessDone) {
        ZUVJavaScriptValue value = 0;
        if (ZUVJavaScript_evaluateScript2(other, "var s = 0; for (var i = 0; i < 1000; ++i) s += i; s", 0, "sum.js", 1,
                                          &value) != ZUVPLUGIN_NOERR ||
            valueOf(value).toNumber() != 499500)
            ++wrong;
        ++calls;
    }
    endless.join();
    EXPECT_GT(calls, 10);
    EXPECT_EQ(wrong, 0);
    expectEndedAtLimit(endlessStatus, ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, start, ended, "loop.js");
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, other), ZUVPLUGIN_NOERR);
}

// A person at a breakpoint: the hook holds the script longer than its limit.
uint32_t linger(ZUVPlugInEntry *, const ZUVJavaScriptDebugStop *, void *closure) {
    ++*static_cast<int *>(closure);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return kZUVJavaScriptDebugContinue;
}

TEST_F(ScriptTimeLimit, TimeStoppedInTheDebuggerDoesNotCountButARunawayUnderTheDebuggerIsStillEnded) {
    uint64_t context = 0, fresh = 0;
    ASSERT_EQ(ZUVJavaScriptDebug_enableDebugging(instance, &context, &fresh), ZUVPLUGIN_NOERR);
    int stops = 0;
    ASSERT_EQ(ZUVJavaScriptDebug_setDebuggerKeywordHook(instance, linger, &stops), ZUVPLUGIN_NOERR);
    // A person takes the time they need, also past ten times the limit.
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(instance, 40), ZUVPLUGIN_NOERR);
    ZUVJavaScriptValue value = 0;
    ASSERT_EQ(ZUVJavaScript_evaluateScript2(instance, "debugger;\n7", 0, "stepped.js", 1, &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(valueOf(value).toInt32(), 7);
    EXPECT_TRUE(takeReports().empty());
    // Stopped time does not count, the running time before and after it does.
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(instance, kLimit), ZUVPLUGIN_NOERR);
    const Clock::time_point start = Clock::now();
    const ZUVErr status = ZUVJavaScript_evaluateScript2(
        instance, "var until = Date.now() + 200; while (Date.now() < until);\ndebugger;\nfor (;;) {}", 0,
        "stepped.js", 1, nullptr);
    EXPECT_EQ(stops, 2);
    expectEndedAtLimit(status, ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, start, "stepped.js", kLimit + 500);
}

} // namespace

// A host that gives up on a script stops its instance from another thread:
// the endless call ends at once, long before its limit, with no report, and
// every later call fails as it runs script, a catch around the loop notwithstanding.
TEST_F(ScriptTimeLimit, AStopFromAnotherThreadEndsTheRunningCallAndEveryLaterOne) {
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(instance, 60000), ZUVPLUGIN_NOERR);
    std::atomic<bool> running{false}, done{false};
    ZUVErr status = ZUVPLUGIN_NOERR;
    std::thread endless([&] {
        running = true;
        status = ZUVJavaScript_executeFunction2(instance, nullptr, "stubborn", nullptr, nullptr);
        done = true;
    });
    while (!running) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done) << "the call runs until it is stopped";
    const Clock::time_point stopped = Clock::now();
    ASSERT_EQ(ZUVJavaScript_stop(instance), ZUVPLUGIN_NOERR);
    endless.join();
    EXPECT_LT(millisecondsSince(stopped), kMargin);
    EXPECT_EQ(status, ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR);
    EXPECT_TRUE(takeReports().empty());

    const Clock::time_point later = Clock::now();
    EXPECT_EQ(ZUVJavaScript_evaluateScript2(instance, "for (;;) { try { for (;;) {} } catch (e) {} }", 0, "again.js",
                                            1, nullptr),
              ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR);
    EXPECT_LT(millisecondsSince(later), kMargin);
    EXPECT_TRUE(takeReports().empty());
    EXPECT_EQ(ZUVJavaScript_stop(nullptr), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
}
