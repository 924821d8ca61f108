// Scripts are outside input: a call that runs away is ended at its instance's
// time limit, reported once, and the instance goes on serving later calls.
#include "scripting/tests/plugin/JavaScriptPlugInFixture.h"

#include <js/CallArgs.h>

#include <atomic>
#include <ctime>
#include <pthread.h>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// What a sanitizer build or a busy machine may add to a limit before the call is back.
constexpr auto kMargin = std::chrono::milliseconds(1000);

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

// pause(ms): the script's thread waits, as for a decoder to start, without running.
bool pause(JSContext *, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::this_thread::sleep_for(std::chrono::milliseconds(args.get(0).isNumber() ? int(args[0].toNumber()) : 0));
    args.rval().setUndefined();
    return true;
}

// markThread(): notes the processor-time clock of the thread that runs the instance's scripts.
clockid_t scriptClock{};
bool markThread(JSContext *, unsigned argc, JS::Value *vp) {
    pthread_getcpuclockid(pthread_self(), &scriptClock);
    JS::CallArgsFromVp(argc, vp).rval().setUndefined();
    return true;
}

int64_t scriptThreadMilliseconds() {
    timespec now{};
    clock_gettime(scriptClock, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

class ScriptTimeLimit : public JavaScriptPlugIn {
  protected:
    void SetUp() override {
        JavaScriptPlugIn::SetUp();
        ASSERT_EQ(ZUVJavaScript_setTimeLimit(instance, kLimit), ZUVPLUGIN_NOERR);
        eval("function spin() { for (;;) {} }\n"
             "function stubborn() { for (;;) { try { for (;;) {} } catch (e) {} } }");
        ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, spinInside, "spinInside"), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, pause, "pause"), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, markThread, "markThread"), ZUVPLUGIN_NOERR);
        eval("markThread()");
        takeReports();
    }
    // The instance's script thread's processor time when a call starts.
    struct Start {
        Clock::time_point wall = Clock::now();
        int64_t processor = scriptThreadMilliseconds();
    };
    // The call ended with the one error naming the limit, once the script had run for the limit
    // (or, for one that waits, once it had taken ten times the limit), and the instance still answers.
    // The real time a running script takes for its limit depends on how busy the machine is: ten
    // times the limit bounds it as it bounds a call that waits.
    void expectEndedAtLimit(ZUVErr status, ZUVErr expected, const Start &start, const char *file, bool waits = false) {
        const int64_t took = millisecondsSince(start.wall);
        const int64_t ran = scriptThreadMilliseconds() - start.processor;
        EXPECT_EQ(status, expected);
        if (waits) {
            EXPECT_GE(took, 10 * int64_t(kLimit));
            EXPECT_LT(ran, int64_t(kLimit));
        } else {
            EXPECT_GE(took, int64_t(kLimit));
            EXPECT_GE(ran, int64_t(kLimit) - 10);
            EXPECT_LT(ran, int64_t(kLimit) + 500) << "the script ran on past its limit";
        }
        EXPECT_LT(took, 10 * int64_t(kLimit) + kMargin.count());
        const std::vector<Reported> got = takeReports();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].message, "Script ran longer than 300 ms");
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
        const Start start;
        expectEndedAtLimit(c.call(instance), c.expected, start, c.file);
    }
}

TEST_F(ScriptTimeLimit, ANestedCallCountsAgainstTheOuterCallsLimitAndANativeCannotOutlastIt) {
    // The native swallows the inner call's failure; the outer script's own loop is ended as well.
    // The report names where the script ran out of time: inside spin(), of test.js.
    const Start start;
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

TEST_F(ScriptTimeLimit, TimeSpentWaitingCountsOnlyPastTenTimesTheLimit) {
    // Waiting twice the limit in a native, then running briefly: the call is not ended.
    ZUVJavaScriptValue value = 0;
    ASSERT_EQ(ZUVJavaScript_evaluateScript2(instance, "pause(600); 5", 0, "wait.js", 1, &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(value).toInt32(), 5);
    EXPECT_TRUE(takeReports().empty());
    // Waiting without end is ended once the call has taken ten times its limit.
    const Start start;
    const ZUVErr status =
        ZUVJavaScript_evaluateScript2(instance, "for (;;) pause(20);", 0, "waits.js", 1, nullptr);
    expectEndedAtLimit(status, ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, start, "waits.js", true);
}

TEST_F(ScriptTimeLimit, AnEndlessInstanceLeavesAnotherThreadsInstanceServingAndItsLimitCanBeSetMeanwhile) {
    ZUVPlugInEntry *other = ZUVJavaScript_createInstance(&engine.engine);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(other, 200), ZUVPLUGIN_NOERR);
    std::atomic<bool> endlessDone{false};
    ZUVErr endlessStatus = ZUVPLUGIN_NOERR;
    const Start start;
    std::thread endless([&] {
        endlessStatus = ZUVJavaScript_evaluateScript2(instance, "for (;;) {}", 0, "loop.js", 1, nullptr);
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
    expectEndedAtLimit(endlessStatus, ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, start, "loop.js");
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
    ZUVJavaScriptValue value = 0;
    ASSERT_EQ(ZUVJavaScript_evaluateScript2(instance, "debugger;\n7", 0, "stepped.js", 1, &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(valueOf(value).toInt32(), 7);
    EXPECT_TRUE(takeReports().empty());
    // Stopped time does not count, the running time before and after it does.
    const Start start;
    const ZUVErr status = ZUVJavaScript_evaluateScript2(
        instance, "var until = Date.now() + 200; while (Date.now() < until);\ndebugger;\nfor (;;) {}", 0,
        "stepped.js", 1, nullptr);
    EXPECT_EQ(stops, 2);
    EXPECT_GE(millisecondsSince(start.wall), int64_t(kLimit) + 500);
    expectEndedAtLimit(status, ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, start, "stepped.js");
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
    EXPECT_LT(millisecondsSince(stopped), kMargin.count());
    EXPECT_EQ(status, ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR);
    EXPECT_TRUE(takeReports().empty());

    const Clock::time_point later = Clock::now();
    EXPECT_EQ(ZUVJavaScript_evaluateScript2(instance, "for (;;) { try { for (;;) {} } catch (e) {} }", 0, "again.js",
                                            1, nullptr),
              ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR);
    EXPECT_LT(millisecondsSince(later), kMargin.count());
    EXPECT_TRUE(takeReports().empty());
    EXPECT_EQ(ZUVJavaScript_stop(nullptr), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
}
