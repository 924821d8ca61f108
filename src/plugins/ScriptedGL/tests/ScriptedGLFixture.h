// What the ScriptedGL tests share: the real script plug-in and ScriptedGL
// installed in an engine, a Mesa context, and a script instance to evaluate in.
#pragma once

#include "core/tests/PlugInTestSupport.h"
#include "preview/tests/TestRenderContext.h"
#include "preview/ZUVFrame.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "preview/ZUVScriptGraphic.h"
#include "plugins/ScriptedGL/ZUVScriptedGLPlugIn.h"
#include "ZUVTestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zuv::test {

// Inline, so test files that include this header share one log. SetUp empties it, and an entry
// reads as level, colon, text.
inline std::vector<std::string> g_logged;
inline ZUVErr recordingHost(ZUVPlugInEngine *, ZUVPlugInEntry *, uint32_t selector, void *block) {
    if (selector == kZUVHostLogMessage) {
        ZUVHostLogParams p;
        std::memcpy(&p, block, sizeof p);
        g_logged.push_back(std::to_string(p.m_level) + ":" + p.m_text);
        return ZUVPLUGIN_NOERR;
    }
    // Other selectors get the code for a host that gave no answer, not a success that would leave
    // the block unfilled.
    return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
}

inline std::string g_lastError;
// A null message is stored as an empty string, since std::string cannot be assigned from null.
inline int32_t recordError(ZUVPlugInEntry *, const char *message, const ZUVJavaScriptErrorReport *) {
    g_lastError = message ? message : "";
    return 0;
}

class ScriptedGLTest : public ::testing::Test {
  protected:
    // The bundles must be in the folder before enumPlugIns scans it, and the plug-ins loaded
    // before an instance of either can be made. A failed ASSERT only leaves this method, so script
    // and gl may still be null afterwards.
    void SetUp() override {
        g_logged.clear();
        g_lastError.clear();
        installBundle(engine.folder.path(), "JavaScriptPlugIn", "", builtPlugInsFolder());
        installBundle(engine.folder.path(), "ScriptedGL", "", builtPlugInsFolder());
        ASSERT_EQ(engine.init(recordingHost), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&engine.engine, engine.folder.path().c_str()), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_loadAllPlugIns(&engine.engine, 1), ZUVPLUGIN_NOERR);
        std::string error;
        context = zuv::GLContext::create(&error);
        ASSERT_TRUE(context) << error;
        script = ZUVJavaScript_createInstance(&engine.engine);
        ASSERT_NE(script, nullptr);
        ZUVJavaScript_setErrorCallback(script, recordError);
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, "ScriptedGL", &gl), ZUVPLUGIN_NOERR);
    }
    // Runs even when SetUp failed, hence the null checks. A test that frees an instance itself
    // must null the pointer, or it would be freed twice here.
    void TearDown() override {
        if (script) ZUVPlugInEngine_freePlugInInstance(&engine.engine, script);
        if (gl) ZUVPlugInEngine_freePlugInInstance(&engine.engine, gl);
    }

    // Hands the ScriptedGL instance its script instance and GL context. SetUp does not call it, so
    // a test can pass a context of its own choice and check the returned code.
    ZUVErr initScript(zuv::GLContext *glContext) {
        SelectorBlock<ZUVScriptedGLInitParams> block;
        block.p.m_javaScriptPlugin = script;
        block.p.m_openGLContext = glContext;
        return callSelector(&engine.engine, gl, kZUVScriptedGLSetup, block);
    }
    ZUVScriptedGLLocals *locals() const { return static_cast<ZUVScriptedGLLocals *>(gl->m_locals); }

    // The text of the expression's value; "<error>" with g_lastError set when it fails.
    std::string eval(const std::string &expression) {
        // Cleared first, so that the text found afterwards belongs to this evaluation and not to
        // an earlier one.
        g_lastError.clear();
        ZUVJavaScriptValue value = 0;
        if (ZUVJavaScript_evaluateScript2(script, expression.c_str(), uint32_t(expression.size()), "test.js", 1,
                                          &value) != ZUVPLUGIN_NOERR)
            return "<error>";
        char *text = ZUVJavaScript_valueToString(script, value);
        // Copied before the engine's buffer is released on the next line.
        std::string copy = text ? text : "<null>";
        if (text) ZUVPlugInEngine_memFree(script, text);
        return copy;
    }
    // The message a call raises (caught in the script), or "none".
    std::string raised(const std::string &call) {
        // If the evaluation itself fails, eval's "<error>" comes back in place of a message.
        return eval("(function(){ try { " + call + "; return 'none'; } catch (e) { return e.message; } })()");
    }

    // Declared first and so destroyed last: the context goes before the engine.
    EngineFixture engine;
    std::shared_ptr<zuv::GLContext> context;
    ZUVPlugInEntry *script = nullptr;
    ZUVPlugInEntry *gl = nullptr;
};

class ReadyTest : public ScriptedGLTest {
  protected:
    void SetUp() override {
        ScriptedGLTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from there, so this one has to stop
        // by itself.
        if (HasFatalFailure()) return;
        ASSERT_EQ(initScript(context.get()), ZUVPLUGIN_NOERR);
        // The context has no framebuffer of its own: the scripts draw into this one.
        zuv::GLContext::Lock lock(*context);
        target = std::make_unique<GLTarget>(16, 16);
    }
    // The target is released under the context lock it was made with, and before the base class
    // frees the instances.
    void TearDown() override {
        if (target) {
            zuv::GLContext::Lock lock(*context);
            target.reset();
        }
        ScriptedGLTest::TearDown();
    }

    std::unique_ptr<GLTarget> target;
};

// A length of zero gives true.
inline bool allZero(const void *block, size_t bytes) {
    const auto *p = static_cast<const uint8_t *>(block);
    return std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; });
}

} // namespace zuv::test
