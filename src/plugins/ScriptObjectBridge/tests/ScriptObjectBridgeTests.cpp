// The ScriptObjectBridge bundle with the "JavaScript PlugIn": identity,
// 'init' and 'tpfi' on script instances, the registered structures of its
// "Structs" resource, a bundle without that resource, script exceptions for
// error codes, natives whose bridge is gone, and bridges made on several
// threads at once.
#include "core/tests/PlugInTestSupport.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridge.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"

#include <dlfcn.h>
#include <jsapi.h>
#include <js/Date.h>

#include <gtest/gtest.h>

#include "platform/objc/ZUVObjCFoundation.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

using namespace zuv::test;

namespace {

// The selector that init() below sends. The identity test lists it with a parameter block of 12
// bytes, so a changed block in the bridge header shows up there first.
constexpr uint32_t kInit = kZUVJavaScriptObjCBridgeInitBridge;

// The bundle's own exported functions, looked up in the loaded bundle.
struct BridgeFunctions {
    // Each pointer takes its type from the declaration in the bridge header, while load() finds
    // the function by name alone. The name string and the member must therefore be changed
    // together, since dlsym cannot notice a mismatch between them.
    decltype(&ZUVJavaScriptObjCBridge_throwJSExceptionWithError) throwWithError = nullptr;
    decltype(&ZUVJavaScriptObjCBridge_requireBridgeForContext) requireBridge = nullptr;
    decltype(&ZUVJavaScriptObjCBridge_getJSPii) getJSPii = nullptr;
    decltype(&ZUVJavaScriptObjCBridge_setPendingError) setPendingError = nullptr;
};
// Global because script natives such as failLookup are plain functions with no fixture at hand.
// load() fills it again for each test, as the addresses belong to the bundle that this test's
// engine has loaded.
BridgeFunctions g_bridge;

// A native that fails with ZUVPLUGIN_NOT_FOUND_ERR through its bridge.
bool failLookup(JSContext *cx, unsigned, JS::Value *) {
    // The second argument is the native's own name, which opens the message if the bridge is gone.
    // In that case the script exception is already set when null comes back, so returning false is
    // all that is left to do.
    ZUVPlugInEntry *bridge = g_bridge.requireBridge(cx, "failLookup");
    if (!bridge) return false;
    // The result goes straight back to the script engine, where false from a native means that an
    // exception is pending. The message is the formatted text, a colon and the engine's text for
    // the code, so here it starts with "lookup of 7 failed: ".
    return g_bridge.throwWithError(bridge, ZUVPLUGIN_NOT_FOUND_ERR, "lookup of %d failed", 7);
}

// Gives each test its own engine with both bundles loaded from a private folder, and keeps lists
// of the instances the test makes. A bridge from newBridge() is not yet tied to a script; init()
// ties the two together, and association() reads that tie back from the script's side.
class ScriptObjectBridge : public ::testing::Test {
  protected:
    void SetUp() override { load(withStructs()); }
    // Called from SetUp(), after construction is complete, so an override in a derived fixture
    // takes effect. Calling it from the constructor would always reach this version.
    virtual bool withStructs() const { return true; }
    void TearDown() override {
        // Bridges are freed before scripts, because freeing a bridge still works on its script
        // instance: it clears the association there and the private slots of the linked script
        // objects.
        for (ZUVPlugInEntry *b : bridges)
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, b), ZUVPLUGIN_NOERR);
        for (ZUVPlugInEntry *s : scripts)
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, s), ZUVPLUGIN_NOERR);
    }
    // The order of steps matters: install the bundles, take the resource away if asked, then start
    // the engine, enumerate and load. A failed ASSERT only leaves this function, but as it is
    // called from SetUp(), the test framework then skips the test body.
    void load(bool withStructs) {
        installBundle(engine.folder.path(), "JavaScriptPlugIn", "", builtPlugInsFolder());
        installBundle(engine.folder.path(), "ScriptObjectBridge", "", builtPlugInsFolder());
        // The file has to go before the engine enumerates and loads the bundle, so that no 'init'
        // can find it.
        if (!withStructs)
            std::filesystem::remove(engine.folder.path() + "/ScriptObjectBridge.bundle/Contents/Resources/Structs.plist");
        ASSERT_EQ(engine.init(), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_enumPlugIns(&engine.engine, engine.folder.path().c_str()), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_loadAllPlugIns(&engine.engine, 1), ZUVPLUGIN_NOERR);
        // RTLD_NOLOAD gives a handle only if the library is already in the process. The functions
        // found below therefore belong to the very module the engine loaded and work on its state;
        // a wrong path yields null instead of a second load.
        void *module = dlopen(
            (engine.folder.path() + "/ScriptObjectBridge.bundle/Contents/Linux/ScriptObjectBridge.so").c_str(),
            RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr);
        g_bridge.throwWithError = reinterpret_cast<decltype(g_bridge.throwWithError)>(
            dlsym(module, "ZUVJavaScriptObjCBridge_throwJSExceptionWithError"));
        g_bridge.requireBridge = reinterpret_cast<decltype(g_bridge.requireBridge)>(
            dlsym(module, "ZUVJavaScriptObjCBridge_requireBridgeForContext"));
        g_bridge.getJSPii =
            reinterpret_cast<decltype(g_bridge.getJSPii)>(dlsym(module, "ZUVJavaScriptObjCBridge_getJSPii"));
        g_bridge.setPendingError = reinterpret_cast<decltype(g_bridge.setPendingError)>(
            dlsym(module, "ZUVJavaScriptObjCBridge_setPendingError"));
        // Drops only the reference that dlopen added. The engine's own load keeps the module
        // mapped, so the pointers stay usable for as long as the plug-in is loaded.
        dlclose(module);
        ASSERT_TRUE(g_bridge.throwWithError && g_bridge.requireBridge && g_bridge.getJSPii && g_bridge.setPendingError);
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failure is
    // recorded and null goes back to the caller, and only a real instance enters the list that
    // TearDown() frees.
    ZUVPlugInEntry *newScript() {
        ZUVPlugInEntry *s = ZUVJavaScript_createInstance(&engine.engine);
        EXPECT_NE(s, nullptr);
        if (s) scripts.push_back(s);
        return s;
    }
    // Makes the instance by plug-in name without sending 'init', so a test can look at the state
    // before it and choose the script and the thread for it.
    ZUVPlugInEntry *newBridge() {
        ZUVPlugInEntry *b = nullptr;
        EXPECT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&engine.engine, ZUVJAVASCRIPTOBJCBRIDGE_NAME, &b),
                  ZUVPLUGIN_NOERR);
        if (b) bridges.push_back(b);
        return b;
    }
    // For tests that check what freeing a bridge does. The entry leaves the list first; otherwise
    // TearDown() would free the same instance again.
    void freeBridge(ZUVPlugInEntry *b) {
        std::erase(bridges, b);
        EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, b), ZUVPLUGIN_NOERR);
    }
    // Sends 'init' with the script instance to attach to and returns the bridge's own error code,
    // so callers can check refusals too: a null script gives ZUVPLUGIN_PARAM_ERR, and a script
    // that already has a bridge gives ZUVPLUGIN_ALREADY_RUNNING_ERR.
    ZUVErr init(ZUVPlugInEntry *bridge, ZUVPlugInEntry *script) {
        SelectorBlock<ZUVJavaScriptObjCBridgeInitBridgeParams> b;
        b.p.m_jsPii = script;
        b.p.m_verbose = 0;
        return callSelector(&engine.engine, bridge, kInit, b);
    }
    // Reads the user value that the bridge keeps on the script instance, which is the address of
    // the attached bridge. A failed lookup and a value of zero both come back as 0, so 0 means
    // that no bridge is attached.
    uintptr_t association(ZUVPlugInEntry *script) {
        uintptr_t value = 0;
        return ZUVPlugInEngine_getPlugInUserValue(script, kZUVJavaScriptObjCBridgeUserValue, &value) ==
                       ZUVPLUGIN_NOERR
                   ? value
                   : 0;
    }
    // Runs the text and returns its last value as a string. An exception that leaves the script
    // fails the check here, so scripts that expect one catch it and return its text. A script null
    // reads as "null", while "<null>" means that no string could be made.
    std::string eval(ZUVPlugInEntry *script, const char *text) {
        ZUVJavaScriptValue value = 0;
        EXPECT_EQ(ZUVJavaScript_evaluateScript2(script, text, 0, "test.js", 1, &value), ZUVPLUGIN_NOERR) << text;
        char *t = ZUVJavaScript_valueToString(script, value);
        std::string out = t ? t : "<null>";
        // The string was allocated on the script instance, so it has to be freed through that same
        // instance.
        if (t) ZUVPlugInEngine_memFree(script, t);
        return out;
    }
    // The globals are shared by the instances of the plug-in, so what one bridge's 'init' loads
    // can be read through another. The cast relies on the entry belonging to the bridge plug-in.
    static ZUVJavaScriptObjCBridgeGlobals *globals(ZUVPlugInEntry *bridge) {
        return static_cast<ZUVJavaScriptObjCBridgeGlobals *>(bridge->m_globals);
    }

    EngineFixture engine;
    // The instances TearDown() still has to free. A test that makes a bridge in some other way
    // than newBridge() must add it here itself.
    std::vector<ZUVPlugInEntry *> scripts, bridges;
};

TEST_F(ScriptObjectBridge, IdentityAndSelectorSizes) {
    ZUVPlugInEntry *script = newScript();
    ZUVPlugInEntry *bridge = newBridge(); // 'tpin' has run
    ASSERT_TRUE(script && bridge);
    ZUVPlugInEntry *plugIn = nullptr;
    // The identity is checked on the plug-in's own entry, found by name, and not on the bridge
    // instance made above.
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, ZUVJAVASCRIPTOBJCBRIDGE_NAME, &plugIn), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, plugIn,
                   {"ScriptObjectBridge", "Bridges Objective-C classes to JavaScript", ZUV_FOURCC('P', 'L', 'U', 'G'),
                    ZUV_FOURCC('T', 'E', 'S', 'T'), uint32_t(sizeof(ZUVJavaScriptObjCBridgeGlobals)),
                    uint32_t(sizeof(ZUVJavaScriptObjCBridgeLocals)), "9DB73AC8-A525-4775-8A17-DFCB4E740098"},
                   {{kInit, 12},
                    {kZUVJavaScriptObjCBridgeRequire, 8},
                    {kZUVJavaScriptObjCBridgeRequireFramework, 20},
                    {kZUVJavaScriptObjCBridgeGetJSObjectForObjCObject, 20}});
    // the shared lock keeps its natural alignment inside the globals
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&globals(bridge)->m_lock) % alignof(ZUVCSMutex), 0u);
    // A selector the plug-in does not know must be refused with ZUVPLUGIN_NO_ANSWER_ERR and must
    // leave the block's stamp at zero, as if it had never been handled.
    SelectorBlock<uint32_t> unknown;
    EXPECT_EQ(callSelector(&engine.engine, bridge, ZUV_FOURCC('n', 'o', 'p', 'e'), unknown), ZUVPLUGIN_NO_ANSWER_ERR);
    EXPECT_EQ(unknown.stamp, 0u);
    EXPECT_EQ(init(bridge, nullptr), ZUVPLUGIN_PARAM_ERR);
}

TEST_F(ScriptObjectBridge, InitTwiceIsRefusedAndLoadsTheRegisteredStructures) {
    ZUVPlugInEntry *script = newScript();
    ZUVPlugInEntry *first = newBridge();
    ZUVPlugInEntry *second = newBridge();
    ASSERT_TRUE(script && first && second);
    // Making bridges does not load the structures: the flag is still 0 with two of them in place.
    // The first 'init' that succeeds turns it to 1 for both, since the globals are shared.
    EXPECT_EQ(globals(first)->m_initialised, 0);
    ASSERT_EQ(init(first, script), ZUVPLUGIN_NOERR);
    EXPECT_EQ(globals(first)->m_initialised, 1);
    EXPECT_EQ(association(script), uintptr_t(first));
    EXPECT_EQ(g_bridge.getJSPii(first), script);
    // The error is kept in this bridge's locals and not in the shared globals, so it belongs to
    // one instance. The call returns whether it was stored, not the stored code itself, and a null
    // bridge is refused.
    EXPECT_EQ(g_bridge.setPendingError(first, ZUVPLUGIN_TIMEOUT_ERR), ZUVPLUGIN_NOERR);
    EXPECT_EQ(static_cast<ZUVJavaScriptObjCBridgeLocals *>(first->m_locals)->m_pendingError, ZUVPLUGIN_TIMEOUT_ERR);
    EXPECT_EQ(g_bridge.setPendingError(nullptr, ZUVPLUGIN_TIMEOUT_ERR), ZUVPLUGIN_PARAM_ERR);

    // Taken after the first 'init', so the list already holds what that one defined. Comparing the
    // sorted names before and after the second 'init' shows that the refusal comes before anything
    // is added to the global object.
    const std::string before = eval(script, "Object.getOwnPropertyNames(this).sort().join()");
    EXPECT_EQ(init(second, script), ZUVPLUGIN_ALREADY_RUNNING_ERR);
    EXPECT_EQ(eval(script, "Object.getOwnPropertyNames(this).sort().join()"), before) << "defines nothing";
    // freeing the refused bridge leaves the first one's association alone
    freeBridge(second);
    EXPECT_EQ(association(script), uintptr_t(first));

    // "Structs": points, sizes, rectangles of four floats, the range
    struct Expect {
        // The sizes follow from the field types. A point is two 4-byte floats, so 8 bytes; a
        // rectangle is a point and a size, 8 + 8 = 16; a range is two 8-byte integers, also 16. A
        // rectangle counts as two fields, as its nested structures are not flattened.
        const char *name;
        uint32_t size;
        std::vector<std::string> fields;
    } expected[] = {{"NSPoint", 8, {"x", "y"}},         {"CGPoint", 8, {"x", "y"}},
                    {"NSSize", 8, {"width", "height"}}, {"CGSize", 8, {"width", "height"}},
                    {"NSRect", 16, {"origin", "size"}}, {"CGRect", 16, {"origin", "size"}},
                    {"NSRange", 16, {"location", "length"}}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        ZUVJavaScriptObjCBridgeStructDescription *d = nullptr;
        ASSERT_EQ(ZUVJavaScriptObjCBridge_getStructDescriptionForName(first, e.name, &d), ZUVPLUGIN_NOERR);
        EXPECT_EQ(d->m_size, e.size);
        // Has to stop the test on a mismatch, as the loop below indexes the field array by the
        // expected count.
        ASSERT_EQ(d->m_fieldCount, e.fields.size());
        for (size_t i = 0; i < e.fields.size(); ++i)
            EXPECT_STREQ(d->m_fields[i].m_name, e.fields[i].c_str());
    }
    ZUVJavaScriptObjCBridgeStructDescription *rect = nullptr;
    // The encoding names a registered structure, so the registered description itself comes back.
    // That is why m_owned is 0 and nothing is freed here, unlike the description of an anonymous
    // structure, which the caller has to free.
    ASSERT_EQ(ZUVJavaScriptObjCBridge_getStructDescriptionForObjCTypeEncoding(
                  first, "{CGRect={CGPoint=ff}{CGSize=ff}}", &rect),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(rect->m_owned, 0);
    // Collects the four floats of the rectangle in memory order. A nested field's offset counts
    // from the start of its own structure, so the parent's offset is added: height is at 4 inside
    // the size, the size is at 8, and the sum is 12.
    std::vector<std::string> leaves;
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < rect->m_fieldCount; ++i)
        for (uint32_t j = 0; j < rect->m_fields[i].m_nested->m_fieldCount; ++j) {
            const auto &leaf = rect->m_fields[i].m_nested->m_fields[j];
            leaves.emplace_back(leaf.m_name);
            offsets.push_back(rect->m_fields[i].m_offset + leaf.m_offset);
            EXPECT_EQ(leaf.m_kind, kZUVJavaScriptObjCBridgeFloat);
        }
    EXPECT_EQ(leaves, (std::vector<std::string>{"x", "y", "width", "height"}));
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 4, 8, 12}));
    ZUVJavaScriptObjCBridgeStructDescription *range = nullptr;
    ASSERT_EQ(ZUVJavaScriptObjCBridge_getStructDescriptionForName(first, "NSRange", &range), ZUVPLUGIN_NOERR);
    // The second field, length. Its 8-byte kind is what makes the range 16 bytes long with only
    // two fields.
    EXPECT_EQ(range->m_fields[1].m_kind, kZUVJavaScriptObjCBridgeUnsignedLongLong);
}

TEST_F(ScriptObjectBridge, AfterFreeInstanceANewBridgeCanBeMade) {
    ZUVPlugInEntry *script = newScript();
    ZUVPlugInEntry *first = newBridge();
    ASSERT_EQ(init(first, script), ZUVPLUGIN_NOERR);
    freeBridge(first);
    EXPECT_EQ(association(script), 0u);
    // the facade makes the bridge by name and sends it 'init'
    ZUVPlugInEntry *next = ZUVJavaScriptObjC_createInstanceWithJSPii(script);
    ASSERT_NE(next, nullptr);
    // This bridge did not come from newBridge(), so it is added by hand for TearDown() to free.
    bridges.push_back(next);
    EXPECT_EQ(association(script), uintptr_t(next));
    // The facade reports the refusal as null, and the script stays tied to the bridge it already
    // has.
    EXPECT_EQ(ZUVJavaScriptObjC_createInstanceWithJSPii(script), nullptr) << "one bridge per script instance";
    EXPECT_EQ(association(script), uintptr_t(next));
}

TEST_F(ScriptObjectBridge, FreeInstanceClearsThePrivateSlotsOfItsScriptObjects) {
    ZUVPlugInEntry *script = newScript();
    ZUVPlugInEntry *bridge = newBridge();
    ASSERT_EQ(init(bridge, script), ZUVPLUGIN_NOERR);
    auto *locals = static_cast<ZUVJavaScriptObjCBridgeLocals *>(bridge->m_locals);
    // a bridged object and a structure object, linked as the bridge links them
    JSObject *objects[2] = {};
    // The roots are registered by address, so this array has to stay in place until removeRoot
    // gets the same addresses at the end. Without the roots a collection could take the objects
    // before their slots are read back.
    ZUVJavaScriptValue rooted[2] = {};
    // Two distinct addresses to serve as the private pointers. They are not null, so a cleared
    // slot can be told from one that was left alone.
    int data[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(ZUVJavaScript_newObject(script, nullptr, nullptr, nullptr, 0, &objects[i]), ZUVPLUGIN_NOERR);
        rooted[i] = JS::ObjectValue(*objects[i]).asRawBits();
        ASSERT_EQ(ZUVJavaScript_addRoot(script, &rooted[i], "bridged"), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVJavaScript_setObjectPrivate(script, objects[i], &data[i]), ZUVPLUGIN_NOERR);
    }
    // The records are allocated on the bridge's entry, as the bridge's own would be, and zeroed so
    // that the fields not set here are null. The test does not free them; from here on they belong
    // to the bridge.
    void *memory = nullptr;
    ASSERT_EQ(ZUVPlugInEnginePrv_memZalloc(bridge, sizeof(ZUVJavaScriptObjCBridgeObjectLink), &memory, __FILE__,
                                           __LINE__),
              ZUVPLUGIN_NOERR);
    auto *link = static_cast<ZUVJavaScriptObjCBridgeObjectLink *>(memory);
    link->m_objcObject = &data[0];
    link->m_jsObject = objects[0];
    // Linked objects and structure objects sit in two separate lists of the locals. Freeing the
    // bridge has to walk both, so the test puts one object into each.
    xplLinkList_appendElem(&locals->m_objectLinks, &link->m_link);
    ASSERT_EQ(ZUVPlugInEnginePrv_memZalloc(bridge, sizeof(ZUVJavaScriptObjCBridgeStructObject), &memory, __FILE__,
                                           __LINE__),
              ZUVPLUGIN_NOERR);
    auto *element = static_cast<ZUVJavaScriptObjCBridgeStructObject *>(memory);
    element->m_jsObject = objects[1];
    xplLinkList_appendElem(&locals->m_structureObjects, &element->m_link);

    freeBridge(bridge);
    for (int i = 0; i < 2; ++i) {
        // Starts with the old pointer and not with null, so a read that succeeds without writing
        // anything would fail the check below.
        void *left = &data[i];
        EXPECT_EQ(ZUVJavaScript_getObjectPrivate(script, objects[i], &left), ZUVPLUGIN_NOERR);
        EXPECT_EQ(left, nullptr) << i;
        EXPECT_EQ(ZUVJavaScript_removeRoot(script, &rooted[i]), ZUVPLUGIN_NOERR);
    }
}

TEST_F(ScriptObjectBridge, ExceptionWithErrorCarriesTheEngineTextOfTheCode) {
    ZUVPlugInEntry *script = newScript();
    ZUVPlugInEntry *bridge = newBridge();
    ASSERT_EQ(init(bridge, script), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(script, failLookup, "failLookup"), ZUVPLUGIN_NOERR);
    char text[265];
    // The expected text is asked of the engine instead of being written out here, so the test
    // still holds when the wording changes.
    ASSERT_EQ(ZUVPlugInEngine_getErrorCString(&engine.engine, ZUVPLUGIN_NOT_FOUND_ERR, text, sizeof text),
              ZUVPLUGIN_NOERR);
    // With an empty text the comparison below would pass even if the exception left the engine's
    // part out.
    ASSERT_GT(std::strlen(text), 0u);
    EXPECT_EQ(eval(script, "try { failLookup(); 'no exception' } catch (e) { e.message }"),
              std::string("lookup of 7 failed: ") + text);

    // once the bridge is freed, the native reports it instead of using it
    freeBridge(bridge);
    EXPECT_EQ(eval(script, "try { failLookup(); 'no exception' } catch (e) { e.message }"),
              "failLookup: the object bridge of this script instance is gone");
}

// The bundle with its "Structs" resource removed.
class ScriptObjectBridgeWithoutStructs : public ScriptObjectBridge {
  protected:
    bool withStructs() const override { return false; }
};

TEST_F(ScriptObjectBridgeWithoutStructs, EveryInitFailsAndTheSharedStateStaysUninitialised) {
    ZUVPlugInEntry *script = newScript();
    ZUVPlugInEntry *bridge = newBridge();
    ASSERT_TRUE(script && bridge);
    // The first round uses the pair made above, the second a fresh pair on the same globals. If
    // the failed load had been marked as done, the second 'init' would wrongly succeed with no
    // structures registered.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ZUVPlugInEntry *b = attempt ? newBridge() : bridge;
        ZUVPlugInEntry *s = attempt ? newScript() : script;
        EXPECT_EQ(init(b, s), ZUVPLUGIN_NOT_FOUND_ERR);
        EXPECT_EQ(globals(b)->m_initialised, 0);
        EXPECT_EQ(copyOf(globals(b)->m_structures.m_count), 0u);
    }
}

TEST_F(ScriptObjectBridge, BridgesMadeOnSeveralThreadsShareOneLoad) {
    constexpr int kThreads = 4;
    std::vector<ZUVPlugInEntry *> s, b;
    // The instances are made one after another on this thread. Only the 'init' calls overlap, so
    // those are what compete for the shared load.
    for (int i = 0; i < kThreads; ++i) {
        s.push_back(newScript());
        b.push_back(newBridge());
    }
    // Preset to an error, so a thread that stored no result would show up as a failure. Each
    // thread writes just its own element and the vector does not grow meanwhile, so no lock is
    // needed.
    std::vector<ZUVErr> results(kThreads, ZUVPLUGIN_GENERIC_ERR);
    std::vector<std::thread> threads;
    // The index is captured by value, as the loop goes on changing it while the threads start. The
    // rest is captured by reference, which holds because all threads are joined before these
    // locals go away.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { results[i] = init(b[i], s[i]); });
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], ZUVPLUGIN_NOERR) << i;
        EXPECT_EQ(association(s[i]), uintptr_t(b[i]));
    }
    // Seven is the number of names in the structure test above: two points, two sizes, two
    // rectangles and the range. A second load adding its own entries would raise the count.
    EXPECT_EQ(copyOf(globals(b[0])->m_structures.m_count), 7u) << "registered once";
}


// ---- values, identity and class bridges -------------------------------------------------------

// The bundle's conversion and identity functions, looked up in the loaded bundle.
struct ValueFunctions {
    decltype(&ZUVJavaScriptObjCBridge_createObjCValueForJSValue) toObjC = nullptr;
    decltype(&ZUVJavaScriptObjCBridge_getJSValueForObjCValue) toJS = nullptr;
    decltype(&ZUVJavaScriptObjCBridge_getJSObjectForObjCObject) jsObjectFor = nullptr;
    decltype(&ZUVJavaScriptObjCBridge_getObjCObjectForJSObject) objcObjectFor = nullptr;
    decltype(&ZUVJavaScriptObjCBridge_JSEqualityOp) equality = nullptr;
};

// Work that must run on the script thread: a native of the script instance runs it.
std::function<void(JSContext *)> g_onScript;
// Runs whatever work is set and returns undefined to the script. It reports success even if a
// check in the work failed, because the test framework records that by itself.
bool runOnScript(JSContext *cx, unsigned argc, JS::Value *vp) {
    g_onScript(cx);
    JS::CallArgsFromVp(argc, vp).rval().setUndefined();
    return true;
}

// Adds one script with an attached bridge to the base fixture and a way to run test code inside a
// native call of that script. Tests that need the context or the conversion functions do their
// work through onScript().
class BridgedValues : public ScriptObjectBridge {
  protected:
    void SetUp() override {
        // Has to come first: the bundle must be loaded before its functions can be looked up, and
        // newScript() and newBridge() need the running engine.
        ScriptObjectBridge::SetUp();
        void *module = dlopen(
            (engine.folder.path() + "/ScriptObjectBridge.bundle/Contents/Linux/ScriptObjectBridge.so").c_str(),
            RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module, nullptr);
        // Takes the pointer type from the member it fills, so the cast cannot differ from the
        // declaration. Only the name has to be kept right by hand.
        auto sym = [&](auto &f, const char *name) { f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(module, name)); };
        sym(fn.toObjC, "ZUVJavaScriptObjCBridge_createObjCValueForJSValue");
        sym(fn.toJS, "ZUVJavaScriptObjCBridge_getJSValueForObjCValue");
        sym(fn.jsObjectFor, "ZUVJavaScriptObjCBridge_getJSObjectForObjCObject");
        sym(fn.objcObjectFor, "ZUVJavaScriptObjCBridge_getObjCObjectForJSObject");
        sym(fn.equality, "ZUVJavaScriptObjCBridge_JSEqualityOp");
        dlclose(module);
        ASSERT_TRUE(fn.toObjC && fn.toJS && fn.jsObjectFor && fn.objcObjectFor && fn.equality);
        script = newScript();
        bridge = newBridge();
        ASSERT_EQ(init(bridge, script), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVJavaScript_defineNativeFunction(script, runOnScript, "runOnScript"), ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        // The stored work may capture locals of the test body by reference, and those no longer
        // exist here. It is dropped before the instances are freed.
        g_onScript = nullptr;
        ScriptObjectBridge::TearDown();
    }
    // The work runs before this call returns, so it may capture the caller's locals by reference.
    // An ASSERT inside it leaves only the work, not the test, which then goes on after the call.
    void onScript(std::function<void(JSContext *)> work) {
        g_onScript = std::move(work);
        eval(script, "runOnScript()");
    }
    ValueFunctions fn;
    ZUVPlugInEntry *script = nullptr, *bridge = nullptr;
};

TEST_F(BridgedValues, ScriptValuesBecomeNativeValuesOfTheirKind) {
    struct Row {
        int32_t kind;
        const char *script;
        ZUVErr status;
        std::function<void(const void *buffer)> check;
    };
    // Builds a check that compares as many bytes as the expected value's type has. The type given
    // in each row therefore also states the width of the native value, for example two bytes for
    // uint16_t.
    auto bytesAre = [](auto expected) {
        return [expected](const void *buffer) {
            ASSERT_NE(buffer, nullptr);
            decltype(expected) got;
            std::memcpy(&got, buffer, sizeof got);
            EXPECT_EQ(got, expected);
        };
    };
    auto none = [](const void *buffer) { EXPECT_EQ(buffer, nullptr); };
    // A character comes from a string's first letter, so 'abc' gives 97, or from a boolean, but
    // not from a number. Integers drop the fraction towards zero and wrap to their width: 65537 -
    // 65536 = 1 for an unsigned short. Adding 4096 to 2 to the power 63 stays exact in a double
    // and lies above the signed range. A flag takes any of the truth of 'x' as 1, while the bool
    // kind refuses the number 1.
    const Row rows[] = {
        {kZUVJavaScriptObjCBridgeObject, "null", ZUVPLUGIN_NOERR, none},
        {kZUVJavaScriptObjCBridgeObject, "undefined", ZUVPLUGIN_NOERR, none},
        {kZUVJavaScriptObjCBridgeChar, "'abc'", ZUVPLUGIN_NOERR, bytesAre(uint8_t(97))},
        {kZUVJavaScriptObjCBridgeChar, "true", ZUVPLUGIN_NOERR, bytesAre(uint8_t(1))},
        {kZUVJavaScriptObjCBridgeChar, "65", ZUVPLUGIN_PARAM_ERR, none},
        {kZUVJavaScriptObjCBridgeInt, "3.9", ZUVPLUGIN_NOERR, bytesAre(int32_t(3))},
        {kZUVJavaScriptObjCBridgeInt, "-3.9", ZUVPLUGIN_NOERR, bytesAre(int32_t(-3))},
        {kZUVJavaScriptObjCBridgeInt, "'3'", ZUVPLUGIN_PARAM_ERR, none},
        {kZUVJavaScriptObjCBridgeUnsignedShort, "65537", ZUVPLUGIN_NOERR, bytesAre(uint16_t(1))},
        {kZUVJavaScriptObjCBridgeUnsignedLongLong, "Math.pow(2, 63) + 4096", ZUVPLUGIN_NOERR,
         bytesAre((uint64_t(1) << 63) + 4096)},
        {kZUVJavaScriptObjCBridgeBool, "1", ZUVPLUGIN_PARAM_ERR, none},
        {kZUVJavaScriptObjCBridgeFlag, "'x'", ZUVPLUGIN_NOERR, bytesAre(uint8_t(1))},
        {kZUVJavaScriptObjCBridgeCString, "'h\u00e9'", ZUVPLUGIN_NOERR,
         [](const void *buffer) {
             ASSERT_NE(buffer, nullptr);
             // The buffer holds a pointer to the characters, not the characters themselves. The
             // script's single character U+00E9 arrives as the two UTF-8 bytes c3 a9.
             EXPECT_STREQ(*static_cast<char *const *>(buffer), "h\xc3\xa9");
         }},
        {kZUVJavaScriptObjCBridgeObject, "new Date(1500)", ZUVPLUGIN_NOERR,
         [](const void *buffer) {
             ASSERT_NE(buffer, nullptr);
             auto *date = dynamic_cast<zuv::objc::Date *>(*static_cast<zuv::objc::Object *const *>(buffer));
             ASSERT_NE(date, nullptr);
             // Script dates count milliseconds and the native date counts seconds, so 1500 becomes
             // 1.5.
             EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), 1.5);
         }},
        {kZUVJavaScriptObjCBridgeObject, "'text'", ZUVPLUGIN_NOERR,
         [](const void *buffer) {
             ASSERT_NE(buffer, nullptr);
             auto *string = dynamic_cast<zuv::objc::String *>(*static_cast<zuv::objc::Object *const *>(buffer));
             ASSERT_NE(string, nullptr);
             EXPECT_EQ(string->text(), "text");
         }},
        {kZUVJavaScriptObjCBridgeObject, "({})", ZUVPLUGIN_NOT_FOUND_ERR, none},
    };
    for (const Row &row : rows) {
        ZUVJavaScriptValue value = 0;
        ASSERT_EQ(ZUVJavaScript_evaluateScript2(script, row.script, 0, "row.js", 1, &value), ZUVPLUGIN_NOERR);
        // The conversion runs inside a second script evaluation, which may collect garbage. The
        // root keeps the row's string or object alive until then.
        ASSERT_EQ(ZUVJavaScript_addRoot(script, &value, "row"), ZUVPLUGIN_NOERR);
        onScript([&](JSContext *) {
            // Autoreleased objects made by the conversion live until the pool ends with this
            // block, so the row's check has to run inside it.
            zuv::objc::AutoreleasePool pool;
            ZUVJavaScriptObjCBridgeFieldDescription field{};
            field.m_kind = row.kind;
            // Starts as a pointer that is neither null nor valid. Rows that expect null thereby
            // prove that the function clears it itself, both for null and undefined and on an
            // error.
            void *buffer = reinterpret_cast<void *>(1);
            EXPECT_EQ(fn.toObjC(bridge, &field, value, &buffer), row.status) << row.script;
            SCOPED_TRACE(row.script);
            row.check(buffer);
            // A buffer that comes back belongs to the caller and was allocated on the bridge. A
            // null one means there is nothing to free.
            if (buffer) EXPECT_EQ(ZUVPlugInEngine_memFree(bridge, buffer), ZUVPLUGIN_NOERR);
        });
        EXPECT_EQ(ZUVJavaScript_removeRoot(script, &value), ZUVPLUGIN_NOERR);
    }
}

TEST_F(BridgedValues, NativeValuesBecomeScriptValuesAndOutOfRangeIntegersBecomeZero) {
    struct Row {
        ZUVJavaScriptObjCBridgeValue value;
        std::string text; // of the script value
    };
    auto of = [](int32_t kind, auto set) {
        ZUVJavaScriptObjCBridgeValue v{};
        v.m_kind = kind;
        set(v);
        return v;
    };
    // A script number holds whole numbers without gaps only up to 2 to the power 53, so that value
    // becomes 0 in both directions, while one less, 9007199254740991, passes. 4000000000 is above
    // the signed 32-bit limit and must not turn negative. A char becomes a string of one
    // character, and a flag byte of 2 reads as false.
    const Row rows[] = {
        {of(kZUVJavaScriptObjCBridgeUnsignedLongLong, [](auto &v) { v.m_value.m_unsignedLongLong = 1ull << 53; }), "0"},
        {of(kZUVJavaScriptObjCBridgeUnsignedLongLong,
            [](auto &v) { v.m_value.m_unsignedLongLong = (1ull << 53) - 1; }),
         "9007199254740991"},
        {of(kZUVJavaScriptObjCBridgeLongLong, [](auto &v) { v.m_value.m_longLong = -(1ll << 53); }), "0"},
        {of(kZUVJavaScriptObjCBridgeLongLong, [](auto &v) { v.m_value.m_longLong = 1 - (1ll << 53); }),
         "-9007199254740991"},
        {of(kZUVJavaScriptObjCBridgeChar, [](auto &v) { v.m_value.m_char = 7; }), "1:7"},
        {of(kZUVJavaScriptObjCBridgeUnsignedInt, [](auto &v) { v.m_value.m_unsignedInt = 4000000000u; }),
         "4000000000"},
        {of(kZUVJavaScriptObjCBridgeFlag, [](auto &v) { v.m_value.m_bool = 2; }), "false"},
        {of(kZUVJavaScriptObjCBridgeCString, [](auto &v) { v.m_value.m_cString = nullptr; }), "null"},
        {of(kZUVJavaScriptObjCBridgeVoid, [](auto &) {}), "undefined"},
    };
    for (const Row &row : rows) {
        ZUVJavaScriptValue out = kZUVJavaScriptValueFalse;
        onScript([&](JSContext *) { EXPECT_EQ(fn.toJS(bridge, &row.value, &out), ZUVPLUGIN_NOERR); });
        const JS::Value v = JS::Value::fromRawBits(out);
        std::string text;
        // Strings are shown as their length and the code of the first character, because character
        // 7 cannot be printed. "1:7" is thus a one-character string with code 7.
        if (v.isString()) {
            JSLinearString *s = JS_ASSERT_STRING_IS_LINEAR(v.toString());
            text = std::to_string(JS::GetLinearStringLength(s)) + ":" +
                   std::to_string(int(JS::GetLinearStringCharAt(s, 0)));
        } else {
            char *t = ZUVJavaScript_valueToString(script, out);
            text = t ? t : "?";
            if (t) ZUVPlugInEngine_memFree(script, t);
        }
        EXPECT_EQ(text, row.text) << "kind " << row.value.m_kind;
    }
    // a nil object leaves the caller's preset value
    ZUVJavaScriptObjCBridgeValue nil{};
    nil.m_kind = kZUVJavaScriptObjCBridgeObject;
    ZUVJavaScriptValue preset = kZUVJavaScriptValueFalse;
    onScript([&](JSContext *) { EXPECT_EQ(fn.toJS(bridge, &nil, &preset), ZUVPLUGIN_NOERR); });
    EXPECT_EQ(preset, kZUVJavaScriptValueFalse);
}

TEST_F(BridgedValues, OneScriptObjectPerObjectWhileItLivesAndOneReleaseWhenItIsCollected) {
    // The test owns one reference from here to the last line, so the counts below are always this
    // one plus what the bridge holds.
    zuv::objc::String *text = zuv::objc::String::create("identity");
    JSObject *never = reinterpret_cast<JSObject *>(1);
    // With 0 the call only looks for an existing script object. There is none yet, so it reports
    // an error and clears the result, which was preset to a pointer that is not null. With 1, used
    // further down, a missing one is made.
    EXPECT_EQ(fn.jsObjectFor(bridge, 0, text, &never), ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(never, nullptr);
    ZUVJavaScriptValue first = 0, second = 0;
    ZUVJavaScriptObjCBridgeValue value{};
    value.m_kind = kZUVJavaScriptObjCBridgeObject;
    value.m_value.m_object = text;
    onScript([&](JSContext *) { EXPECT_EQ(fn.toJS(bridge, &value, &first), ZUVPLUGIN_NOERR); });
    // Without the root the script object could be collected before the second conversion. That one
    // would then make a new object, and the comparison of the two values would mean nothing.
    ASSERT_EQ(ZUVJavaScript_addRoot(script, &first, "first"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text->retainCount(), 2u) << "the script object holds one reference";
    onScript([&](JSContext *) { EXPECT_EQ(fn.toJS(bridge, &value, &second), ZUVPLUGIN_NOERR); });
    EXPECT_EQ(first, second) << "the same script object";
    EXPECT_EQ(text->retainCount(), 2u);
    void *back = nullptr;
    EXPECT_EQ(fn.objcObjectFor(bridge, 0, &JS::Value::fromRawBits(first).toObject(), &back), ZUVPLUGIN_NOERR);
    EXPECT_EQ(back, text);
    EXPECT_EQ(ZUVJavaScript_removeRoot(script, &first), ZUVPLUGIN_NOERR);
    // The root was the last thing keeping the script object, so this collection runs its
    // finaliser. The finaliser takes the link out and gives back the one native reference,
    // bringing the count from 2 to 1.
    ASSERT_EQ(ZUVJavaScript_garbageCollect(script), ZUVPLUGIN_NOERR);
    JSObject *gone = nullptr;
    EXPECT_EQ(fn.jsObjectFor(bridge, 0, text, &gone), ZUVPLUGIN_NOT_FOUND_ERR) << "the finaliser removed the link";
    EXPECT_EQ(text->retainCount(), 1u) << "released once";
    // linked again, then the bridge goes first: it gives the reference up too
    JSObject *again = nullptr;
    EXPECT_EQ(fn.jsObjectFor(bridge, 1, text, &again), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text->retainCount(), 2u);
    // The script object made just above has not been finalised when the bridge goes. The bridge
    // itself must therefore release the reference, or the count would stay at 2.
    freeBridge(bridge);
    EXPECT_EQ(text->retainCount(), 1u);
    text->release();
}

TEST_F(BridgedValues, RequiredClassesGetOneBridgeAndAGlobalConstructor) {
    EXPECT_EQ(eval(script, "requireObjCClass('NSMutableArray')"), "true");
    int32_t count = 0;
    ASSERT_EQ(xplHashMap_getSize(&globals(bridge)->m_classBridges, &count), 0);
    // The baseline is the count after the first request, not a fixed number, so the test does not
    // depend on how many class bridges one request adds.
    const int32_t afterFirst = count;
    // The first operand is true again for a class that is already bridged, so the whole expression
    // gives the type of the global constructor.
    EXPECT_EQ(eval(script, "requireObjCClass('NSMutableArray') && typeof NSMutableArray"), "function");
    ASSERT_EQ(xplHashMap_getSize(&globals(bridge)->m_classBridges, &count), 0);
    EXPECT_EQ(count, afterFirst) << "no second class bridge";
    EXPECT_EQ(eval(script, "var a = new NSMutableArray(); String(a).indexOf('<NSMutableArray: ') == 0"), "true");
    EXPECT_EQ(eval(script, "String(NSMutableArray.prototype)"), "NSMutableArray");
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message. What follows the last colon is not compared.
    EXPECT_EQ(eval(script, "try { requireObjCClass('NoSuchClass') } catch (e) { String(e) }")
                  .rfind("Error: requireObjCClass(): error while calling ZUVJavaScriptObjCBridge_require(): ", 0),
              0u);
    // If the argument were converted to a string, its toString would throw 1 and the catch would
    // return "1". Getting the usage message shows that the argument was refused before any
    // conversion.
    EXPECT_EQ(eval(script, "try { requireObjCClass({toString() { throw 1 }}) } catch (e) { String(e) }"),
              "Error: requireObjCClass(): call with (className)")
        << "a name that is no string is never read";
}

TEST_F(BridgedValues, EqualityComparesObjectsThroughIsEqual) {
    // The first two are separate objects with the same text. A comparison of addresses would call
    // them different, so only one that looks at the contents passes.
    zuv::objc::String *a = zuv::objc::String::create("same"), *b = zuv::objc::String::create("same"),
                      *c = zuv::objc::String::create("other");
    onScript([&](JSContext *cx) {
        JSObject *objects[3] = {};
        zuv::objc::Object *natives[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) ASSERT_EQ(fn.jsObjectFor(bridge, 1, natives[i], &objects[i]), ZUVPLUGIN_NOERR);
        // Later calls in this block allocate new script objects and may start a collection, so the
        // object compared each time is kept rooted.
        JS::RootedObject first(cx, objects[0]);
        // Preset to the opposite of the first expected answer. The expected answers then alternate
        // between false and true, so a call that wrote nothing would leave the wrong value behind.
        bool equal = true;
        EXPECT_TRUE(fn.equality(cx, first, JS::NullValue().asRawBits(), &equal));
        EXPECT_FALSE(equal) << "null is not equal, and the comparison succeeds";
        EXPECT_TRUE(fn.equality(cx, first, JS::ObjectValue(*objects[1]).asRawBits(), &equal));
        EXPECT_TRUE(equal) << "two equal strings";
        EXPECT_TRUE(fn.equality(cx, first, JS::ObjectValue(*objects[2]).asRawBits(), &equal));
        EXPECT_FALSE(equal);
        // objects of other classes are not equal; their slots are never read as the bridge's
        JSObject *others[2] = {JS_NewPlainObject(cx), JS::NewDateObject(cx, JS::TimeClip(5))};
        for (JSObject *other : others) {
            ASSERT_NE(other, nullptr);
            // Set back to true for each object, as the answer before it was false and would hide a
            // call that writes nothing.
            equal = true;
            EXPECT_TRUE(fn.equality(cx, first, JS::ObjectValue(*other).asRawBits(), &equal));
            EXPECT_FALSE(equal);
        }
    });
    // Freed while the script objects still exist. Each string had one reference from the test and
    // one from the bridge, and only the test's may be left.
    freeBridge(bridge);
    for (auto *s : {a, b, c}) {
        EXPECT_EQ(s->retainCount(), 1u);
        s->release();
    }
}


TEST_F(BridgedValues, StructureObjectsOfRegisteredStructures) {
    struct Row {
        const char *script;
        const char *expected;
    };
    // The rows run in order in one script and share its variables, so r, m and p carry over and a
    // row cannot be moved or dropped on its own. Casting the 8-byte point to a size works because
    // both are 8 bytes, while the 16-byte rectangle is refused. After the cast p still has only
    // the properties x and y, so p.width is undefined and reading p.x finds no field of that name.
    const Row rows[] = {
        {"var r = new Struct('NSRect'); [r.origin.x, r.origin.y, r.size.width, r.size.height].join()", "0,0,0,0"},
        {"String(r) + ' ' + r.valueOf()", "[struct NSRect] [struct NSRect]"},
        {"Object.keys(r).join()", "origin,size"},
        {"var m = NSMakeRect(1, 2, 3, 4); m.size.width", "3"},
        {"[m.origin.x, m.origin.y, m.size.height, String(CGRectMake(0, 0, 1, 1))].join()", "1,2,4,[struct CGRect]"},
        // a view writes into its parent's bytes, and keeps the parent alive
        {"m.size.width = 7; m.size.width", "7"},
        {"m.size = NSMakeSize(5, 6); [m.size.width, m.size.height].join()", "5,6"},
        // the properties stay those of the point; its accessors read the size's fields now
        {"var p = NSMakePoint(1, 2); castStruct(p, 'NSSize') === p && String(p) + p.width", "[struct NSSize]undefined"},
        {"try { p.x } catch (e) { String(e) }", "Error: field description not found"},
        {"try { castStruct(p, 'NSRect') } catch (e) { String(e) }",
         "Error: struct size mismatch (is 8, but should be 16)"},
        {"try { NSMakePoint(1) } catch (e) { String(e) }", "Error: NSMakePoint requires 2 arguments"},
        {"NSMakeRange(3, 4).length", "4"},
        {"try { NSMakeRect(1, 2, 3) } catch (e) { String(e) }", "Error: NSMakeRect: call with (x, y, width, height)"},
        {"try { new Struct() } catch (e) { String(e) }", "Error: call with new JSStruct(structName)"},
        {"try { new Struct({toString() { throw 1 }}) } catch (e) { String(e) }",
         "Error: call with new JSStruct(structName)"},
        {"try { new Struct('NoSuch') } catch (e) { String(e).indexOf('Error: unable to find struct description for NoSuch: ') }",
         "0"},
        {"try { castStruct(p) } catch (e) { String(e) }", "Error: call with castStruct(struct, structName)"},
        {"var q = NSMakePoint(1, 2); try { q.x = 'x' } catch (e) { String(e) }", "Error: number expected"},
    };
    for (const Row &row : rows) EXPECT_EQ(eval(script, row.script), row.expected) << row.script;
    // a view writes into its parent's bytes, and keeps the parent alive
    EXPECT_EQ(eval(script, "var s = NSMakeRect(1, 2, 3, 4).size; s.width = 9.5; 1"), "1");
    // The rectangle has no variable of its own; only the view s refers to it. If the view did not
    // keep its parent alive, this collection would free the bytes that the next line reads.
    ASSERT_EQ(ZUVJavaScript_garbageCollect(script), ZUVPLUGIN_NOERR);
    EXPECT_EQ(eval(script, "s.width + ',' + s"), "9.5,[struct NSSize]");
}

TEST_F(BridgedValues, StructureValuesCrossBothWaysAndAnonymousOnesHaveTheirText) {
    // an anonymous structure with a C string field, from its encoding
    decltype(&ZUVJavaScriptObjCBridge_getStructDescriptionForObjCTypeEncoding) describe = nullptr;
    void *module = dlopen(
        (engine.folder.path() + "/ScriptObjectBridge.bundle/Contents/Linux/ScriptObjectBridge.so").c_str(),
        RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    // Looked up in the loaded bundle by name like the others, so the description is made by the
    // same module that converts with it.
    describe = reinterpret_cast<decltype(describe)>(dlsym(module, "ZUVJavaScriptObjCBridge_getStructDescriptionForObjCTypeEncoding"));
    auto freeDescription = reinterpret_cast<decltype(&ZUVJavaScriptObjCBridge_freeStructDescription)>(
        dlsym(module, "ZUVJavaScriptObjCBridge_freeStructDescription"));
    dlclose(module);
    ASSERT_TRUE(describe && freeDescription);
    ZUVJavaScriptObjCBridgeStructDescription *d = nullptr;
    // The question mark stands where a structure name would be, so no registered structure is
    // meant and a description is made for this call. The test owns it and frees it in its last
    // line. The fields are a C string and an int.
    ASSERT_EQ(describe(bridge, "{?=*i}", &d), ZUVPLUGIN_NOERR);
    // Matches the encoding field by field: the pointer fills bytes 0 to 7 and the int starts at 8.
    // The copy out of the buffer near the end relies on the same offset.
    struct {
        const char *text;
        int32_t number;
    } native = {nullptr, 42};
    ZUVJavaScriptValue made = 0;
    onScript([&](JSContext *) {
        ZUVJavaScriptObjCBridgeValue v{};
        v.m_kind = kZUVJavaScriptObjCBridgeStructure;
        v.m_value.m_struct.m_description = d;
        v.m_value.m_struct.m_data = &native;
        EXPECT_EQ(fn.toJS(bridge, &v, &made), ZUVPLUGIN_NOERR);
    });
    ASSERT_EQ(ZUVJavaScript_addRoot(script, &made, "made"), ZUVPLUGIN_NOERR);
    ZUVJavaScriptValue global = 0;
    // At the top level of a script this is the global object, which is needed to give the
    // structure object a name that later scripts can use.
    ASSERT_EQ(ZUVJavaScript_evaluateScript2(script, "this", 0, "t.js", 1, &global), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_defineProperty(script, &JS::Value::fromRawBits(global).toObject(), "anon", made, nullptr,
                                           nullptr, 0),
              ZUVPLUGIN_NOERR);
    // The encoding carries no field names, so the fields are reached by index.
    EXPECT_EQ(eval(script, "String(anon) + ' ' + anon[0] + ' ' + anon[1]"), "[struct (anonymous)] null 42")
        << "a null C string field reads as null";
    // A number stored in a C string field turns into text with six decimals, and reading it back
    // gives that string and not the number.
    EXPECT_EQ(eval(script, "anon[0] = 2.5; anon[0]"), "2.500000");
    EXPECT_EQ(eval(script, "anon[0] = 'named'; anon[1] = 7; anon[0]"), "named");
    EXPECT_EQ(eval(script, "try { anon[2] } catch (e) { String(e) }"), "undefined")
        << "no property of that index is defined";
    onScript([&](JSContext *) {
        void *buffer = nullptr;
        ZUVJavaScriptObjCBridgeFieldDescription field{};
        field.m_kind = kZUVJavaScriptObjCBridgeStructure;
        // For a structure the kind alone does not say how to lay out the bytes; the nested
        // description supplies the fields and their offsets.
        field.m_nested = d;
        EXPECT_EQ(fn.toObjC(bridge, &field, made, &buffer), ZUVPLUGIN_NOERR);
        ASSERT_NE(buffer, nullptr);
        char *text = nullptr;
        int32_t number = 0;
        // The buffer is plain bytes laid out like the structure above, so each field is copied out
        // from its offset. The pointer is needed as a variable anyway, because its text is freed
        // separately.
        std::memcpy(&text, buffer, sizeof text);
        std::memcpy(&number, static_cast<char *>(buffer) + 8, sizeof number);
        EXPECT_STREQ(text, "named");
        EXPECT_EQ(number, 7);
        // The conversion made its own copy of the text in a second block. Freeing only the
        // structure's buffer would leave that block allocated on the bridge.
        EXPECT_EQ(ZUVPlugInEngine_memFree(bridge, text), ZUVPLUGIN_NOERR);
        EXPECT_EQ(ZUVPlugInEngine_memFree(bridge, buffer), ZUVPLUGIN_NOERR);
    });
    EXPECT_EQ(ZUVJavaScript_removeRoot(script, &made), ZUVPLUGIN_NOERR);
    EXPECT_EQ(freeDescription(bridge, d), ZUVPLUGIN_NOERR);
}


// Objects of a test class that count how many of them live.
std::atomic<int> g_liveProbes{0};
// Counts itself in its constructor and destructor, so a missing release shows as a number that
// stays too high and an extra one as a number that drops too low.
class CountedProbe : public zuv::objc::Object {
  public:
    explicit CountedProbe(zuv::objc::Class *cls) : Object(cls) { ++g_liveProbes; }

  protected:
    // Protected, so an object ends through its reference count and cannot be deleted directly.
    ~CountedProbe() override { --g_liveProbes; }
};
zuv::objc::Class *countedProbeClass() {
    // The static makes sure that the class is built and committed once, however often the function
    // is called. Its factory makes the counting objects when a script calls new on the bridged
    // class.
    static zuv::objc::Class *cls = zuv::objc::ClassBuilder("ZUVCountedProbe")
                                       .superclass("NSObject")
                                       .factory([](zuv::objc::Class *c) -> zuv::objc::Object * { return new CountedProbe(c); })
                                       .commit();
    return cls;
}

// toNative(value): the value as a native object and back, through the bridge.
ValueFunctions *g_fn = nullptr;
// Turns its argument into a native object and that object back into a script value. A string gets
// a new native object on each call, while an object that already wraps a native one comes back as
// the same script object.
bool toNativeAndBack(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = g_bridge.requireBridge(cx, "toNative");
    if (!bridge) return false;
    // One pool for each call, so what a conversion autoreleases is gone when the native returns.
    // Across the loop's 100000 calls it would otherwise pile up.
    zuv::objc::AutoreleasePool pool;
    ZUVJavaScriptObjCBridgeFieldDescription field{};
    field.m_kind = kZUVJavaScriptObjCBridgeObject;
    void *buffer = nullptr;
    // A null buffer counts as a failure too, as there is then no object to send back. Calling this
    // with null or undefined therefore does not succeed.
    if (g_fn->toObjC(bridge, &field, args.get(0).asRawBits(), &buffer) != ZUVPLUGIN_NOERR || !buffer) return false;
    ZUVJavaScriptObjCBridgeValue value{};
    value.m_kind = kZUVJavaScriptObjCBridgeObject;
    // The buffer only carries the object's pointer. That pointer is copied out first, so the
    // buffer can be freed at once while the object itself lives on.
    std::memcpy(&value.m_value.m_object, buffer, sizeof(void *));
    ZUVPlugInEngine_memFree(bridge, buffer);
    ZUVJavaScriptValue out = kZUVJavaScriptValueUndefined;
    if (g_fn->toJS(bridge, &value, &out) != ZUVPLUGIN_NOERR) return false;
    args.rval().set(JS::Value::fromRawBits(out));
    return true;
}

// collect(): a full collection from inside the script.
bool collectNow(JSContext *cx, unsigned argc, JS::Value *vp) {
    // The result is set before the collection, so the call frame already holds a proper value
    // while the collector runs.
    JS::CallArgsFromVp(argc, vp).rval().setUndefined();
    return ZUVJavaScript_garbageCollect(ZUVJavaScript_getInstance(cx)) == ZUVPLUGIN_NOERR;
}

TEST_F(BridgedValues, ALongLoopOfObjectsAndStructuresReleasesEveryNativeObject) {
    ASSERT_NE(countedProbeClass(), nullptr);
    // The native has no access to the fixture, so it reaches the conversion functions through this
    // pointer. It is good for this test only, as it points into the fixture.
    g_fn = &fn;
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(script, toNativeAndBack, "toNative"), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(script, collectNow, "collect"), ZUVPLUGIN_NOERR);
    // The loop is long on purpose; under a sanitizer on a busy machine it can
    // outlast a script's default time limit, which is not what this test is about.
    ASSERT_EQ(ZUVJavaScript_setTimeLimit(script, 0), ZUVPLUGIN_NOERR);
    // The counter is shared by the whole process, so the checks compare with this starting value
    // instead of zero.
    const int before = g_liveProbes;
    EXPECT_EQ(eval(script, "requireObjCClass('ZUVCountedProbe') && requireObjCClass('NSMutableArray')"), "true");
    // Each round adds a width of 2, so 100000 rounds give 200000, and the last string is "text
    // 99999". Probes are kept for i = 0, 10000 and so on up to 90000, which makes ten. p is set to
    // null at the end because it would otherwise hold the probe of the last round as an eleventh.
    EXPECT_EQ(eval(script, R"(var kept = [], sum = 0;
        for (var i = 0; i < 100000; ++i) {
            var r = NSMakeRect(i, 0, 1, 1);
            r.size.width = 2;
            sum += r.size.width;
            var s = toNative('text ' + i);
            var a = new NSMutableArray();
            var p = new ZUVCountedProbe();
            if (i % 10000 == 0) kept.push(p);
            // the engine's managed memory frees by search: collections keep the live blocks few
            if (i % 500 == 499) collect();
        }
        var out = sum + ',' + String(s) + ',' + (toNative(kept[0]) === kept[0]);
        p = null;
        out)"),
              "200000,text 99999,true");
    ASSERT_EQ(ZUVJavaScript_garbageCollect(script), ZUVPLUGIN_NOERR);
    EXPECT_EQ(g_liveProbes - before, 10) << "the kept objects live, every other one was released";
    auto *locals = static_cast<ZUVJavaScriptObjCBridgeLocals *>(bridge->m_locals);
    // The loop makes at least one structure object in each round, so a list that kept the dead
    // ones would hold 100000 or more. The limit leaves room for those made since the last
    // collection.
    EXPECT_LT(locals->m_structureObjects.m_count, 1000u) << "collected structures left the list";
    // The kept array still holds ten script objects at this point. Their native objects have to go
    // with the bridge, without waiting for the collector.
    freeBridge(bridge);
    EXPECT_EQ(g_liveProbes, before) << "the bridge gave up the rest";
    // Lets go of those script objects only after the bridge is gone. Their finalisers then run
    // without it and must not release the native objects a second time, which would push the count
    // below its starting value.
    EXPECT_EQ(eval(script, "kept = null; 1"), "1");
    ASSERT_EQ(ZUVJavaScript_garbageCollect(script), ZUVPLUGIN_NOERR);
    EXPECT_EQ(g_liveProbes, before);
}

} // namespace
