// The "JavaScript PlugIn" bundle end to end, through the facade: scripts,
// errors, natives, print and load, code conversion, asynchronous execution,
// and the script thread's service of calls from other threads.
#include "scripting/tests/plugin/JavaScriptPlugInFixture.h"
#include "core/tests/PlugInTestSupport.h"
#include "platform/base/RunLoop.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"

#include <jsapi.h>
#include <js/Conversions.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace zuv::test;

namespace {

bool addNumbers(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    double sum = 0;
    for (unsigned i = 0; i < args.length(); ++i) {
        double d = 0;
        if (!JS::ToNumber(cx, args[i], &d)) return false;
        sum += d;
    }
    args.rval().setNumber(sum);
    return true;
}

// Lets a C++ exception leave a native, which must be caught before it reaches SpiderMonkey's own
// frames.
bool throwsCpp(JSContext *, unsigned, JS::Value *) {
    throw std::runtime_error("disk on fire");
}

} // namespace

// Compares raw bits, because the facade passes values as plain integers. A SpiderMonkey with
// another value encoding would fail here rather than give scripts wrong values.
TEST(JavaScriptValues, TheFacadesConstantsAreSpiderMonkeysValues) {
    EXPECT_EQ(kZUVJavaScriptValueUndefined, JS::UndefinedValue().asRawBits());
    EXPECT_EQ(kZUVJavaScriptValueFalse, JS::FalseValue().asRawBits());
}

TEST_F(JavaScriptPlugIn, EvaluatesAndDescribesItsValues) {
    const ZUVJavaScriptValue three = eval("1+2");
    ASSERT_TRUE(valueOf(three).isInt32());
    EXPECT_EQ(valueOf(three).toInt32(), 3);
    // The expected text is UTF-8: the single character U+00E9 comes back as the two bytes C3 A9.
    // The array is turned into "1,2" by the script's own concatenation.
    EXPECT_EQ(text(eval("'caf\\u00e9 ' + [1, 2]")), "caf\xC3\xA9 1,2");
    // a given length takes only that much of the text
    ZUVJavaScriptValue value = 0;
    // Only "40+2" is compiled. Had the whole text been read, the unclosed call would be a syntax
    // error instead of 42.
    ASSERT_EQ(ZUVJavaScript_evaluateScript2(instance, "40+2; garbage(", 4, nullptr, 1, &value),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(value).toInt32(), 42);
    EXPECT_EQ(ZUVJavaScript_isInstance(instance), 1);
    // The lookup has to work both ways, since a native is given a context and may need the
    // instance for further calls.
    JSContext *cx = ZUVJavaScript_getContext(instance);
    ASSERT_NE(cx, nullptr);
    EXPECT_EQ(ZUVJavaScript_getInstance(cx), instance);
}

TEST_F(JavaScriptPlugIn, ReportsAnUncaughtErrorWithItsFileAndZeroBasedLine) {
    JSScript *script = nullptr;
    // The length 0 stands for the whole text, and the 1 is the number of its first line. The throw
    // is on the third line, number 3, which the report counts from zero as 2.
    ASSERT_EQ(ZUVJavaScript_compileScript2(instance, "var a = 1;\nvar b = 2;\nthrow new Error('boom');", 0,
                                           "a.js", 1, &script),
              ZUVPLUGIN_NOERR);
    ASSERT_NE(script, nullptr);
    ZUVJavaScriptValue value = 0;
    EXPECT_NE(ZUVJavaScript_executeScript2(instance, script, &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(value, kZUVJavaScriptValueUndefined);
    // Taken after the script has run, because recordReport needs the same lock.
    std::lock_guard lock(reportsLock);
    // Exactly one: the error must not be reported once by the engine and again by the failed call.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].file, "a.js");
    EXPECT_EQ(reports[0].line, 2u);
    EXPECT_NE(reports[0].message.find("boom"), std::string::npos) << reports[0].message;
    EXPECT_TRUE(reports[0].flags & kZUVJavaScriptReportException);
}

TEST_F(JavaScriptPlugIn, SyntaxErrorsFailTheCompileAndAreReported) {
    // A non-null start value, so the null check below proves that the failed compile wrote the
    // result. The pointer is never followed.
    JSScript *script = reinterpret_cast<JSScript *>(1);
    EXPECT_EQ(ZUVJavaScript_compileScript2(instance, "var = ;", 0, "bad.js", 10, &script),
              ZUVPLUGIN_SCRIPT_ENGINE_COMPILE_ERR);
    EXPECT_EQ(script, nullptr);
    std::lock_guard lock(reportsLock);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].file, "bad.js");
    EXPECT_EQ(reports[0].line, 9u);
}

TEST_F(JavaScriptPlugIn, NativesGetTheirArgumentsAndExceptionsBecomeScriptErrors) {
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, addNumbers, "add"), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, throwsCpp, "fail"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(eval("add(2, 5, 0.5)")).toNumber(), 7.5);
    // the exception is caught by the script like any error
    EXPECT_EQ(text(eval("try { fail(); 'no' } catch (e) { String(e.message) }")),
              "native function failed: disk on fire");
    // The same failure without a catch: now the call itself fails, and the result is set to
    // undefined.
    ZUVJavaScriptValue value = 0;
    EXPECT_EQ(ZUVJavaScript_evaluateScript2(instance, "fail()", 0, "n.js", 1, &value),
              ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR);
    EXPECT_EQ(value, kZUVJavaScriptValueUndefined);
    // the instance goes on working
    EXPECT_EQ(valueOf(eval("add(1)")).toNumber(), 1.0);
}

TEST_F(JavaScriptPlugIn, CallsFunctionsByNameByValueAndWithTypedArguments) {
    // The script's join reports what it received: the type of the first argument, four values, and
    // whether the fifth is the very object held by the global marker.
    eval("function greet(who) { return 'hello ' + who; }\n"
         "function join(a, b, c, d, e) { return [typeof a, a, b, c, d, e === this.marker].join('|'); }\n"
         "var marker = {};");
    EXPECT_EQ(text(ZUVJavaScript_executeFunction(instance, nullptr, "greet", "world")), "hello world");
    // A null argument string arrives as undefined, not as an empty string or the text "null".
    EXPECT_EQ(text(ZUVJavaScript_executeFunction(instance, nullptr, "greet", nullptr)), "hello undefined");

    ZUVJavaScriptValue join = 0;
    ASSERT_EQ(ZUVJavaScript_functionExists(instance, nullptr, "join", &join), ZUVPLUGIN_NOERR);
    ZUVJavaScriptValue none = 1;
    // A global that exists but is not callable gives the same answer as a missing one.
    EXPECT_EQ(ZUVJavaScript_functionExists(instance, nullptr, "marker", &none), ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(ZUVJavaScript_functionExists(instance, nullptr, "nothing", &none), ZUVPLUGIN_NOT_FOUND_ERR);

    const ZUVJavaScriptValue marker = eval("marker");
    ZUVJavaScriptArgument args[5] = {};
    const char word[] = "abcdef";
    // The string's length is explicit and needs no terminator: 3 takes "abc" out of "abcdef".
    args[0] = {kZUVJavaScriptArgString, 3, uint64_t(uintptr_t(word)), {}};
    args[1].m_type = kZUVJavaScriptArgInt32;
    const int32_t minus = -7;
    // Copies the four bytes of -7 into the start of the 64-bit slot. The rest is already zero from
    // the array's initializer.
    std::memcpy(&args[1].m_value, &minus, sizeof minus);
    args[2].m_type = kZUVJavaScriptArgDouble;
    const double half = 0.5;
    std::memcpy(&args[2].m_value, &half, sizeof half);
    args[3] = {kZUVJavaScriptArgBool, 0, 1, {}};
    args[4] = {kZUVJavaScriptArgValue, 0, marker, {}};
    ZUVJavaScriptValue result = 0;
    ASSERT_EQ(ZUVJavaScript_executeFunctionDirect(instance, nullptr, join, 5, args, &result),
              ZUVPLUGIN_NOERR);
    // The last "true" needs two things: the object arrived with its identity kept, and the null
    // target made 'this' the global object, where marker lives.
    EXPECT_EQ(text(result), "string|abc|-7|0.5|true|true");

    const ZUVJavaScriptValue values[2] = {eval("'x'"), eval("41 + 1")};
    ASSERT_EQ(ZUVJavaScript_executeFunctionDirectWithJSVals(instance, nullptr, join, 2, values, &result),
              ZUVPLUGIN_NOERR);
    // Only two arguments are given, so c and d are undefined and join as empty text. The absent e
    // is not the marker, hence "false".
    EXPECT_EQ(text(result), "string|x|42|||false");

    // An unknown argument type must be refused before the call rather than passed on as some
    // value.
    args[0].m_type = ZUV_FOURCC('?', '?', '?', '?');
    EXPECT_EQ(ZUVJavaScript_executeFunctionDirect(instance, nullptr, join, 1, args, &result),
              ZUVPLUGIN_PARAM_ERR);
}

TEST_F(JavaScriptPlugIn, PrintReachesListenersAsTheInstancesText) {
    // Collects the print events. The text is copied into a string during the callback, so nothing
    // here relies on the pointer afterwards.
    struct Heard {
        std::vector<std::pair<ZUVPlugInEntry *, std::string>> lines;
        static void listener(ZUVPlugInEngine *, ZUVPlugInEntry *entry, uint32_t event, uintptr_t value,
                             uintptr_t user) {
            if (event == kZUVJavaScriptPrintEvent)
                reinterpret_cast<Heard *>(user)->lines.emplace_back(entry,
                                                                    reinterpret_cast<const char *>(value));
        }
    } heard;
    ZUVPlugInListener *listener = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_addListener(&engine.engine, Heard::listener, uintptr_t(&heard), &listener),
              ZUVPLUGIN_NOERR);
    eval("print('hello', 6 * 7, {toString() { return 'obj' }})");
    // Removed before the checks, so that no later event can reach heard, which lives on this stack
    // frame.
    ZUVPlugInEngine_removeListener(&engine.engine, listener);
    ASSERT_EQ(heard.lines.size(), 1u);
    EXPECT_EQ(heard.lines[0].first, instance);
    // One call to print makes one event: the arguments are converted as the script would,
    // including the object's toString, and separated by spaces.
    EXPECT_EQ(heard.lines[0].second, "hello 42 obj");
}

TEST_F(JavaScriptPlugIn, LoadSearchesTheAddedFoldersInOrder) {
    TempFolder first, second;
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // script loads it.
    std::ofstream(second.file("lib.js")) << "var fromLib = 'second';\n";
    std::ofstream(first.file("other.js")) << "var fromOther = 1;\n";
    for (const TempFolder *folder : {&first, &second}) {
        ZUVJavaScriptParams b{};
        // Slot 0 carries the address of the path text, which has to stay valid during the call.
        zuv::javascript::setSlot(&b, 0, folder->path().c_str());
        ASSERT_EQ(ZUVPlugInEngine_callPlugInSelector(&engine.engine, instance, kZUVJavaScriptAddPath,
                                                     reinterpret_cast<ZUVPlugInParams *>(&b)),
                  ZUVPLUGIN_NOERR);
    }
    // The first folder has no lib.js yet, so the search must go on to the second.
    EXPECT_EQ(text(eval("load('lib.js'); fromLib")), "second");
    // Adding the file to the earlier folder changes the next load's answer, which shows that the
    // place found before is not remembered.
    std::ofstream(first.file("lib.js")) << "var fromLib = 'first';\n";
    EXPECT_EQ(text(eval("load('lib.js'); fromLib")), "first");
    // names stay inside the folders
    for (const char *script : {"load('missing.js')", "load('../lib.js')", "load('/etc/hostname')"}) {
        ZUVJavaScriptValue value = 0;
        EXPECT_EQ(ZUVJavaScript_evaluateScript2(instance, script, 0, nullptr, 1, &value),
                  ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR)
            << script;
    }
}

TEST_F(JavaScriptPlugIn, BytecodeAndCompiledCodeRoundTripAndAChangedByteIsRefused) {
    // Running this gives 6 * 7 = 42, so the restored script is proved to hold both the function
    // and the top-level code.
    JSScript *script =
        ZUVJavaScript_compileScript(instance, "function six() { return 6; } six() * 7", 0, "b.js", 1);
    ASSERT_NE(script, nullptr);
    uint8_t *bytes = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(ZUVJavaScript_scriptToBytecode(instance, script, &bytes, &length), ZUVPLUGIN_NOERR);
    ASSERT_GT(length, sizeof(ZUVJavaScriptCodeHeader));
    // The header check works without an instance.
    EXPECT_EQ(ZUVJavaScript_checkCompiledCodeHeader(nullptr, bytes), ZUVPLUGIN_NOERR);

    JSScript *back = nullptr;
    ASSERT_EQ(ZUVJavaScript_bytecodeToScript(instance, bytes, length, &back), ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(ZUVJavaScript_executeScript(instance, back)).toInt32(), 42);

    // every byte matters: header, payload, and the length the caller gives
    for (uint32_t at : {0u, 5u, 8u, 12u, 16u, length / 2, length - 1}) {
        // Flips one bit, and the same operation below flips it back. Each round therefore tests
        // one damaged byte in otherwise intact data.
        bytes[at] ^= 0x20;
        EXPECT_EQ(ZUVJavaScript_bytecodeToScript(instance, bytes, length, &back),
                  ZUVPLUGIN_INVALID_HEADER_ERR)
            << "byte " << at;
        // The earlier successful load left back non-null, so the first round shows that a refused
        // load clears it.
        EXPECT_EQ(back, nullptr);
        bytes[at] ^= 0x20;
    }
    // The bytes are intact here; the length alone disagrees with them.
    EXPECT_EQ(ZUVJavaScript_bytecodeToScript(instance, bytes, length - 1, &back),
              ZUVPLUGIN_INVALID_HEADER_ERR);
    EXPECT_EQ(ZUVPlugInEngine_memFree(instance, bytes), ZUVPLUGIN_NOERR);

    uint8_t *code = nullptr;
    ASSERT_EQ(ZUVJavaScript_scriptToCompiledCode(instance, "var c = 'compiled'; c + '!'", 0, &code, &length),
              ZUVPLUGIN_NOERR);
    // This call takes no length, so the size has to come from the data itself.
    ASSERT_EQ(ZUVJavaScript_compiledCodeToScript(instance, code, &back), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(ZUVJavaScript_executeScript(instance, back)), "compiled!");
    code[length - 3] ^= 1;
    EXPECT_EQ(ZUVJavaScript_compiledCodeToScript(instance, code, &back), ZUVPLUGIN_INVALID_HEADER_ERR);
    // Restored first, so that the next refusal can be due to the header byte alone.
    code[length - 3] ^= 1;
    code[7] = '1'; // 'rls1'
    EXPECT_EQ(ZUVJavaScript_checkCompiledCodeHeader(nullptr, code), ZUVPLUGIN_INVALID_HEADER_ERR);
    EXPECT_EQ(ZUVJavaScript_compiledCodeToScript(instance, code, &back), ZUVPLUGIN_INVALID_HEADER_ERR);
    EXPECT_EQ(ZUVPlugInEngine_memFree(instance, code), ZUVPLUGIN_NOERR);
}

TEST_F(JavaScriptPlugIn, AsynchronousExecuteRunsItsCompletionOnTheCompletionQueue) {
    // Every run raises the global n by one, so the results tell both how often and in which order
    // the script ran: 10, 20, 30.
    JSScript *script =
        ZUVJavaScript_compileScript(instance, "var n = (this.n || 0) + 1; n * 10", 0, "async.js", 1);
    ASSERT_NE(script, nullptr);
    ZUVDispatchQueueRef work = ZUVDispatchQueueCreate("test.work");
    ZUVDispatchQueueRef done = ZUVDispatchQueueCreate("test.done");
    // Shared by the completions and the waiting test, and passed to them as a plain pointer. It
    // must live until the last completion has run, which the wait below sees to.
    struct Seen {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::pair<int32_t, ZUVErr>> results;
        bool onDoneQueue = true;
        ZUVDispatchQueueRef queue;
        ZUVPlugInEntry *instance = nullptr;
    } seen;
    // Set before anything is submitted, since a completion may run at once and reads it.
    seen.queue = done;
    auto completion = [](void *context, ZUVPlugInEntry *inst, ZUVJavaScriptValue value, ZUVErr status) {
        auto *s = static_cast<Seen *>(context);
        std::lock_guard lock(s->lock);
        // Once false it stays false, so a single completion on the wrong queue is not hidden by
        // later ones.
        s->onDoneQueue = s->onDoneQueue && ZUVDispatchQueueIsCurrent(s->queue);
        s->instance = inst;
        s->results.emplace_back(JS::Value::fromRawBits(value).toInt32(), status);
        s->changed.notify_all();
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(ZUVJavaScript_executeScriptAsync(instance, script, work, done, completion, &seen),
                  ZUVPLUGIN_NOERR);
    {
        std::unique_lock lock(seen.lock);
        // The predicate covers completions that arrive before the wait begins. The time limit
        // turns a lost completion into a failure instead of a hang.
        ASSERT_TRUE(
            seen.changed.wait_for(lock, std::chrono::seconds(30), [&] { return seen.results.size() == 3; }));
    }
    EXPECT_TRUE(seen.onDoneQueue);
    EXPECT_EQ(seen.instance, instance);
    const std::vector<std::pair<int32_t, ZUVErr>> expected = {{10, 0}, {20, 0}, {30, 0}};
    EXPECT_EQ(seen.results, expected);
    // A missing completion is refused by the call itself, with nothing queued to report it later.
    EXPECT_EQ(ZUVJavaScript_executeScriptAsync(instance, script, work, done, nullptr, nullptr),
              ZUVPLUGIN_PARAM_ERR);
    ZUVDispatchQueueRelease(work);
    ZUVDispatchQueueRelease(done);
}

TEST_F(JavaScriptPlugIn, RunawayRecursionEndsInAScriptError) {
    ZUVJavaScriptValue value = 0;
    // Each call still has to add 1 to the next one's result, so the frames pile up until the
    // engine's stack limit stops them.
    EXPECT_EQ(ZUVJavaScript_evaluateScript2(instance, "function down(n) { return down(n + 1) + 1; } down(0)",
                                            0, "deep.js", 1, &value),
              ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR);
    {
        // The inner scope gives the lock back before the next script runs, whose errors would need
        // it.
        std::lock_guard lock(reportsLock);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].message.find("recursion"), std::string::npos) << reports[0].message;
    }
    // The overflow must leave the instance usable.
    EXPECT_EQ(valueOf(eval("2*2")).toInt32(), 4);
}

// Calls one function from three threads at once and checks that no result reaches the wrong
// caller. The mistakes are counted in an atomic and judged on the test's thread after the joins.
TEST_F(JavaScriptPlugIn, ThreeThreadsEachGetTheirOwnAnswers) {
    eval("function twice(n) { return n * 2; }");
    ZUVJavaScriptValue twice = 0;
    ASSERT_EQ(ZUVJavaScript_functionExists(instance, nullptr, "twice", &twice), ZUVPLUGIN_NOERR);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                // Gives the threads separate ranges: thread 2 at i = 5 sends 200005 and must get
                // 400010, an answer no other thread expects.
                const int n = t * 100000 + i;
                ZUVJavaScriptArgument arg{kZUVJavaScriptArgInt32, 0, uint64_t(uint32_t(n)), {}};
                ZUVJavaScriptValue result = 0;
                if (ZUVJavaScript_executeFunctionDirect(instance, nullptr, twice, 1, &arg, &result) != 0 ||
                    JS::Value::fromRawBits(result).toNumber() != 2.0 * n)
                    ++wrong;
            }
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(JavaScriptPlugIn, TwoInstancesMadeOnOneThreadBothWork) {
    ZUVPlugInEntry *other = ZUVJavaScript_createInstance(&engine.engine);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(ZUVJavaScript_getContext(other), ZUVJavaScript_getContext(instance));
    eval("var who = 'first'");
    ASSERT_EQ(valueOf(ZUVJavaScript_evaluateScript(other, "var who = 'second'; 1", 0, nullptr, 1)).toInt32(),
              1);
    EXPECT_EQ(text(eval("who")), "first");
    // The string belongs to the other instance, so text must convert and free it there too.
    EXPECT_EQ(text(ZUVJavaScript_evaluateScript(other, "who", 0, nullptr, 1), other), "second");
    // TearDown frees the fixture's instance only, so this one has to be freed here.
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, other), ZUVPLUGIN_NOERR);
}

namespace {
// The caller's run loop, which the native below hands work to.
std::shared_ptr<zuv::RunLoop> callerLoop;
// Written on the caller's thread while the native waits, and read after the script has returned.
std::thread::id ranOn;
// Runs on the script thread and blocks it until the caller's loop has done the work. The caller is
// itself waiting for the script, so unless it serves its loop meanwhile, both wait forever.
bool workOnCallerLoop(JSContext *, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    const bool ran = callerLoop->performSync([] { ranOn = std::this_thread::get_id(); });
    args.rval().setBoolean(ran);
    return true;
}
} // namespace

TEST_F(JavaScriptPlugIn, ANativeThatWaitsForWorkOnTheCallersRunLoopCompletes) {
    // Must be taken on the test's thread, because current() gives the loop of the thread that
    // asks.
    callerLoop = zuv::RunLoop::current();
    // Names no thread, so an identifier left from an earlier run cannot satisfy the check.
    ranOn = {};
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, workOnCallerLoop, "onCaller"), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(valueOf(eval("onCaller()")).toBoolean());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    callerLoop.reset();
}

TEST_F(JavaScriptPlugIn, TheInstanceLockKeepsOtherThreadsOutUntilItIsGivenBack) {
    eval("var log = [];");
    // Locked twice, so two unlocks are needed before the other thread may enter.
    ASSERT_EQ(ZUVJavaScript_lock(instance), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_lock(instance), ZUVPLUGIN_NOERR); // recursive
    std::atomic<bool> otherDone{false};
    std::thread other([&] {
        ZUVJavaScript_evaluateScript(instance, "log.push('other')", 0, nullptr, 1);
        otherDone = true;
    });
    // Gives the other thread time to reach the lock. If it is slower than that, the checks still
    // hold and merely prove less.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The holder's own scripts still run while the other thread's is kept waiting.
    eval("log.push('holder')");
    EXPECT_FALSE(otherDone.load());
    ASSERT_EQ(ZUVJavaScript_unlock(instance), ZUVPLUGIN_NOERR);
    // One of the two locks is still held, so the other thread must not have finished yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherDone.load());
    ASSERT_EQ(ZUVJavaScript_unlock(instance), ZUVPLUGIN_NOERR);
    other.join();
    // The order of the entries is the proof: the waiting script ran after the holder's, though it
    // was started first.
    EXPECT_EQ(text(eval("log.join()")), "holder,other");
    // Nothing is held any more, so a surplus unlock is an error rather than a negative count.
    EXPECT_EQ(ZUVJavaScript_unlock(instance), ZUVPLUGIN_PARAM_ERR);
}

TEST_F(JavaScriptPlugIn, AnotherCopyOfTheBundleInTheSameProcessWorksBesideTheFirst) {
    // Declared before the instance made from it, which must be freed while this engine still
    // exists.
    EngineFixture second; // loads the bundle again, from a folder of its own
    ASSERT_EQ(second.loadBuilt({"JavaScriptPlugIn"}), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry *other = ZUVJavaScript_createInstance(&second.engine);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(valueOf(ZUVJavaScript_evaluateScript(other, "6*7", 0, nullptr, 1)).toInt32(), 42);
    EXPECT_EQ(valueOf(eval("6*8")).toInt32(), 48);
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&second.engine, other), ZUVPLUGIN_NOERR);
}

namespace {
// The GL context the caller holds, which the native below draws into.
std::shared_ptr<zuv::GLContext> callerContext;
// Takes the context's lock on the script thread while the caller's thread holds it and waits. This
// completes only if the lock treats the script thread as acting for the caller.
bool clearToGreen(JSContext *, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    zuv::GLContext::Lock lock(*callerContext);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Makes sure the drawing is complete before the caller reads the pixels.
    glFinish();
    args.rval().setBoolean(callerContext->isLockedByCurrentThread());
    return true;
}
} // namespace

TEST_F(JavaScriptPlugIn, ANativeDrawsIntoAGLContextTheCallerHolds) {
    std::string why;
    callerContext = zuv::GLContext::create(&why);
    ASSERT_TRUE(callerContext) << why;
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, clearToGreen, "clearToGreen"), ZUVPLUGIN_NOERR);
    {
        zuv::GLContext::Lock lock(*callerContext);
        // Created under the lock, as it needs a current context, and destroyed before the lock is
        // released, since locals go in reverse order.
        zuv::test::GLTarget target(4, 4);
        // Starts from red, so a first pixel with red 0 and green 255 can only come from the
        // native's clear into this same target.
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(valueOf(eval("clearToGreen()")).toBoolean());
        // The native's lock and unlock must leave the caller's hold intact, because the read below
        // uses the context.
        ASSERT_TRUE(callerContext->isLockedByCurrentThread());
        const std::vector<uint8_t> pixels = target.read();
        EXPECT_EQ(pixels[0], 0);
        EXPECT_EQ(pixels[1], 255);
    }
    callerContext.reset();
}

namespace {
std::string calleeName;
bool whoAmI(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // Takes the address of the first argument rather than vp. In SpiderMonkey's layout the callee
    // lies two values before it.
    const char *name = ZUVJavaScript_getCalleeName(cx, args.array());
    calleeName = name ? name : "<null>";
    args.rval().setUndefined();
    return true;
}
} // namespace

TEST_F(JavaScriptPlugIn, NativesFindTheirNameAndScriptsTheirPlace) {
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, whoAmI, "whoAmI"), ZUVPLUGIN_NOERR);
    eval("whoAmI(1, 2)");
    EXPECT_EQ(calleeName, "whoAmI");
    JSScript *script =
        ZUVJavaScript_compileScript(instance, "var a = 1;\nvar b = 2;\nvar c = 3;", 0, "place.js", 5);
    ASSERT_NE(script, nullptr);
    JSContext *cx = ZUVJavaScript_getContext(instance);
    // on the script thread, as natives use them
    struct Place {
        JSContext *cx;
        JSScript *script;
        uint32_t base = 0, extent = 0;
        std::string file;
    } place{cx, script, 0, 0, {}};
    // A native is a plain function pointer, so the lambda cannot capture. It reaches place through
    // this static, which is valid only while this test runs.
    static Place *current = nullptr;
    current = &place;
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(
                  instance,
                  [](JSContext *c, unsigned argc, JS::Value *vp) {
                      current->base = ZUVJavaScript_getScriptGetBaseLineNumber(c, current->script);
                      current->extent = ZUVJavaScript_getScriptGetLineExtent(c, current->script);
                      current->file = ZUVJavaScript_getScriptFilename(c, current->script);
                      JS::CallArgsFromVp(argc, vp).rval().setUndefined();
                      return true;
                  },
                  "place"),
              ZUVPLUGIN_NOERR);
    eval("place()");
    // The base line is the number given at compile time, 5, not a zero-based one as in the error
    // reports. Three lines of text give the extent 3.
    EXPECT_EQ(place.base, 5u);
    EXPECT_EQ(place.extent, 3u);
    EXPECT_EQ(place.file, "place.js");
}

TEST_F(JavaScriptPlugIn, ARootedValueOutlivesCollections) {
    eval("function tag(o) { return o.tag; }");
    ZUVJavaScriptValue tag = 0;
    ASSERT_EQ(ZUVJavaScript_functionExists(instance, nullptr, "tag", &tag), ZUVPLUGIN_NOERR);
    // On the heap because addRoot takes the address of the value, not its bits. That slot must
    // stay in place until removeRoot.
    auto *kept = new ZUVJavaScriptValue(eval("({tag: 'kept' + 1})"));
    ASSERT_EQ(ZUVJavaScript_addRoot(instance, kept, "test value"), ZUVPLUGIN_NOERR);
    for (int i = 0; i < 3; ++i) {
        // Allocates much garbage before each collection, so an object that was not kept alive
        // would likely be freed and its memory reused.
        eval("var junk = []; for (var i = 0; i < 20000; ++i) junk.push({i: i, s: 'x' + i}); junk = null;");
        ASSERT_EQ(ZUVJavaScript_garbageCollect(instance), ZUVPLUGIN_NOERR);
    }
    ZUVJavaScriptValue result = 0;
    // Reads the value through the rooted slot instead of an earlier copy, as a collection may move
    // the object and update the slot.
    ASSERT_EQ(ZUVJavaScript_executeFunctionDirectWithJSVals(instance, nullptr, tag, 1, kept, &result),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(result), "kept1");
    EXPECT_EQ(ZUVJavaScript_removeRoot(instance, kept), ZUVPLUGIN_NOERR);
    // Only after removeRoot: a collection would otherwise read freed memory.
    delete kept;
    EXPECT_EQ(ZUVJavaScript_addRoot(instance, nullptr, "none"), ZUVPLUGIN_PARAM_ERR);
}

namespace {
ZUVPlugInEntry *lockingInstance = nullptr;
// Locks and evaluates from inside a script. The inner script must run at once on this thread,
// since queueing it behind the running one would wait forever. It gives 21, doubled to 42; a
// failed lock or unlock gives -1.
bool lockAndCall(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // the script thread runs the holder's call, so it counts as the holder
    const bool locked = ZUVJavaScript_lock(lockingInstance) == ZUVPLUGIN_NOERR;
    const ZUVJavaScriptValue inner = ZUVJavaScript_evaluateScript(lockingInstance, "20 + 1", 0, nullptr, 1);
    const bool unlocked = ZUVJavaScript_unlock(lockingInstance) == ZUVPLUGIN_NOERR;
    args.rval().setInt32(locked && unlocked ? JS::Value::fromRawBits(inner).toInt32() * 2 : -1);
    (void)cx;
    return true;
}
} // namespace

TEST_F(JavaScriptPlugIn, ANativeCallingBackRunsAtOnceAndCountsAsTheLockHolder) {
    lockingInstance = instance;
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, lockAndCall, "lockAndCall"), ZUVPLUGIN_NOERR);
    // The test's thread holds the lock here, so the native's lock on the script thread succeeds
    // only as a further lock of the same holder.
    ASSERT_EQ(ZUVJavaScript_lock(instance), ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(eval("lockAndCall()")).toInt32(), 42);
    ASSERT_EQ(ZUVJavaScript_unlock(instance), ZUVPLUGIN_NOERR);
    // and without the lock held before
    EXPECT_EQ(valueOf(eval("lockAndCall()")).toInt32(), 42);
    // another thread gets in once the native's lock is given back
    std::thread other(
        [&] { EXPECT_EQ(valueOf(ZUVJavaScript_evaluateScript(instance, "7", 0, nullptr, 1)).toInt32(), 7); });
    // Would hang if the native had left a lock behind.
    other.join();
    // The instance is freed in TearDown, so the global must not keep its address.
    lockingInstance = nullptr;
}

TEST_F(JavaScriptPlugIn, ASmallCreationSizeIsRaisedToWhatSpiderMonkeyNeeds) {
    // The engine could not run in 1024 bytes. The array of 10000 elements shows that the limit was
    // really raised, not just that creation succeeded.
    ZUVPlugInEntry *small = ZUVJavaScript_createInstanceWithSize(&engine.engine, 1024);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(text(ZUVJavaScript_evaluateScript(small, "Array.from({length: 10000}, (_, i) => i).length", 0,
                                                nullptr, 1),
                   small),
              "10000");
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, small), ZUVPLUGIN_NOERR);
}

TEST_F(JavaScriptPlugIn, WarningsReachTheErrorCallbackAsWarnings) {
    // The body is not valid asm.js, so SpiderMonkey warns and runs it as ordinary script. eval
    // still expects success, which separates a warning from an error.
    eval("function notAsm() { 'use asm'; return 1; } notAsm()");
    std::lock_guard lock(reportsLock);
    // Does not count the reports, since the engine may give more than one warning.
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports[0].flags & kZUVJavaScriptReportWarning) << reports[0].message;
    EXPECT_FALSE(reports[0].flags & kZUVJavaScriptReportException);
    EXPECT_EQ(reports[0].file, "test.js");
}
