// The script plug-in's debugger on real scripts: breakpoints by line,
// evaluation and the call stack while stopped, and the execution hooks.
#include "scripting/tests/plugin/JavaScriptPlugInFixture.h"

#include <js/CallArgs.h>

#include <map>
#include <string>
#include <vector>

namespace {

const char *const kProgram = "function outer(x) {\n"   // 1
                             "  var local = x * 2;\n"  // 2
                             "  return inner(local) + local;\n" // 3
                             "}\n"                     // 4
                             "function inner(y) {\n"   // 5
                             "  var z = y + 1;\n"      // 6
                             "  return z;\n"           // 7
                             "}\n"                     // 8
                             "outer(5);\n";            // 9

struct Stopped {
    uint32_t pc = 0, line = 0, hits = 0;
    uint64_t word = 0;
    std::string local, function;
    std::vector<std::string> frames;
};

uint32_t atBreakpoint(ZUVPlugInEntry *instance, const ZUVJavaScriptDebugStop *stop, void *closure) {
    auto *seen = static_cast<Stopped *>(closure);
    ++seen->hits;
    seen->pc = stop->m_pc;
    seen->line = stop->m_line;
    seen->word = stop->m_breakpoint;
    ZUVJavaScriptValue value = 0;
    if (ZUVJavaScriptDebug_executeWhileDebugging(instance, "local", &value) == ZUVPLUGIN_NOERR) {
        char *text = nullptr;
        if (ZUVJavaScript_JSValueToString(instance, value, &text) == ZUVPLUGIN_NOERR) {
            seen->local = text;
            ZUVPlugInEngine_memFree(instance, text);
        }
    }
    JSFunction *function = nullptr;
    if (ZUVJavaScriptDebug_getJSFunction(instance, stop->m_script, &function) == ZUVPLUGIN_NOERR)
        if (const char *name = ZUVJavaScript_getFunctionName(ZUVJavaScript_getContext(instance), function))
            seen->function = name;
    char **names = nullptr;
    uint32_t count = 0;
    if (ZUVJavaScriptDebug_copyCallStackNames(instance, &names, &count) == ZUVPLUGIN_NOERR) {
        for (uint32_t i = 0; i < count; ++i)
            seen->frames.push_back(names[i]);
        ZUVPlugInEngine_memFree(instance, names);
    }
    return kZUVJavaScriptDebugContinue;
}

// Entries and returns by name ("" an anonymous function), and the order of the events.
struct Calls {
    std::map<std::string, std::pair<int, int>> counts;
};
uint32_t onCall(ZUVPlugInEntry *, const ZUVJavaScriptDebugStop *stop, void *closure) {
    auto *calls = static_cast<Calls *>(closure);
    auto &count = calls->counts[stop->m_functionName ? stop->m_functionName : "<top>"];
    (stop->m_entering ? count.first : count.second)++;
    return kZUVJavaScriptDebugContinue;
}

bool hostNative(JSContext *, unsigned argc, JS::Value *vp) {
    JS::CallArgsFromVp(argc, vp).rval().setInt32(3);
    return true;
}

uint32_t throwAtKeyword(ZUVPlugInEntry *instance, const ZUVJavaScriptDebugStop *stop, void *closure) {
    *static_cast<uint32_t *>(closure) = stop->m_line;
    ZUVJavaScriptDebug_throwWhileDebugging(instance, "stopped here");
    return kZUVJavaScriptDebugContinue;
}

class JavaScriptDebugger : public JavaScriptPlugIn {
  protected:
    void SetUp() override {
        JavaScriptPlugIn::SetUp();
        uint64_t context = 0, fresh = 0;
        ASSERT_EQ(ZUVJavaScriptDebug_enableDebugging(instance, &context, &fresh), ZUVPLUGIN_NOERR);
        EXPECT_EQ(fresh, 1u);
        EXPECT_EQ(reinterpret_cast<void *>(context), ZUVJavaScriptDebug_getDebugContext(instance));
    }
    // The debug script (of those listed) that has code at the line itself.
    ZUVJavaScriptDebugScript scriptWithLine(uint32_t line) {
        ZUVJavaScriptDebugScript *list = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(ZUVJavaScriptDebug_copyScriptList(instance, &list, &count), ZUVPLUGIN_NOERR);
        ZUVJavaScriptDebugScript found = nullptr;
        for (uint32_t i = 0; i < count && !found; ++i) {
            uint32_t pc = 0, back = 0;
            if (ZUVJavaScriptDebug_lineNumberToPC(instance, list[i], line, &pc) == ZUVPLUGIN_NOERR &&
                ZUVJavaScriptDebug_PCToLineNumber(instance, list[i], pc, &back) == ZUVPLUGIN_NOERR && back == line)
                found = list[i];
        }
        if (list) ZUVPlugInEngine_memFree(instance, list);
        return found;
    }
};

} // namespace

TEST_F(JavaScriptDebugger, ABreakpointAtALineStopsThereWithItsCounterLocalsAndFrames) {
    JSScript *script = ZUVJavaScript_compileScript(instance, kProgram, 0, "program.js", 1);
    ASSERT_NE(script, nullptr);
    ZUVJavaScriptDebugScript top = ZUVJavaScriptDebug_getDebugScript(instance, script);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(ZUVJavaScriptDebug_getJSScript(instance, top), script);
    ZUVJavaScriptDebugScript outer = scriptWithLine(3);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(ZUVJavaScriptDebug_getJSScript(instance, outer), nullptr) << "a function's script is no top level";

    Stopped seen;
    uint32_t pc = UINT32_MAX;
    ASSERT_EQ(ZUVJavaScriptDebug_setBreakpointAtLine(instance, outer, 3, atBreakpoint, &seen, &pc), ZUVPLUGIN_NOERR);
    ZUVJavaScriptValue result = 0;
    ASSERT_EQ(ZUVJavaScript_executeScript2(instance, script, &result), ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(result).toInt32(), 21) << "the script ran on after the stop";
    EXPECT_EQ(seen.hits, 1u);
    EXPECT_EQ(seen.line, 3u);
    EXPECT_EQ(seen.pc, pc) << "the stop reports the counter the breakpoint was set at";
    EXPECT_NE(seen.word, 0u);
    EXPECT_EQ(seen.local, "10");
    EXPECT_EQ(seen.function, "outer") << "the function of the stopped script";
    EXPECT_EQ(seen.frames, (std::vector<std::string>{"outer", "(global)"}));

    // The top-level script has no code at line 3: its breakpoint line is the next with code.
    uint32_t breakpointLine = 0, breakpointPC = 0;
    ASSERT_EQ(ZUVJavaScriptDebug_lineNumberToBreakpointLineNumber(instance, top, 2, &breakpointLine, &breakpointPC),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(breakpointLine, 9u);

    // Cleared, the breakpoint stops nothing.
    ASSERT_EQ(ZUVJavaScriptDebug_clearBreakpointAtLine(instance, outer, 3), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_executeScript2(instance, script, &result), ZUVPLUGIN_NOERR);
    EXPECT_EQ(seen.hits, 1u);
    ASSERT_EQ(ZUVJavaScriptDebug_setBreakpointAtLine(instance, outer, 3, atBreakpoint, &seen, nullptr),
              ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScriptDebug_clearAllExecutionHooksForScript(instance, outer), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_executeScript2(instance, script, &result), ZUVPLUGIN_NOERR);
    EXPECT_EQ(seen.hits, 1u);
}

TEST_F(JavaScriptDebugger, TheFunctionHookSeesNamedAnonymousAndHostFunctionsOncePerCall) {
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, hostNative, "hostNative"), ZUVPLUGIN_NOERR);
    Calls calls;
    ASSERT_EQ(ZUVJavaScriptDebug_setFunctionHook(instance, onCall, &calls), ZUVPLUGIN_NOERR);
    ZUVJavaScriptValue value = 0;
    ASSERT_EQ(ZUVJavaScript_evaluateScript2(instance,
                                            "function named() { return 1; }\n"
                                            "var anonymous = [function () { return 2; }][0];\n"
                                            "named() + anonymous() + hostNative();",
                                            0, "calls.js", 1, &value),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(value).toInt32(), 6);
    using Count = std::pair<int, int>;
    EXPECT_EQ(calls.counts, (std::map<std::string, Count>{{"named", {1, 1}}, {"", {1, 1}}, {"hostNative", {1, 1}}}));
    ASSERT_EQ(ZUVJavaScriptDebug_clearFunctionHook(instance), ZUVPLUGIN_NOERR);
    eval("named(); hostNative();");
    EXPECT_EQ(calls.counts["named"], Count(1, 1)) << "a cleared hook is not called";

    // The top-level hook: entered and left once per script.
    Calls top;
    ASSERT_EQ(ZUVJavaScriptDebug_setTopLevelHook(instance, onCall, &top), ZUVPLUGIN_NOERR);
    eval("named();");
    EXPECT_EQ(top.counts, (std::map<std::string, Count>{{"<top>", {1, 1}}}));
}

TEST_F(JavaScriptDebugger, TheKeywordHookStopsAtDebuggerAndCanThrowThere) {
    uint32_t line = 0;
    ASSERT_EQ(ZUVJavaScriptDebug_setDebuggerKeywordHook(instance, throwAtKeyword, &line), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(eval("var r = 'not thrown';\ntry {\n  debugger;\n} catch (e) { r = e; }\nr")), "stopped here");
    EXPECT_EQ(line, 3u);
    EXPECT_EQ(ZUVJavaScriptDebug_throwWhileDebugging(instance, "late"), ZUVPLUGIN_PARAM_ERR)
        << "only while stopped";
}

TEST_F(JavaScriptDebugger, DecompilingGivesSourceAndDisassemblingIsNotAvailable) {
    JSScript *script = ZUVJavaScript_compileScript(instance, "var a = 1;", 0, "d.js", 1);
    char *source = nullptr;
    ASSERT_EQ(ZUVJavaScriptDebug_decompileScript(instance, script, &source), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(source, "var a = 1;");
    ZUVPlugInEngine_memFree(instance, source);
    EXPECT_EQ(ZUVJavaScriptDebug_disassembleScript(instance, script, &source),
              ZUVPLUGIN_SCRIPT_ENGINE_DECOMPILE_ERR);
    uint32_t state = 0;
    ASSERT_EQ(ZUVJavaScriptDebug_getDebugState(instance, &state), ZUVPLUGIN_NOERR);
    EXPECT_EQ(state, uint32_t(kZUVJavaScriptDebugEnabled));
    ASSERT_EQ(ZUVJavaScriptDebug_disableDebugging(instance), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScriptDebug_getDebugState(instance, &state), ZUVPLUGIN_NOERR);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(ZUVJavaScriptDebug_getDebugContext(instance), nullptr);
}

namespace {
struct Lines {
    std::vector<uint32_t> lines;
    uint32_t kind = 0;
};
uint32_t recordLine(ZUVPlugInEntry *, const ZUVJavaScriptDebugStop *stop, void *closure) {
    auto *seen = static_cast<Lines *>(closure);
    seen->kind = stop->m_kind;
    if (seen->lines.empty() || seen->lines.back() != stop->m_line) seen->lines.push_back(stop->m_line);
    return kZUVJavaScriptDebugContinue;
}
uint32_t abortScript(ZUVPlugInEntry *, const ZUVJavaScriptDebugStop *, void *) {
    return kZUVJavaScriptDebugAbort;
}
} // namespace

TEST_F(JavaScriptDebugger, TheInterruptHookStepsLineByLineAndTheThrowHookSeesTheThrow) {
    Lines steps;
    ASSERT_EQ(ZUVJavaScriptDebug_setInterruptHook(instance, recordLine, &steps), ZUVPLUGIN_NOERR);
    ZUVJavaScriptValue value = 0;
    ASSERT_EQ(ZUVJavaScript_evaluateScript2(instance, "var a = 1;\nvar b = a + 1;\nb * 3;", 0, "steps.js", 1, &value),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(value).toInt32(), 6);
    EXPECT_EQ(steps.lines, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(steps.kind, uint32_t(kZUVJavaScriptDebugStopInterrupt));
    ASSERT_EQ(ZUVJavaScriptDebug_clearInterruptHook(instance), ZUVPLUGIN_NOERR);

    Lines thrown;
    ASSERT_EQ(ZUVJavaScriptDebug_setThrowHook(instance, recordLine, &thrown), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(eval("var caught = 0;\ntry {\n  throw 5;\n} catch (e) { caught = e; }\ncaught")), "5");
    EXPECT_EQ(thrown.lines, (std::vector<uint32_t>{3}));
    EXPECT_EQ(thrown.kind, uint32_t(kZUVJavaScriptDebugStopThrow));

    // A hook that answers abort ends the script.
    ASSERT_EQ(ZUVJavaScriptDebug_setDebuggerKeywordHook(instance, abortScript, nullptr), ZUVPLUGIN_NOERR);
    EXPECT_NE(ZUVJavaScript_evaluateScript2(instance, "var after = 0; debugger; after = 1;", 0, "a.js", 1, &value),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(eval("after")), "0");
}

namespace {
void newScript(ZUVPlugInEntry *, ZUVJavaScriptDebugScript script, void *closure) {
    static_cast<std::vector<ZUVJavaScriptDebugScript> *>(closure)->push_back(script);
}
} // namespace

TEST_F(JavaScriptDebugger, TheScriptHookHearsOfEachNewScript) {
    std::vector<ZUVJavaScriptDebugScript> found;
    EXPECT_EQ(ZUVJavaScriptDebug_setScriptHooks(instance, uint64_t(uintptr_t(newScript)), uint64_t(uintptr_t(&found)),
                                                1, 0),
              ZUVPLUGIN_PARAM_ERR)
        << "the last two words stay zero";
    ASSERT_EQ(ZUVJavaScriptDebug_setScriptHooks(instance, uint64_t(uintptr_t(newScript)),
                                                uint64_t(uintptr_t(&found)), 0, 0),
              ZUVPLUGIN_NOERR);
    JSScript *script = ZUVJavaScript_compileScript(instance, "function f() {}\nf();", 0, "new.js", 4);
    ASSERT_NE(script, nullptr);
    // Heard of while it is made: once made, the top-level one leads to the compiled script.
    std::vector<JSScript *> made;
    for (ZUVJavaScriptDebugScript debugScript : found)
        if (JSScript *compiled = ZUVJavaScriptDebug_getJSScript(instance, debugScript)) made.push_back(compiled);
    EXPECT_EQ(made, std::vector<JSScript *>{script});
}
