// Scripts calling registered classes through the bridge: class and instance
// methods with converted arguments and results, @-properties, the 128-property
// limit, frameworks found in the working directory, and script callbacks sent
// by native code, also from other threads while garbage is collected.
#include "core/tests/PlugInTestSupport.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridge.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"

#include "platform/objc/ZUVObjCFoundation.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <jsapi.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace zuv::test;
using namespace zuv::objc;

namespace {

template <typename T> T arg(void *const *a, unsigned i) {
    T v{};
    std::memcpy(&v, a[i], sizeof v);
    return v;
}
template <typename T> void put(void *r, T v) {
    if (r) std::memcpy(r, &v, sizeof v);
}

std::atomic<int> g_calls{0};
ZUVErr (*g_setPending)(ZUVPlugInEntry *, ZUVErr) = nullptr;
ZUVPlugInEntry *g_bridge = nullptr;

// A button: target and action, and performClick sending the action with itself.
class Button : public Object {
  public:
    using Object::Object;
    ~Button() override {
        if (target) target->release();
        if (title) title->release();
    }
    Object *target = nullptr;
    Selector action;
    String *title = nullptr;
};

void registerTestClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        ClassBuilder("BCTButton")
            .superclass("NSObject")
            .factory([](Class *cls) -> Object * { return new Button(cls); })
            .classMethod("button", "@@:", [](Object *, Class *c, void *const *, void *r) { put(r, c->allocate()->autorelease()); })
            .instanceMethod("setTarget:", "v@:@",
                            [](Object *s, Class *, void *const *a, void *) {
                                auto *b = static_cast<Button *>(s);
                                Object *t = arg<Object *>(a, 0);
                                if (t) t->retain();
                                if (b->target) b->target->release();
                                b->target = t;
                            })
            .instanceMethod("target", "@@:", [](Object *s, Class *, void *const *, void *r) { put(r, static_cast<Button *>(s)->target); })
            .instanceMethod("setAction:", "v@::",
                            [](Object *s, Class *, void *const *a, void *) {
                                static_cast<Button *>(s)->action = Selector::named(arg<const char *>(a, 0));
                            })
            .instanceMethod("performClick", "v@:",
                            [](Object *s, Class *, void *const *, void *) {
                                auto *b = static_cast<Button *>(s);
                                Invocation call(b->target, b->action);
                                if (!call.ok()) return;
                                call.setArgument(2, &s);
                                call.invoke();
                            })
            .instanceMethod("title", "@@:", [](Object *s, Class *, void *const *, void *r) { put(r, static_cast<Object *>(static_cast<Button *>(s)->title)); })
            .instanceMethod("setTitle:", "v@:@",
                            [](Object *s, Class *, void *const *a, void *) {
                                auto *b = static_cast<Button *>(s);
                                auto *t = dynamic_cast<String *>(arg<Object *>(a, 0));
                                if (t) t->retain();
                                if (b->title) b->title->release();
                                b->title = t;
                            })
            .instanceMethod("kind", "@@:", [](Object *, Class *, void *const *, void *r) { put(r, static_cast<Object *>(String::create("button")->autorelease())); })
            .property("title", "T@\"NSString\",&")
            .property("kind", "T@\"NSString\",R")
            .commit();
        // Methods returning BOOL, char, a structure, nothing and nil; one that takes an object and a number.
        ClassBuilder("BCTResults")
            .superclass("NSObject")
            .factory([](Class *cls) { return new Object(cls); })
            .classMethod("yes", "B@:", [](Object *, Class *, void *const *, void *r) { put(r, uint8_t(1)); })
            .classMethod("letter", "c@:", [](Object *, Class *, void *const *, void *r) { put(r, 'x'); })
            .classMethod("range", "{_NSRange=QQ}@:",
                         [](Object *, Class *, void *const *, void *r) {
                             const uint64_t v[2] = {3, 4};
                             std::memcpy(r, v, sizeof v);
                         })
            .classMethod("big:", "Q@:i",
                         [](Object *, Class *, void *const *a, void *r) {
                             put(r, (uint64_t(1) << 53) - uint64_t(arg<int32_t>(a, 0)));
                         })
            .classMethod("nothing", "v@:", [](Object *, Class *, void *const *, void *) { ++g_calls; })
            .classMethod("nilObject", "@@:", [](Object *, Class *, void *const *, void *r) { put(r, static_cast<Object *>(nullptr)); })
            .classMethod("take:number:", "i@:@i",
                         [](Object *, Class *, void *const *a, void *r) {
                             ++g_calls;
                             put(r, int32_t(arg<Object *>(a, 0) ? 100 : 0) + arg<int32_t>(a, 1));
                         })
            .classMethod("failPending", "v@:", [](Object *, Class *, void *const *, void *) { g_setPending(g_bridge, ZUVPLUGIN_TIMEOUT_ERR); })
            .classMethod("raise", "v@:", [](Object *, Class *, void *const *, void *) { throw std::runtime_error("broken part"); })
            .commit();
        // 130 properties over a superclass, one name declared twice (counted once).
        ClassBuilder base("BCTManyBase");
        base.superclass("NSObject");
        for (int i = 0; i < 66; ++i) base.property("base" + std::to_string(i), "Ti");
        base.commit();
        ClassBuilder many("BCTMany");
        many.superclass("BCTManyBase").property("base0", "Ti");
        for (int i = 0; i < 64; ++i) many.property("own" + std::to_string(i), "Ti");
        many.commit();
    });
}

std::vector<std::string> g_log;
std::mutex g_logLock;
// Records log lines; everything else goes to the engine's own host.
ZUVErr host(ZUVPlugInEngine *, ZUVPlugInEntry *, uint32_t selector, void *block) {
    if (selector != kZUVHostLogMessage || !block) return ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
    const char *text = nullptr; // the block may be packed
    std::memcpy(&text, static_cast<char *>(block) + offsetof(ZUVHostLogParams, m_text), sizeof text);
    std::lock_guard guard(g_logLock);
    g_log.emplace_back(text ? text : "");
    return ZUVPLUGIN_NOERR;
}

// The bundles, installed once for the process: the bridge's module stays
// loaded once its classes are registered, and a copy loaded from another
// folder by a later test would work on the first copy's objects.
const std::string &installedPlugIns() {
    static TempFolder folder;
    static const bool installed = [] {
        installBundle(folder.path(), "JavaScriptPlugIn", "", builtPlugInsFolder());
        installBundle(folder.path(), "ScriptObjectBridge", "", builtPlugInsFolder());
        return true;
    }();
    (void)installed;
    return folder.path();
}

class BridgeCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        registerTestClasses();
        {
            std::lock_guard guard(g_logLock);
            g_log.clear();
        }
        ASSERT_EQ(engine.init(host), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&engine.engine, installedPlugIns().c_str()), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_loadAllPlugIns(&engine.engine, 1), ZUVPLUGIN_NOERR);
        script = ZUVJavaScript_createInstance(&engine.engine);
        ASSERT_NE(script, nullptr);
        ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, ZUVJAVASCRIPTOBJCBRIDGE_NAME, &bridge),
                  ZUVPLUGIN_NOERR);
        SelectorBlock<ZUVJavaScriptObjCBridgeInitBridgeParams> b;
        b.p.m_jsPii = script;
        ASSERT_EQ(callSelector(&engine.engine, bridge, kZUVJavaScriptObjCBridgeInitBridge, b), ZUVPLUGIN_NOERR);
        void *module = dlopen(
            (installedPlugIns() + "/ScriptObjectBridge.bundle/Contents/Linux/ScriptObjectBridge.so").c_str(),
            RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr);
        g_setPending = reinterpret_cast<decltype(g_setPending)>(dlsym(module, "ZUVJavaScriptObjCBridge_setPendingError"));
        forced = reinterpret_cast<void **(*)()>(dlsym(module, "ZUVJavaScriptObjCBridge_getForcedProtocols"));
        functionName = reinterpret_cast<decltype(functionName)>(
            dlsym(module, "ZUVJavaScriptObjCBridge_getJSFunctionNameForObjCSelector"));
        selectorFor = reinterpret_cast<decltype(selectorFor)>(
            dlsym(module, "ZUVJavaScriptObjCBridge_getObjCSelectorForJSFunctionName"));
        ASSERT_TRUE(g_setPending && forced && functionName && selectorFor);
        dlclose(module);
        g_bridge = bridge;
        g_calls = 0;
    }
    void TearDown() override {
        if (bridge) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, bridge), ZUVPLUGIN_NOERR);
        }
        if (script) {
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, script), ZUVPLUGIN_NOERR);
        }
    }
    std::string eval(const char *text) {
        ZUVJavaScriptValue value = 0;
        EXPECT_EQ(ZUVJavaScript_evaluateScript2(script, text, 0, "calls.js", 1, &value), ZUVPLUGIN_NOERR) << text;
        char *t = ZUVJavaScript_valueToString(script, value);
        std::string out = t ? t : "<null>";
        if (t) ZUVPlugInEngine_memFree(script, t);
        return out;
    }
    // The message of the exception a statement raises ("none" when it raises none).
    std::string raised(const std::string &statement) {
        return eval(("(function(){ try { " + statement + "; return 'none'; } catch (e) { return String(e); } })()").c_str());
    }
    size_t logged(const std::string &text) {
        std::lock_guard guard(g_logLock);
        size_t n = 0;
        for (const auto &line : g_log)
            n += line.find(text) != std::string::npos;
        return n;
    }
    std::string errorText(ZUVErr err) {
        char text[265] = "";
        ZUVPlugInEngine_getErrorCString(&engine.engine, err, text, sizeof text);
        return text;
    }

    // The target of the script's button "holder": the callback object native code sends to.
    Object *heldTarget() {
        ZUVJavaScriptValue value = 0;
        if (ZUVJavaScript_evaluateScript2(script, "holder", 0, "h.js", 1, &value) != ZUVPLUGIN_NOERR) return nullptr;
        const JS::Value v = JS::Value::fromRawBits(value);
        if (!v.isObject()) return nullptr;
        ZUVJavaScriptObjCBridgeObjectPrivate *record = nullptr;
        if (ZUVJavaScript_getObjectPrivate(script, &v.toObject(), reinterpret_cast<void **>(&record)) != ZUVPLUGIN_NOERR ||
            !record)
            return nullptr;
        return static_cast<Button *>(static_cast<Object *>(record->m_objcObject))->target;
    }

    EngineFixture engine;
    ZUVPlugInEntry *script = nullptr, *bridge = nullptr;
    decltype(&ZUVJavaScriptObjCBridge_getJSFunctionNameForObjCSelector) functionName = nullptr;
    decltype(&ZUVJavaScriptObjCBridge_getObjCSelectorForJSFunctionName) selectorFor = nullptr;
    void **(*forced)() = nullptr;
};

TEST_F(BridgeCalls, ResultsAndArgumentsOfClassMethods) {
    eval("requireObjCClass('BCTResults')");
    const struct {
        const char *expression, *expected;
    } cases[] = {
        {"BCTResults.yes() === true", "true"},
        {"BCTResults.letter() === 'x'", "true"},
        {"BCTResults.nothing() === undefined", "true"},
        {"BCTResults.nilObject() === undefined", "true"},
        {"var r = BCTResults.range(); String(r) + ' ' + r.location + ' ' + r.length", "[struct NSRange] 3 4"},
        {"BCTResults.take_number_('a', 5)", "105"},
        {"BCTResults.big_(1)", "9007199254740991"},
        {"BCTResults.big_(0)", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
    EXPECT_EQ(g_calls.load(), 2);
    EXPECT_EQ(logged("ZUVJavaScriptObjCBridge_getJSValueForObjCValue: Obj-C unsigned long long is too big for JS, will "
                     "be set to 0."),
              1u);

    g_calls = 0;
    EXPECT_EQ(raised("BCTResults.take_number_('a', 5, 6)"),
              "Error: ZUVJavaScriptObjCBridge_callObjCMethod: 3 arguments passed, but take:number: expects 2");
    EXPECT_EQ(g_calls.load(), 0) << "the method is not called";
    EXPECT_EQ(raised("BCTResults.take_number_(7)"),
              "Error: ZUVJavaScriptObjCBridge_JSNative_staticFunction: Error while calling Obj-C method: " +
                  errorText(ZUVPLUGIN_PARAM_ERR))
        << "a missing number fails";
    EXPECT_EQ(g_calls.load(), 0);
    // a missing object is passed as nil
    EXPECT_EQ(raised("BCTResults.take_number_(undefined, 4) === 4 || (function(){ throw 'x'; })()"), "none");

    EXPECT_EQ(raised("BCTResults.failPending()"),
              "Error: ZUVJavaScriptObjCBridge_JSNative_staticFunction: Error while calling Obj-C method: " +
                  errorText(ZUVPLUGIN_TIMEOUT_ERR));
    EXPECT_EQ(raised("BCTResults.raise()"),
              "Error: ZUVJavaScriptObjCBridge_JSNative_staticFunction: Error while calling Obj-C method: " +
                  errorText(ZUVPLUGIN_UNKNOWN_ERR));
    EXPECT_EQ(logged("broken part"), 1u);
}

TEST_F(BridgeCalls, InstanceMethodsAndProperties) {
    eval("requireObjCClass('NSMutableArray')");
    EXPECT_EQ(eval("var a = NSMutableArray.array(); a.addObject_('abc'); a.count()"), "1");
    EXPECT_EQ(eval("a['@count']"), "1") << "an inherited read-only property";
    EXPECT_EQ(eval("requireObjCClass('NSString'); var s = NSString.stringWithUTF8String_('abc');"
                   "[s.isEqual_(a.objectAtIndex_(0)), s == a.objectAtIndex_(0), s.isEqual_(a)].join()"),
              "true,false,false")
        << "scripts compare values with isEqual_, == compares identity";

    eval("requireObjCClass('BCTButton')");
    EXPECT_EQ(eval("var b = BCTButton.button(); b['@title'] = 'Go'; b.title().UTF8String() + ' ' + "
                   "b['@title'].UTF8String()"),
              "Go Go");
    EXPECT_EQ(eval("b['@kind'].UTF8String()"), "button");
    EXPECT_EQ(raised("b['@kind'] = 'other'"),
              "Error: ZUVJavaScriptObjCBridge_JSPropertyOp_setter: Error while calling Obj-C property setter "
              "implementation: " +
                  errorText(ZUVPLUGIN_PARAM_ERR));
}

TEST_F(BridgeCalls, SelectorScriptNames) {
    auto nameOf = [&](const std::string &selector) {
        const char *name = nullptr;
        const ZUVErr err = functionName(bridge, selector.c_str(), &name);
        return err == ZUVPLUGIN_NOERR ? std::string(name) : "error " + std::to_string(int(err));
    };
    EXPECT_EQ(nameOf("initWithString:"), "initWithString_");
    EXPECT_EQ(nameOf("set_value:"), "set$_value_");
    EXPECT_EQ(nameOf("a$b"), "a$$b");
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen += "$_";
    EXPECT_EQ(nameOf(std::string(15, '_')), fifteen);
    EXPECT_EQ(nameOf(std::string(16, '_')), "error " + std::to_string(int(ZUVPLUGIN_BUFFER_TOO_SMALL_ERR)));
    const char *selector = nullptr;
    EXPECT_EQ(selectorFor(bridge, "set$_value_", &selector), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(selector, "set_value:");
    EXPECT_EQ(selectorFor(bridge, "neverMade_", &selector),
              ZUVPLUGIN_NOT_FOUND_ERR);
}

TEST_F(BridgeCalls, AClassKeepsItsFirst128Properties) {
    EXPECT_EQ(eval("requireObjCClass('BCTMany'); Object.getOwnPropertyNames(BCTMany.prototype)"
                   ".filter(function(n) { return n[0] == '@'; }).length"),
              "128");
    EXPECT_EQ(logged("ZUVJavaScriptObjCBridge_global_createBridgeForObjCClass: Obj-C class 'BCTMany' has too many "
                     "properties."),
              1u);
    EXPECT_EQ(eval("requireObjCClass('BCTMany')"), "true");
    EXPECT_EQ(logged("has too many properties"), 1u) << "the bridge is built once";
}

TEST_F(BridgeCalls, FrameworkInTheWorkingDirectoryComesFirst) {
    namespace fs = std::filesystem;
    TempRoots roots;
    TempFolder here;
    const char *binary = std::getenv("ZUV_TEST_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    const fs::path built = fs::path(binary) / "test-frameworks/ZUVTestWidgets.framework";
    const fs::path local = fs::path(here.path()) / "ZUVTestWidgets.framework";
    const fs::path system = fs::path(roots.systemRoot()) / "System/Library/Frameworks/ZUVTestWidgets.framework";
    for (const fs::path &to : {local, system}) {
        fs::create_directories(to.parent_path());
        fs::copy(built, to, fs::copy_options::recursive);
        for (const auto &item : fs::recursive_directory_iterator(to))
            fs::permissions(item.path(), item.is_directory() || item.path().extension() == ".so" ? fs::perms(0755)
                                                                                               : fs::perms(0644));
        fs::permissions(to, fs::perms(0755));
        fs::permissions(to.parent_path(), fs::perms(0755));
    }
    const fs::path old = fs::current_path();
    fs::current_path(here.path());
    const std::string path = raised("globalThis.fw = requireObjCFramework('ZUVTestWidgets', true)") == "none" ? eval("fw") : "failed";
    fs::current_path(old);
    EXPECT_EQ(fs::weakly_canonical(path), fs::weakly_canonical(local));
    EXPECT_EQ(eval("typeof ZUVTestWidget"), "function") << "load-all bridged its class";
    EXPECT_EQ(raised("requireObjCFramework('../ZUVTestWidgets')"),
              "Error: requireObjCFramework(): error while calling ZUVJavaScriptObjCBridge_requireFramework(): " +
                  errorText(ZUVPLUGIN_PARAM_ERR));
    EXPECT_EQ(raised("requireObjCFramework(5)"), "Error: requireObjCFramework(): call with (frameworkName, loadAllClasses)");
}

TEST_F(BridgeCalls, FrameworkInAFolderOthersCanChangeIsPassedOver) {
    namespace fs = std::filesystem;
    TempRoots roots;
    TempFolder here;
    const char *binary = std::getenv("ZUV_TEST_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    const fs::path local = fs::path(here.path()) / "ZUVTestWidgets.framework";
    fs::copy(fs::path(binary) / "test-frameworks/ZUVTestWidgets.framework", local, fs::copy_options::recursive);
    fs::permissions(here.path(), fs::perms(0777));
    const fs::path old = fs::current_path();
    fs::current_path(here.path());
    const std::string message = raised("requireObjCFramework('ZUVTestWidgets')");
    fs::current_path(old);
    EXPECT_EQ(message, "Error: requireObjCFramework(): error while calling ZUVJavaScriptObjCBridge_requireFramework(): " +
                           errorText(ZUVPLUGIN_NOT_FOUND_ERR));
    EXPECT_EQ(logged("passed over"), 1u);
}

TEST_F(BridgeCalls, ButtonActionCallsTheScript) {
    eval("requireObjCClass('BCTButton'); var pressed = null, count = 0;"
         "var handler = { onPress: function(sender) { pressed = sender; count++; } };"
         "var cb = createObjCCallbackObject('buttonPressed:', handler, 'onPress');"
         "addObjCCallbackForIBAction(cb, 'buttonPressed:', handler, 'onPress');"
         "var b = BCTButton.button(); b.setTarget_(cb); b.setAction_('buttonPressed:'); b.performClick();");
    EXPECT_EQ(eval("pressed === b && count"), "1");
    EXPECT_EQ(eval("String(cb).split(\"selector: 'buttonPressed:'\").length - 1"), "1") << "the same callback once";
    EXPECT_EQ(raised("addObjCCallbackForIBAction({}, 'buttonPressed:', handler, 'onPress')"),
              "Error: addObjCCallbackForIBAction(): call with (callbackObject, selectorName, object, functionName)");
    EXPECT_EQ(raised("addObjCCallbackForProtocol(b, 'x:', 'NSTableViewDelegate', handler, 'f')"),
              "Error: addObjCCallbackForProtocol(): call with (callbackObject, selectorName, protocolName, object, "
              "functionName)");
    EXPECT_EQ(raised("addObjCCallbackForProtocol(cb, 'x:', 'NoSuchProtocol', handler, 'f')"),
              "Error: addObjCCallbackForProtocol(): unsupported Obj-C protocol name passed: NoSuchProtocol");
}

TEST_F(BridgeCalls, DelegateAnswersThroughTheProtocolsEncoding) {
    ASSERT_NE(forced, nullptr);
    void **list = forced();
    std::vector<std::string> names;
    for (void **p = list; *p; ++p) names.push_back(static_cast<Protocol *>(*p)->name());
    std::free(list);
    EXPECT_EQ(names, (std::vector<std::string>{"NSApplicationDelegate", "NSNetServiceDelegate",
                                               "NSNetServiceBrowserDelegate", "NSTableViewDelegate",
                                               "NSOutlineViewDelegate"}));
    eval("requireObjCClass('BCTButton'); var seen = -1;"
         "var d = { shouldSelect: function(table, row) { seen = row; return true; },"
         "          terminate: function(app) { return 9007199254740991; } };"
         "var cb = createObjCCallbackObject();"
         "addObjCCallbackForProtocol(cb, 'tableView:shouldSelectRow:', 'NSTableViewDelegate', d, 'shouldSelect');"
         "addObjCCallbackForProtocol(cb, 'applicationShouldTerminate:', 'NSApplicationDelegate', d, 'terminate');"
         "var holder = BCTButton.button(); holder.setTarget_(cb);");
    Object *callbacks = heldTarget();
    ASSERT_NE(callbacks, nullptr);

    Invocation select(callbacks, Selector::named("tableView:shouldSelectRow:"));
    ASSERT_TRUE(select.ok());
    Object *table = nullptr;
    const int64_t row = 5;
    select.setArgument(2, &table);
    select.setArgument(3, &row);
    select.invoke();
    char answer = 0;
    select.getReturnValue(&answer);
    EXPECT_EQ(answer, 1) << "true answers 1";
    EXPECT_EQ(eval("seen"), "5");

    Invocation terminate(callbacks, Selector::named("applicationShouldTerminate:"));
    ASSERT_TRUE(terminate.ok());
    terminate.setArgument(2, &table);
    terminate.invoke();
    uint64_t reply = 0;
    terminate.getReturnValue(&reply);
    EXPECT_EQ(reply, 9007199254740991ull) << "an 8-byte result reaches the caller whole";
}

// Native code sends a callback from two threads while the script thread collects garbage:
// the target is reachable only through the callback, and every send reaches the script.
TEST_F(BridgeCalls, CallbacksFromOtherThreadsKeepTheirTarget) {
    eval("requireObjCClass('BCTButton'); var pings = 0;"
         "var holder = BCTButton.button();"
         "holder.setTarget_(createObjCCallbackObject('ping:', { onPing: function(s) { pings++; } }, 'onPing')); 0");
    Object *callbacks = heldTarget();
    ASSERT_NE(callbacks, nullptr);
    ASSERT_EQ(ZUVJavaScript_garbageCollect(script), ZUVPLUGIN_NOERR);
    constexpr int kSends = 1000;
    std::atomic<bool> done{false};
    auto send = [&] {
        for (int i = 0; i < kSends; ++i) {
            AutoreleasePool pool;
            Invocation ping(callbacks, Selector::named("ping:"));
            ASSERT_TRUE(ping.ok());
            ping.setArgument(2, &callbacks);
            ping.invoke();
        }
    };
    std::thread collector([&] {
        while (!done) ZUVJavaScript_garbageCollect(script);
    });
    std::thread first(send), second(send);
    first.join();
    second.join();
    done = true;
    collector.join();
    EXPECT_EQ(eval("pings"), std::to_string(2 * kSends));
}

// Native code may keep a callback object after the bridge instance is gone: its
// messages then reach no script, and its callbacks hold no roots.
TEST_F(BridgeCalls, CallbackObjectOutlivingItsBridgeCallsNothing) {
    eval("requireObjCClass('BCTButton'); var pings = 0; var holder = BCTButton.button();"
         "holder.setTarget_(createObjCCallbackObject('ping:', { onPing: function(s) { pings++; } }, 'onPing')); 0");
    Object *callbacks = heldTarget();
    ASSERT_NE(callbacks, nullptr);
    callbacks->retain();
    auto ping = [&] {
        Invocation call(callbacks, Selector::named("ping:"));
        ASSERT_TRUE(call.ok());
        call.setArgument(2, &callbacks);
        call.invoke();
    };
    ping();
    EXPECT_EQ(eval("pings"), "1");
    ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, bridge), ZUVPLUGIN_NOERR);
    bridge = nullptr;
    ping();
    EXPECT_EQ(eval("pings"), "1");
    EXPECT_EQ(ZUVJavaScript_garbageCollect(script), ZUVPLUGIN_NOERR);
    callbacks->release();
}

TEST_F(BridgeCalls, InitDefinesEveryGlobalInOrder) {
    EXPECT_EQ(eval("['Struct', 'NSMakeRect', 'CGRectMake', 'requireObjCClass', 'requireObjCFramework',"
                   " 'createObjCCallbackObject', 'addObjCCallbackForIBAction', 'addObjCCallbackForProtocol',"
                   " 'castStruct', 'NSMakeRange'].filter(function(n) { return typeof this[n] !== 'function'; }, this)"
                   ".join(',')"),
              "");
    EXPECT_EQ(eval("var names = Object.getOwnPropertyNames(this); ['Struct', 'NSMakeRect', 'CGRectMake',"
                   " 'requireObjCClass', 'requireObjCFramework', 'createObjCCallbackObject', 'addObjCCallbackForIBAction',"
                   " 'addObjCCallbackForProtocol', 'castStruct'].map(function(n) { return names.indexOf(n); })"
                   ".every(function(v, i, a) { return i == 0 || a[i - 1] < v; })"),
              "true");
    EXPECT_EQ(eval("String(new Struct('NSRect')) + ' ' + NSMakeRect(1, 2, 3, 4).size.width + ' ' +"
                   " CGRectMake(1, 2, 5, 4).size.width + ' ' + requireObjCClass('NSString') + ' ' +"
                   " (typeof createObjCCallbackObject()) + ' ' + String(castStruct(NSMakePoint(1, 2), 'NSSize'))"),
              "[struct NSRect] 3 5 true object [struct NSSize]");
}

} // namespace
