// The fixture of the script plug-in's tests: the built "JavaScript PlugIn"
// loaded, one instance whose errors are recorded, and small helpers.
#pragma once

#include "core/tests/PlugInTestSupport.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"

#include <jsapi.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace zuv::test;

inline JS::Value valueOf(ZUVJavaScriptValue bits) {
    return JS::Value::fromRawBits(bits);
}

struct Reported {
    std::string message, file;
    uint32_t line = 0, flags = 0;
};
// Guards reports, since errors may be recorded on a thread other than the test's. It is not
// recursive: a test that runs a script while holding it would deadlock on the first report.
inline std::mutex reportsLock;
inline std::vector<Reported> reports;

// Copies the strings, so a record does not depend on the engine's buffers. A null message or file
// name becomes an empty string, but report itself must not be null.
inline int32_t recordReport(ZUVPlugInEntry *, const char *message, const ZUVJavaScriptErrorReport *report) {
    std::lock_guard lock(reportsLock);
    reports.push_back({message ? message : "", report->m_filename ? report->m_filename : "", report->m_lineno,
                       report->m_flags});
    return 0;
}

class JavaScriptPlugIn : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(engine.loadBuilt({"JavaScriptPlugIn"}), ZUVPLUGIN_NOERR);
        instance = ZUVJavaScript_createInstance(&engine.engine);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(ZUVJavaScript_setErrorCallback(instance, recordReport), ZUVPLUGIN_NOERR);
        std::lock_guard lock(reportsLock);
        reports.clear();
    }
    // Runs even when SetUp failed, hence the null check. The instance goes here, before the engine
    // member is destroyed.
    void TearDown() override {
        if (instance) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, instance), ZUVPLUGIN_NOERR);
        }
    }
    // The text is freed through the instance that made it, so a value of another instance needs
    // that instance as 'on'.
    std::string text(ZUVJavaScriptValue value, ZUVPlugInEntry *on = nullptr) {
        on = on ? on : instance;
        char *t = ZUVJavaScript_valueToString(on, value);
        if (!t) return "<null>";
        std::string copy(t);
        EXPECT_EQ(ZUVPlugInEngine_memFree(on, t), ZUVPLUGIN_NOERR);
        return copy;
    }
    // A failure is recorded but does not stop the test. The value returned is not rooted.
    ZUVJavaScriptValue eval(const char *script) {
        ZUVJavaScriptValue value = 0;
        EXPECT_EQ(ZUVJavaScript_evaluateScript2(instance, script, 0, "test.js", 1, &value), ZUVPLUGIN_NOERR)
            << script;
        return value;
    }

    EngineFixture engine;
    ZUVPlugInEntry *instance = nullptr;
};

