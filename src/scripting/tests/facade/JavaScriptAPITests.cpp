// The facade against a stand-in "JavaScript PlugIn" that answers as each test
// scripts it: the blocks it fills, what it makes of the answers, the
// null-instance cases and the creation size.
#include "core/tests/PlugInTestSupport.h"
#include "scripting/tests/objcbridge/ObjectBridgeStandIn.h"
#include "scripting/tests/scripted/ScriptedJavaScriptPlugIn.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

using namespace zuv::test;
using zuv::javascript::slot;

namespace {

constexpr uint32_t kOriginalSize = 777;

class JavaScriptAPI : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(engine.load({"ScriptedJavaScriptPlugIn", "ObjectBridgeStandIn"}, 1), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, ZUVJAVASCRIPT_PLUGIN_NAME, &plugIn),
                  ZUVPLUGIN_NOERR);
        ZUVJavaScriptParams b{};
        // Slot 0 carries the address of the fixture's object, not a copy, so a later answer()
        // takes effect without another call to the plug-in.
        zuv::javascript::setSlot(&b, 0, &script);
        ASSERT_EQ(ZUVPlugInEngine_callPlugInSelector(&engine.engine, plugIn, kScriptedJavaScriptSetScript,
                                                     reinterpret_cast<ZUVPlugInParams *>(&b)),
                  ZUVPLUGIN_NOERR);
        instance = ZUVJavaScript_createInstance(&engine.engine);
        ASSERT_NE(instance, nullptr);
        // Set after the fixture's own instance is made, so each test starts from a known size
        // whatever that creation did with it.
        setCreationSize(kOriginalSize);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an ASSERT in SetUp failed, and then there may be no
        // instance to free.
        if (instance) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, instance), ZUVPLUGIN_NOERR);
        }
        // the stand-in must not keep the script past the test
        ZUVJavaScriptParams b{};
        // The zeroed block has a null in slot 0, which replaces the pointer that SetUp sent.
        ZUVPlugInEngine_callPlugInSelector(&engine.engine, plugIn, kScriptedJavaScriptSetScript,
                                           reinterpret_cast<ZUVPlugInParams *>(&b));
    }
    // The creation size is the first four bytes of the plug-in's globals; memcpy copies them
    // without assuming a type or an alignment for that memory.
    uint32_t creationSize() const {
        uint32_t size = 0;
        std::memcpy(&size, plugIn->m_globals, sizeof size);
        return size;
    }
    void setCreationSize(uint32_t size) { std::memcpy(plugIn->m_globals, &size, sizeof size); }
    static uint32_t madeWithSize(ZUVPlugInEntry *made) {
        uint32_t size = 0;
        std::memcpy(&size, made->m_locals, sizeof size);
        return size;
    }
    void answer(ZUVErr status, std::initializer_list<std::pair<unsigned, uint64_t>> slots = {}) {
        script.status = status;
        script.writeSlots = 0;
        for (auto [index, value] : slots) {
            script.writeSlots |= 1u << index;
            script.slots[index] = value;
        }
    }
    template <typename T> T sent(unsigned index) const { return slot<T>(&script.lastBlock, index); }
    // Reads all eight bytes of a slot, so that stray bits above a 32-bit or one-byte field show up
    // in a comparison.
    uint64_t sentBits(unsigned index) const { return slot<uint64_t>(&script.lastBlock, index); }

    // Members are destroyed in reverse order, so the script goes before the engine that holds the
    // plug-in; this is why TearDown takes the pointer back first.
    EngineFixture engine;
    ScriptedJavaScript script;
    ZUVPlugInEntry *plugIn = nullptr;
    ZUVPlugInEntry *instance = nullptr;
};

} // namespace

TEST_F(JavaScriptAPI, ANullInstanceIsRefusedWithoutACall) {
    ZUVJavaScriptValue value = 0;
    EXPECT_EQ(ZUVJavaScript_evaluateScript2(nullptr, "1", 0, nullptr, 1, &value),
              ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    EXPECT_EQ(value, kZUVJavaScriptValueFalse);
    EXPECT_EQ(ZUVJavaScript_evaluateScript(nullptr, "1", 0, nullptr, 1), kZUVJavaScriptValueFalse);
    // Reset before the next call, so that the result of the call before cannot pass for a fresh
    // one.
    value = 0;
    EXPECT_EQ(ZUVJavaScript_executeScript2(nullptr, nullptr, &value), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    EXPECT_EQ(value, kZUVJavaScriptValueFalse);
    value = 0;
    EXPECT_EQ(ZUVJavaScript_executeFunction2(nullptr, nullptr, "f", nullptr, &value),
              ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    EXPECT_EQ(value, kZUVJavaScriptValueFalse);
    // A made-up non-null pointer that is never followed; it shows that the refusal itself writes
    // null to the out argument.
    JSScript *compiled = reinterpret_cast<JSScript *>(8);
    EXPECT_EQ(ZUVJavaScript_compileScript2(nullptr, "1", 0, nullptr, 1, &compiled),
              ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    EXPECT_EQ(compiled, nullptr);
    EXPECT_EQ(ZUVJavaScript_compileScript(nullptr, "1", 0, nullptr, 1), nullptr);
    value = 5;
    EXPECT_EQ(ZUVJavaScript_functionExists(nullptr, nullptr, "f", &value), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(ZUVJavaScript_getContext(nullptr), nullptr);
    EXPECT_EQ(ZUVJavaScript_valueToString(nullptr, 0), nullptr);
    // Unlike the other calls with a status here, collecting garbage on no instance counts as
    // success.
    EXPECT_EQ(ZUVJavaScript_garbageCollect(nullptr), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVJavaScript_lock(nullptr), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    EXPECT_EQ(ZUVJavaScript_createInstance(nullptr), nullptr);
    // SetUp has already handed over the script and made an instance, so this also relies on
    // neither of them being recorded as a selector.
    EXPECT_EQ(script.lastSelector.load(), 0u) << "nothing reached the plug-in";
}

TEST_F(JavaScriptAPI, FillsTheSlotsOfEvaluateAndReadsTheResult) {
    // Slot 4 is where evaluate's result comes back; the value is returned bit for bit.
    answer(ZUVPLUGIN_NOERR, {{4, 0xFFF8800000000003ull}});
    const char *text = "1+2";
    ZUVJavaScriptValue value = 0;
    ASSERT_EQ(ZUVJavaScript_evaluateScript2(instance, text, 3, "f.js", -4, &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(value, 0xFFF8800000000003ull);
    EXPECT_EQ(script.lastSelector.load(), kZUVJavaScriptEvaluate);
    EXPECT_EQ(sent<const char *>(0), text);
    EXPECT_EQ(sentBits(1), 3u) << "a 32-bit input fills its slot's first four bytes; the rest stays zero";
    EXPECT_STREQ(sent<const char *>(2), "f.js");
    // Line -4 is 0xFFFFFFFC in 32 bits. The upper half of the slot stays zero, so the number is
    // not sign-extended to 64 bits.
    EXPECT_EQ(sentBits(3), 0xFFFFFFFCu);
    // The inputs end at slot 3 and slot 4 is for the result, so the slots after that have to go
    // out as zero.
    for (unsigned i = 5; i < 9; ++i)
        EXPECT_EQ(sentBits(i), 0u) << i;
}

TEST_F(JavaScriptAPI, AFailedSelectorGivesItsStatusAndUndefined) {
    // The failing reply still fills slots 4 and 1, so a wrapper that read its result in spite of
    // the status would return 0x1234 instead of undefined or null.
    answer(ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR, {{4, 0x1234}, {1, 0x1234}});
    ZUVJavaScriptValue value = 0;
    EXPECT_EQ(ZUVJavaScript_evaluateScript2(instance, "x", 0, nullptr, 1, &value),
              ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR);
    EXPECT_EQ(value, kZUVJavaScriptValueUndefined);
    EXPECT_EQ(ZUVJavaScript_executeScript(instance, reinterpret_cast<JSScript *>(16)),
              kZUVJavaScriptValueUndefined);
    EXPECT_EQ(ZUVJavaScript_executeFunction(instance, nullptr, "f", "a"), kZUVJavaScriptValueUndefined);
    EXPECT_EQ(ZUVJavaScript_valueToString(instance, 0), nullptr);
    // the direct calls hand out the result slot whatever the status
    ZUVJavaScriptValue direct = 0;
    // A different value and status from the ones above, so that the result seen here can only come
    // from this reply.
    answer(ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR, {{4, 0x4321}});
    EXPECT_EQ(ZUVJavaScript_executeFunctionDirect(instance, nullptr, 7, 0, nullptr, &direct),
              ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR);
    EXPECT_EQ(direct, 0x4321u);
}

TEST_F(JavaScriptAPI, ExecuteFunctionSendsTheArgumentTextAndItsLength) {
    answer(ZUVPLUGIN_NOERR);
    // Without an argument text both the pointer and the length are zero; with "abc" below the
    // length is 3, so the terminating null is not counted.
    ZUVJavaScript_executeFunction(instance, reinterpret_cast<JSObject *>(64), "f", nullptr);
    EXPECT_STREQ(sent<const char *>(0), "f");
    EXPECT_EQ(sentBits(1), 0u) << "the object is not passed on";
    EXPECT_EQ(sentBits(2), 0u);
    EXPECT_EQ(sentBits(3), 0u);
    ZUVJavaScript_executeFunction(instance, nullptr, "f", "abc");
    EXPECT_STREQ(sent<const char *>(2), "abc");
    EXPECT_EQ(sentBits(3), 3u);
}

TEST_F(JavaScriptAPI, FunctionExistsReadsTheFoundByte) {
    // One reply of the plug-in, as its status and found slot, and what the facade has to make of
    // it.
    struct Case {
        ZUVErr status;
        uint64_t found;
        ZUVErr expected;
        ZUVJavaScriptValue value;
    };
    // Only a first byte of exactly 1 means found: 2 is not zero and still gives not found, while
    // 0x0101 is stored as the bytes 1, 1 on a little-endian machine and counts. The value is
    // handed out even when the function is not found, but becomes 0 when the selector fails.
    const Case cases[] = {
        {ZUVPLUGIN_NOERR, 1, ZUVPLUGIN_NOERR, 0xABC},
        {ZUVPLUGIN_NOERR, 0, ZUVPLUGIN_NOT_FOUND_ERR, 0xABC},
        {ZUVPLUGIN_NOERR, 2, ZUVPLUGIN_NOT_FOUND_ERR, 0xABC},
        {ZUVPLUGIN_NOERR, 0x0101, ZUVPLUGIN_NOERR, 0xABC}, // only the first byte counts
        {ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR, 1, ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR, 0},
    };
    for (const Case &c : cases) {
        answer(c.status, {{2, c.found}, {3, 0xABC}});
        // 99 is none of the expected values, so a call that left the out argument alone would be
        // noticed.
        ZUVJavaScriptValue value = 99;
        EXPECT_EQ(ZUVJavaScript_functionExists(instance, reinterpret_cast<JSObject *>(32), "f", &value),
                  c.expected)
            << c.found;
        EXPECT_EQ(value, c.value) << c.found;
        // Here the object does go to the plug-in, in slot 1, unlike with executeFunction.
        EXPECT_EQ(sentBits(1), 32u);
    }
}

TEST_F(JavaScriptAPI, TheCreationSizeIsAsFoundAfterwards) {
    ZUVPlugInEntry *made = ZUVJavaScript_createInstanceWithSize(&engine.engine, 8388608);
    ASSERT_NE(made, nullptr);
    // The new instance saw the requested size, while the globals already hold the old one again.
    EXPECT_EQ(madeWithSize(made), 8388608u);
    EXPECT_EQ(creationSize(), kOriginalSize);
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, made), ZUVPLUGIN_NOERR);

    // The instance's init now fails, so creation returns null; the size has to be put back on this
    // path too.
    script.initInstanceStatus = ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR;
    EXPECT_EQ(ZUVJavaScript_createInstanceWithSize(&engine.engine, 1234), nullptr);
    EXPECT_EQ(creationSize(), kOriginalSize);
    script.initInstanceStatus = ZUVPLUGIN_NOERR;

    // This engine is initialised without loading anything, so the lookup by name finds no plug-in.
    // The size checked afterwards is still the one in the fixture's plug-in, which must not have
    // been touched.
    EngineFixture empty; // no script plug-in at all
    ASSERT_EQ(empty.init(), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVJavaScript_createInstanceWithSize(&empty.engine, 1234), nullptr);
    EXPECT_EQ(creationSize(), kOriginalSize);
}

TEST_F(JavaScriptAPI, TwoThreadsCreatingWithSizesEachGetTheirOwnAndTheSizeComesBack) {
    // Both threads may count an error, so the counter is atomic; the instances go into one vector
    // per thread and need no lock.
    std::atomic<int> wrong{0};
    std::vector<ZUVPlugInEntry *> made[2];
    auto make = [&](uint32_t size, std::vector<ZUVPlugInEntry *> *out) {
        // The size passes through globals that both threads share. If setting it, creating and
        // restoring it could interleave, one thread's instance would get the other's size, or 1000
        // or 2000 would be left behind at the end; 200 rounds on each side give that many chances
        // to happen.
        for (int i = 0; i < 200; ++i) {
            ZUVPlugInEntry *one = ZUVJavaScript_createInstanceWithSize(&engine.engine, size);
            if (!one || madeWithSize(one) != size) ++wrong;
            if (one) out->push_back(one);
        }
    };
    std::thread a(make, 1000u, &made[0]), b(make, 2000u, &made[1]);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    // Freed after both joins, when no thread adds to the lists any more.
    for (auto &list : made)
        for (ZUVPlugInEntry *one : list)
            ZUVPlugInEngine_freePlugInInstance(&engine.engine, one);
    EXPECT_EQ(creationSize(), kOriginalSize);
}

TEST_F(JavaScriptAPI, CodeCallsCheckTheirArgumentsAndHandOutOnlyOnSuccess) {
    // Both out arguments start non-zero, so the checks show that a refused call clears them and
    // does not just leave them alone.
    uint8_t *bytes = reinterpret_cast<uint8_t *>(8);
    uint32_t length = 9;
    EXPECT_EQ(ZUVJavaScript_scriptToBytecode(instance, nullptr, &bytes, &length), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(script.lastSelector.load(), 0u);
    // The reply carries a pointer and a length along with an error; neither may reach the caller.
    // The same slots with a success status are handed out further down.
    answer(ZUVPLUGIN_MEMALLOC_ERR, {{1, 0x55}, {2, 7}});
    bytes = reinterpret_cast<uint8_t *>(8);
    EXPECT_EQ(ZUVJavaScript_scriptToBytecode(instance, reinterpret_cast<JSScript *>(16), &bytes, &length),
              ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(length, 0u);
    answer(ZUVPLUGIN_NOERR, {{1, 0x55}, {2, 7}});
    EXPECT_EQ(ZUVJavaScript_scriptToBytecode(instance, reinterpret_cast<JSScript *>(16), &bytes, &length),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(bytes, reinterpret_cast<uint8_t *>(0x55));
    EXPECT_EQ(length, 7u);

    // The magic word is the accepted one and just the second word differs, so this pair is refused
    // for its release alone. The check needs no instance: null is passed both times.
    const uint32_t rls1[2] = {kZUVJavaScriptCodeMagic, ZUV_FOURCC('r', 'l', 's', '1')};
    EXPECT_EQ(ZUVJavaScript_checkCompiledCodeHeader(nullptr, rls1), ZUVPLUGIN_INVALID_HEADER_ERR);
    const uint32_t rls0[2] = {kZUVJavaScriptCodeMagic, kZUVJavaScriptCodeRelease};
    EXPECT_EQ(ZUVJavaScript_checkCompiledCodeHeader(nullptr, rls0), ZUVPLUGIN_NOERR);
    JSScript *out = reinterpret_cast<JSScript *>(8);
    EXPECT_EQ(ZUVJavaScript_compiledCodeToScript(instance, nullptr, &out), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(out, nullptr);
}

TEST_F(JavaScriptAPI, LockSendsItsFlag) {
    answer(ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_lock(instance), ZUVPLUGIN_NOERR);
    EXPECT_EQ(script.lastSelector.load(), kZUVJavaScriptLock);
    // Locking and unlocking differ in slot 0, which is 1 for lock and 0 for unlock.
    EXPECT_EQ(sentBits(0), 1u);
    ASSERT_EQ(ZUVJavaScript_unlock(instance), ZUVPLUGIN_NOERR);
    EXPECT_EQ(sentBits(0), 0u);
    EXPECT_EQ(ZUVJavaScript_isInstance(instance), 1);
    EXPECT_EQ(ZUVJavaScript_isInstance(nullptr), 0);
}

TEST_F(JavaScriptAPI, SetTimeLimitSendsItsMilliseconds) {
    answer(ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(instance, 400), ZUVPLUGIN_NOERR);
    EXPECT_EQ(script.lastSelector.load(), kZUVJavaScriptTimeLimit);
    // The limit travels in milliseconds, unconverted, in slot 0.
    EXPECT_EQ(sentBits(0), 400u);
    EXPECT_EQ(ZUVJavaScript_setTimeLimit(nullptr, 400), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
}

// Needs no engine or plug-in, hence no fixture: the setting is read from the user defaults alone.
TEST(JavaScriptTimeLimitSetting, APositiveSettingWinsAndAnythingElseGivesTheDefault) {
    const struct {
        std::vector<std::string> arguments;
        const char *key;
        // Zero and negative settings fall back to the default instead of switching the limit off.
        // 99999999999 is more than a uint32_t holds (4294967295) and is capped there, not wrapped.
        // With a null key the default is used although an argument is set.
        uint32_t expected;
    } cases[] = {
        {{}, ZUVJAVASCRIPT_EVENT_TIME_LIMIT_KEY, kZUVJavaScriptEventTimeLimit},
        {{"-eventScriptTimeLimit", "250"}, ZUVJAVASCRIPT_EVENT_TIME_LIMIT_KEY, 250},
        {{"-eventScriptTimeLimit", "0"}, ZUVJAVASCRIPT_EVENT_TIME_LIMIT_KEY, kZUVJavaScriptEventTimeLimit},
        {{"-eventScriptTimeLimit", "-5"}, ZUVJAVASCRIPT_EVENT_TIME_LIMIT_KEY, kZUVJavaScriptEventTimeLimit},
        {{"-eventScriptTimeLimit", "99999999999"}, ZUVJAVASCRIPT_EVENT_TIME_LIMIT_KEY, UINT32_MAX},
        {{"-eventScriptTimeLimit", "250"}, nullptr, kZUVJavaScriptEventTimeLimit},
    };
    for (const auto &c : cases) {
        zuv::UserDefaults::standard().setArguments(c.arguments);
        EXPECT_EQ(ZUVJavaScript_timeLimitSetting(c.key, kZUVJavaScriptEventTimeLimit), c.expected)
            << (c.arguments.empty() ? "no setting" : c.arguments[1]);
    }
    // The standard defaults are shared by the whole process, so the arguments are cleared for the
    // tests that run later. The loop uses EXPECT, which does not return on a failure, so this line
    // is still reached.
    zuv::UserDefaults::standard().setArguments({});
}

TEST_F(JavaScriptAPI, PropertyListConversionsSendTheirSourceAndOptionWords) {
    // The five conversions share one selector and differ in the words they send: the source in
    // slot 0, the value in slot 1, the options in slot 2 and the depth in slot 3. Just the first
    // passes a value, and the local scope goes 5 levels deep where the others go 20.
    struct Case {
        const char *name;
        std::function<ZUVErr(ZUVValueRef *)> call;
        uint32_t source, options, depth;
        uint64_t value;
    } cases[] = {
        {"value", [&](ZUVValueRef *out) { return ZUVJavaScript_createPlistFromJSValue(instance, 0x1234, out); }, 0, 0,
         20, 0x1234},
        {"this", [&](ZUVValueRef *out) { return ZUVJavaScript_createPlistFromThis(instance, out); }, 1, 5, 20, 0},
        {"global", [&](ZUVValueRef *out) { return ZUVJavaScript_createPlistFromGlobal(instance, out); }, 2, 5, 20, 0},
        {"scope", [&](ZUVValueRef *out) { return ZUVJavaScript_createPlistFromLocalScope(instance, out); }, 3, 29, 5,
         0},
        {"exception", [&](ZUVValueRef *out) { return ZUVJavaScript_createPlistFromPendingException(instance, out); },
         4, 9, 20, 0},
    };
    for (const Case &c : cases) {
        // The case before left its selector here; without the reset the check for no call would
        // fail from the second case on.
        script.lastSelector = 0;
        EXPECT_EQ(c.call(nullptr), ZUVPLUGIN_PARAM_ERR) << c.name;
        EXPECT_EQ(script.lastSelector.load(), 0u) << c.name << ": a null out pointer calls nothing";
        answer(ZUVPLUGIN_NOERR, {{4, 0x5678}});
        ZUVValueRef plist = nullptr;
        ASSERT_EQ(c.call(&plist), ZUVPLUGIN_NOERR) << c.name;
        EXPECT_EQ(plist, reinterpret_cast<ZUVValueRef>(0x5678)) << c.name;
        EXPECT_EQ(script.lastSelector.load(), kZUVJavaScriptValueToPlist);
        EXPECT_EQ(sentBits(0), c.source) << c.name;
        EXPECT_EQ(sentBits(1), c.value) << c.name;
        EXPECT_EQ(sentBits(2), c.options) << c.name;
        EXPECT_EQ(sentBits(3), c.depth) << c.name;
        // Slot 4 is filled again, so a wrapper that copied it despite the error would give 0x9
        // instead of leaving the null.
        answer(ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR, {{4, 0x9}});
        plist = nullptr;
        EXPECT_EQ(c.call(&plist), ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR) << c.name;
        EXPECT_EQ(plist, nullptr) << c.name << ": a failure leaves the out argument alone";
    }
}

TEST_F(JavaScriptAPI, EnableDebuggingWantsBothOutPointersAndSendsNothingWithout) {
    uint64_t first = 7;
    // One missing pointer is enough for a refusal, even though the other is valid.
    EXPECT_EQ(ZUVJavaScriptDebug_enableDebugging(instance, &first, nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(script.lastSelector.load(), 0u);
    // The two numbers come back in slots 2 and 3, in the order of the out arguments.
    answer(ZUVPLUGIN_NOERR, {{2, 11}, {3, 12}});
    uint64_t second = 0;
    ASSERT_EQ(ZUVJavaScriptDebug_enableDebugging(instance, &first, &second), ZUVPLUGIN_NOERR);
    EXPECT_EQ(script.lastSelector.load(), kZUVJavaScriptDebugEnable);
    EXPECT_EQ(sentBits(0), 1u);
    EXPECT_EQ(sentBits(1), 1u);
    EXPECT_EQ(first, 11u);
    EXPECT_EQ(second, 12u);
    // Disabling sends zero in both words that enabling sent as 1.
    ASSERT_EQ(ZUVJavaScriptDebug_disableDebugging(instance), ZUVPLUGIN_NOERR);
    EXPECT_EQ(sentBits(0), 0u);
    EXPECT_EQ(sentBits(1), 0u);
}

TEST_F(JavaScriptAPI, ABreakpointAtALineReportsTheCounterItSetNotTheResultSlot) {
    // Every selector answers 40 in slot 3 (the converted counter) and 99 in slot 5 ('dsbp''s word).
    answer(ZUVPLUGIN_NOERR, {{3, 40}, {5, 99}});
    auto debugScript = reinterpret_cast<ZUVJavaScriptDebugScript>(0x30);
    int closure = 0;
    auto handler = [](ZUVPlugInEntry *, const ZUVJavaScriptDebugStop *, void *) -> uint32_t { return 0; };
    uint32_t pc = 0;
    ASSERT_EQ(ZUVJavaScriptDebug_setBreakpointAtLine(instance, debugScript, 12, handler, &closure, &pc),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(pc, 40u);
    EXPECT_EQ(script.lastSelector.load(), kZUVJavaScriptDebugBreakpoint);
    EXPECT_EQ(sentBits(0), 1u);
    EXPECT_EQ(sent<ZUVJavaScriptDebugScript>(1), debugScript) << "the debug script, not its interpreter script";
    EXPECT_EQ(sentBits(2), 40u);
    EXPECT_EQ(sent<void *>(4), &closure);
    ASSERT_EQ(ZUVJavaScriptDebug_clearBreakpointAtLine(instance, debugScript, 12), ZUVPLUGIN_NOERR);
    EXPECT_EQ(sentBits(0), 0u);
    EXPECT_EQ(sentBits(2), 40u);
    // Zero although the scripted reply puts 40 into slot 3, so the recorded block is the one that
    // was sent, before the reply is written into it.
    EXPECT_EQ(sentBits(3), 0u);
    // Now the conversion fails, and its status is returned without a second request.
    answer(ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(ZUVJavaScriptDebug_setBreakpointAtLine(instance, debugScript, 12, handler, &closure, &pc),
              ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(script.lastSelector.load(), kZUVJavaScriptDebugConvert) << "no breakpoint without a counter";
}

TEST_F(JavaScriptAPI, AClearedHookSendsAnAllZeroBlockToItsSetSelector) {
    using Set = ZUVErr (*)(ZUVPlugInEntry *, ZUVJavaScriptDebugHook, void *);
    using Clear = ZUVErr (*)(ZUVPlugInEntry *);
    const struct {
        Set set;
        Clear clear;
        uint32_t selector;
    } hooks[] = {
        {ZUVJavaScriptDebug_setInterruptHook, ZUVJavaScriptDebug_clearInterruptHook, kZUVJavaScriptDebugInterruptHook},
        {ZUVJavaScriptDebug_setDebuggerKeywordHook, ZUVJavaScriptDebug_clearDebuggerKeywordHook,
         kZUVJavaScriptDebugKeywordHook},
        {ZUVJavaScriptDebug_setThrowHook, ZUVJavaScriptDebug_clearThrowHook, kZUVJavaScriptDebugThrowHook},
        {ZUVJavaScriptDebug_setFunctionHook, ZUVJavaScriptDebug_clearFunctionHook, kZUVJavaScriptDebugFunctionHook},
        {ZUVJavaScriptDebug_setTopLevelHook, ZUVJavaScriptDebug_clearTopLevelHook, kZUVJavaScriptDebugTopLevelHook},
    };
    auto hook = [](ZUVPlugInEntry *, const ZUVJavaScriptDebugStop *, void *) -> uint32_t { return 0; };
    int closure = 0;
    for (const auto &h : hooks) {
        // The round before ended with an error status, so the reply is set to success again.
        answer(ZUVPLUGIN_NOERR);
        ASSERT_EQ(h.set(instance, hook, &closure), ZUVPLUGIN_NOERR);
        EXPECT_EQ(script.lastSelector.load(), h.selector);
        EXPECT_EQ(sent<void *>(1), &closure);
        // Clearing goes through the same selector as setting; only the zeroed block tells the two
        // apart. The set call before it sent a closure, so those zeros are not left over from an
        // unused slot.
        ASSERT_EQ(h.clear(instance), ZUVPLUGIN_NOERR);
        EXPECT_EQ(script.lastSelector.load(), h.selector);
        for (unsigned i = 0; i < 9; ++i)
            EXPECT_EQ(sentBits(i), 0u) << i;
        answer(ZUVErr(5)); // a positive status is no failure
        // The facade turns the positive status 5 into plain success and does not pass the number
        // on.
        EXPECT_EQ(h.set(instance, hook, &closure), ZUVPLUGIN_NOERR);
        answer(ZUVPLUGIN_PARAM_ERR);
        EXPECT_EQ(h.clear(instance), ZUVPLUGIN_PARAM_ERR);
    }
}

TEST_F(JavaScriptAPI, TheObjectBridgeIsMadeForTheInstanceAndFreedWhenItsInitFails) {
    ObjectBridgeStandIn bridgeState;
    ZUVPlugInEntry *bridgePlugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, ZUVJAVASCRIPT_OBJC_BRIDGE_NAME, &bridgePlugIn),
              ZUVPLUGIN_NOERR);
    ZUVJavaScriptParams b{};
    zuv::javascript::setSlot(&b, 0, &bridgeState);
    ASSERT_EQ(ZUVPlugInEngine_callPlugInSelector(&engine.engine, bridgePlugIn, kObjectBridgeStandInSetState,
                                                 reinterpret_cast<ZUVPlugInParams *>(&b)),
              ZUVPLUGIN_NOERR);

    ZUVPlugInEntry *bridge = ZUVJavaScriptObjC_createInstanceWithJSPii(instance);
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridgeState.liveInstances, 1);
    // (the blocks are packed: their fields are copied before they are compared)
    ZUVPlugInEntry *const scriptInstance = bridgeState.lastInit.m_jsPii;
    const uint32_t verbose = bridgeState.lastInit.m_verbose;
    EXPECT_EQ(scriptInstance, instance);
    EXPECT_EQ(verbose, 0u);
    // Only the address of this int matters: it stands for the Objective-C object and has to arrive
    // unchanged.
    int objcObject = 0;
    bridgeState.answer = reinterpret_cast<JSObject *>(0x4440);
    JSObject *jsObject = nullptr;
    // The 1 asks for an object to be created if there is none yet, and is checked below as
    // m_createIfNecessary.
    ASSERT_EQ(ZUVJavaScriptObjC_getJSObjectForObjCObject(bridge, 1, &objcObject, &jsObject), ZUVPLUGIN_NOERR);
    EXPECT_EQ(jsObject, reinterpret_cast<JSObject *>(0x4440));
    const uint8_t create = bridgeState.lastObject.m_createIfNecessary;
    void *const sentObject = bridgeState.lastObject.m_objcObject;
    EXPECT_EQ(create, 1);
    EXPECT_EQ(sentObject, &objcObject);
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, bridge), ZUVPLUGIN_NOERR);
    // Back at zero before the failing case, so the same count afterwards proves that the refused
    // bridge was released.
    EXPECT_EQ(bridgeState.liveInstances, 0);

    bridgeState.initStatus = ZUVPLUGIN_PARAM_ERR;
    EXPECT_EQ(ZUVJavaScriptObjC_createInstanceWithJSPii(instance), nullptr);
    EXPECT_EQ(bridgeState.liveInstances, 0) << "a bridge that refuses init is freed at once";
    EXPECT_EQ(ZUVJavaScriptObjC_createInstanceWithJSPii(nullptr), nullptr);

    // The state is a local of this test, so the plug-in's pointer to it is replaced by null before
    // it goes out of scope.
    zuv::javascript::setSlot(&b, 0, static_cast<void *>(nullptr));
    ZUVPlugInEngine_callPlugInSelector(&engine.engine, bridgePlugIn, kObjectBridgeStandInSetState,
                                       reinterpret_cast<ZUVPlugInParams *>(&b));
}
