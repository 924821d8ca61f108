// The ScriptObjectBridge bundle: identity, selectors, the shared state of the
// loaded plug-in, one bridge instance per script instance, the script globals
// 'init' defines, and how natives find their bridge and report errors.
#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridge.h"

#include "platform/base/ZUVBundle.h"
#include "scripting/ZUVJavaScriptAPI.h"
#include "platform/objc/ZUVObjCRuntime.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"
#include "platform/base/ZUVPropertyList.h"

#include <jsapi.h>
#include <js/CallArgs.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

using namespace zuv::objcbridge;
using zuv::plugin::Handler;
using zuv::plugin::onEntry;
using zuv::plugin::readParam;
using zuv::plugin::Route;
using zuv::plugin::writeParam;

namespace {

// ---- the script globals 'init' defines ------------------------------------------------------
// In the order scripts see them; the structure creation functions follow the
// table, one per registered structure that names one.
struct ScriptGlobal {
    // Also passed to define as its last argument, so one function can serve several rows.
    const char *name;
    // An error from here ends defineScriptGlobals at once; globals defined by earlier rows stay in
    // place.
    ZUVErr (*define)(ZUVPlugInEntry *bridge, ZUVJavaScriptObjCBridgeLocals *locals, const char *name);
};
// requireObjCClass(className): the class's constructor becomes a global.
bool ZUVJavaScriptObjCBridge_JSNative_requireObjCClass(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, "requireObjCClass()");
    if (!bridge) return false;
    // only a string is read as a name
    if (args.length() != 1 || !args[0].isString())
        return ZUVJavaScript_throwException(ZUVJavaScriptObjCBridge_getJSPii(bridge),
                                            "requireObjCClass(): call with (className)");
    // Rooted because the encoding below may trigger a garbage collection, which could move or free
    // a string held by a bare pointer.
    JS::RootedString string(cx, args[0].toString());
    JS::UniqueChars name = JS_EncodeStringToUTF8(cx, string);
    // A null result comes with the engine's own error already set on the context, so no second one
    // is thrown.
    if (!name) return false;
    const ZUVErr err = ZUVJavaScriptObjCBridge_require(bridge, name.get());
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(
            bridge, err, "requireObjCClass(): error while calling ZUVJavaScriptObjCBridge_require()");
    args.rval().setBoolean(true);
    return true;
}

// The function goes to the script instance in m_jsPii, so initBridge has to store that field
// before any global is defined.
ZUVErr defineNative(ZUVJavaScriptNative native, ZUVJavaScriptObjCBridgeLocals *locals, const char *name) {
    return ZUVJavaScript_defineNativeFunction(locals->m_jsPii, native, name);
}

// The global's name also selects its native, so a row that uses this function needs a name
// structNative knows.
ZUVErr defineStructNative(ZUVPlugInEntry *, ZUVJavaScriptObjCBridgeLocals *locals, const char *name) {
    return defineNative(structNative(name), locals, name);
}

// The same scheme for the three callback rows, with callbackNative doing the lookup.
ZUVErr defineCallbackNative(ZUVPlugInEntry *, ZUVJavaScriptObjCBridgeLocals *locals, const char *name) {
    return defineNative(callbackNative(name), locals, name);
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// ScriptGlobal; one with a capture would not compile here.
const ScriptGlobal kScriptGlobals[] = {
    // the structure class, with "toString" and "valueOf" on its prototype
    {"Struct", [](ZUVPlugInEntry *bridge, ZUVJavaScriptObjCBridgeLocals *locals,
                  const char *) { return defineStructGlobals(bridge, locals); }},
    {"NSMakeRect", defineStructNative},
    {"CGRectMake", defineStructNative},
    {"requireObjCClass",
     [](ZUVPlugInEntry *, ZUVJavaScriptObjCBridgeLocals *locals, const char *name) {
         return defineNative(ZUVJavaScriptObjCBridge_JSNative_requireObjCClass, locals, name);
     }},
    {"requireObjCFramework", [](ZUVPlugInEntry *, ZUVJavaScriptObjCBridgeLocals *locals,
                                const char *name) { return defineNative(frameworkNative(), locals, name); }},
    {"createObjCCallbackObject", defineCallbackNative},
    {"addObjCCallbackForIBAction", defineCallbackNative},
    {"addObjCCallbackForProtocol", defineCallbackNative},
    {"castStruct", defineStructNative},
};

// Defines the fixed table first and the structure creation functions after it, so the structures
// must be registered by then; initBridge runs initShared before this call. The first error ends
// the work and becomes the answer of initBridge.
ZUVErr defineScriptGlobals(ZUVPlugInEntry *bridge, ZUVJavaScriptObjCBridgeLocals *locals) {
    for (const ScriptGlobal &global : kScriptGlobals) {
        const ZUVErr err = global.define(bridge, locals, global.name);
        if (err != ZUVPLUGIN_NOERR) return err;
    }
    ZUVJavaScriptObjCBridgeGlobals *globals = globalsOf(bridge);
    // the names are copied out under the lock, then defined without it (the definitions run on the script thread)
    std::vector<std::string> names;
    if (zuvCSMutex_lock(&globals->m_lock) != ZUVPLUGIN_NOERR) return ZUVPLUGIN_LOCK_ERR;
    // The head is only a link, and its m_next is the first entry. Casting a link to its entry
    // works only while the link sits at the very start of the entry.
    for (xplLinkElem *e = globals->m_structures.m_next; e; e = e->m_next) {
        auto *entry = reinterpret_cast<ZUVJavaScriptObjCBridgeStructEntry *>(e);
        if (entry->m_creationFunctionName) names.emplace_back(entry->m_creationFunctionName);
    }
    zuvCSMutex_unlock(&globals->m_lock);
    for (const auto &name : names) {
        // All creation functions share one native and differ only in the name they are defined
        // under.
        const ZUVErr err = ZUVJavaScript_defineNativeFunction(locals->m_jsPii, structNative(""), name.c_str());
        if (err != ZUVPLUGIN_NOERR) return err;
    }
    return ZUVPLUGIN_NOERR;
}

// ---- shared state ---------------------------------------------------------------------------

// Reads "Structs" from the bundle's resources and registers its structures.
ZUVErr loadStructures(ZUVPlugInEntry *master) {
    // Objects autoreleased during the load are let go when this scope ends, whichever return is
    // taken.
    zuv::objc::AutoreleasePool pool;
    ZUVStringRef identifier = nullptr;
    ZUVErr err = ZUVPlugInEngine_getPlugInBundleIdentifier(master, &identifier);
    if (err != ZUVPLUGIN_NOERR) return err;
    ZUVBundleRef bundleRef = nullptr;
    if (ZUVPlugInEngine_getPlugInBundle(master, &bundleRef) != ZUVPLUGIN_NOERR || !bundleRef)
        return ZUVPLUGIN_UNKNOWN_ERR;
    auto *bundle = reinterpret_cast<zuv::Bundle *>(bundleRef);
    const std::string path = bundle->pathForResource("Structs", "plist");
    if (path.empty()) return ZUVPLUGIN_NOT_FOUND_ERR;
    auto structs = zuv::readPropertyListFile(path);
    // The top level has to be an array. A file that cannot be read and one with another top level
    // give the same code, which differs from the one for a missing resource.
    if (!structs || !structs->isArray()) return ZUVPLUGIN_NOT_LOADED_ERR;
    err = registerStructures(master, *structs);
    if (err != ZUVPLUGIN_NOERR) freeStructures(master); // a failed load leaves nothing half registered
    return err;
}

// Runs once per loaded plug-in (again after a failure), under the shared lock.
ZUVErr initShared(ZUVPlugInEntry *bridge, ZUVJavaScriptObjCBridgeGlobals *globals) {
    // The structures are registered with the master entry and not with this bridge, because they
    // are shared and must outlast the bridge that happens to load them.
    ZUVPlugInEntry *master = bridge->m_master;
    if (!master) return ZUVPLUGIN_PARAM_ERR;
    if (zuvCSMutex_lock(&globals->m_lock) != ZUVPLUGIN_NOERR) return ZUVPLUGIN_LOCK_ERR;
    // Each return after the lock is taken goes through this, so no path leaves the lock held; the
    // code passes through unchanged.
    auto done = [&](ZUVErr err) {
        zuvCSMutex_unlock(&globals->m_lock);
        return err;
    };
    if (globals->m_initialised) return done(ZUVPLUGIN_NOERR); // another bridge got here first
    xplLinkList_free(&globals->m_selectorNames);
    xplLinkList_free(&globals->m_structures);
    ZUVErr err = loadStructures(master);
    if (err != ZUVPLUGIN_NOERR) return done(err);
    // The map is made after the structures, so a failure here has only those to take back, while a
    // failure further down has to free the map as well.
    if (xplHashMap_init(&globals->m_classBridges, XPL_HASHMAP_DEFAULT_SIZE) != 0) {
        freeStructures(master);
        return done(ZUVPLUGIN_SCRIPT_ENGINE_INIT_ERR);
    }
    // The registry's class list, asked once for its count and its classes.
    const std::vector<zuv::objc::Class *> classes = zuv::objc::Runtime::shared().classList();
    void *list = nullptr;
    // The extra byte keeps the size above zero when the registry lists no classes; three classes
    // with 8-byte pointers ask for 25 bytes. The block is freed right after the copy, so only the
    // error code is carried on.
    err = ZUVPlugInEnginePrv_memAlloc(bridge, uint32_t(classes.size() * sizeof(void *) + 1), &list, __FILE__,
                                      __LINE__);
    if (err == ZUVPLUGIN_NOERR) {
        std::memcpy(list, classes.data(), classes.size() * sizeof(void *));
        err = ZUVPlugInEngine_memFree(bridge, list);
    }
    // Undone in reverse order, the map and then the structures. m_initialised is still 0, so the
    // next bridge starts the whole set-up again.
    if (err != ZUVPLUGIN_NOERR) {
        xplHashMap_free(&globals->m_classBridges);
        freeStructures(master);
        return done(err);
    }
    // Set last and under the lock: a bridge that reads 1 here can count on the structures and the
    // map being complete.
    globals->m_initialised = 1;
    return done(ZUVPLUGIN_NOERR);
}

// Undoes what the two initShared functions built: first the contents a bridge loaded, then the
// lock itself. It returns early when there is no shared block or the lock was never made.
void freeShared(ZUVPlugInEntry *master) {
    ZUVJavaScriptObjCBridgeGlobals *globals = globalsOf(master);
    if (!globals || !globals->m_lock.m_valid) return;
    zuvCSMutex_lock(&globals->m_lock);
    // Still 0 when no bridge completed the shared set-up; then only the lock is left to free.
    if (globals->m_initialised) {
        // The callback below captures nothing, so the master entry has to reach it through the
        // user pointer.
        struct FreeContext {
            ZUVPlugInEntry *master;
        } context{master};
        xplHashMap_iterate(
            &globals->m_classBridges,
            [](void *user, void *value) -> int32_t {
                ZUVJavaScriptObjCBridge_global_freeBridge(static_cast<FreeContext *>(user)->master,
                                                          static_cast<ZUVJavaScriptObjCBridgeClassBridge *>(value));
                return 0;
            },
            &context);
        // The class bridges are freed first, while the map can still reach them, and the map after
        // them. Zeroing it then leaves no stale pointers in the shared block.
        xplHashMap_free(&globals->m_classBridges);
        std::memset(&globals->m_classBridges, 0, sizeof globals->m_classBridges);
        // The head is read again on each round and an element is unlinked before it is freed, so
        // the loop does not follow a link in freed memory.
        while (globals->m_selectorNames.m_next) {
            auto *e = reinterpret_cast<ZUVJavaScriptObjCBridgeSelectorName *>(globals->m_selectorNames.m_next);
            xplLinkList_removeElem(&globals->m_selectorNames, &e->m_link);
            // The name is an allocation of its own and may be absent. It has to go before the
            // element that holds the pointer to it.
            if (e->m_scriptName) ZUVPlugInEngine_memFree(master, e->m_scriptName);
            ZUVPlugInEngine_memFree(master, e);
        }
        freeStructures(master);
        globals->m_initialised = 0;
    }
    // The lock is given up before it is destroyed. No bridge may still be using or waiting for it
    // at this point.
    zuvCSMutex_unlock(&globals->m_lock);
    zuvCSMutex_free(&globals->m_lock);
}

// ---- selectors ------------------------------------------------------------------------------

ZUVErr initBridge(ZUVPlugInEntry *bridge, ZUVPlugInParams *params) {
    ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge);
    ZUVJavaScriptObjCBridgeGlobals *globals = globalsOf(bridge);
    const auto p = readParam<ZUVJavaScriptObjCBridgeInitBridgeParams>(params, 0);
    if (!locals || !globals || !p.m_jsPii) return ZUVPLUGIN_PARAM_ERR;
    // Stored before the check for an existing bridge, so a refused bridge knows its script
    // instance too. That is why freeBridge compares the association before removing it.
    locals->m_jsPii = p.m_jsPii;
    // Only the low byte of the 4-byte flag counts: 1 gives 1, while 0x100 gives 0.
    locals->m_verbose = uint8_t(p.m_verbose & 0xFF);
    uintptr_t existing = 0;
    // Only a not-found answer means the place is free. A value already there, or any other error,
    // is refused, so a script instance gets no second bridge.
    if (ZUVPlugInEngine_getPlugInUserValue(p.m_jsPii, kZUVJavaScriptObjCBridgeUserValue, &existing) !=
        ZUVPLUGIN_NOT_FOUND_ERR)
        return ZUVPLUGIN_ALREADY_RUNNING_ERR;
    // From here on natives of this script instance find the bridge by its context. If a later step
    // fails the value stays, and freeBridge takes it away.
    ZUVErr err =
        ZUVPlugInEngine_setPlugInUserValue(p.m_jsPii, kZUVJavaScriptObjCBridgeUserValue, uintptr_t(bridge));
    if (err != ZUVPLUGIN_NOERR) return err;
    // the flag is read under the shared lock: bridges of other script threads may be setting it
    if ((err = initShared(bridge, globals)) != ZUVPLUGIN_NOERR) return err;
    // The bridge's own lists and index are set up before the globals exist, so a native finds them
    // ready on its first call.
    xplLinkList_free(&locals->m_objectLinks);
    xplLinkList_free(&locals->m_structureObjects);
    createLinkIndex(locals);
    return defineScriptGlobals(bridge, locals);
}

// Clears the private slot of a script object the bridge made, so that a native
// called on it later finds no private data instead of freed memory.
void detach(ZUVPlugInEntry *jsPii, JSObject *object) {
    // Either pointer may be null, for instance when the bridge was never given a script instance;
    // there is then no slot to clear.
    if (jsPii && object) ZUVJavaScript_setObjectPrivate(jsPii, object, nullptr);
}

// The order matters: the objects go first, while the index and the script instance are still in
// place, then the index, the callback roots and the association. m_jsPii is cleared last because
// the steps before it use it.
ZUVErr freeBridge(ZUVPlugInEntry *bridge) {
    ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge);
    if (!locals) return ZUVPLUGIN_PARAM_ERR;
    // Each record gives up its object's reference and removes its link; a
    // link or element the record did not remove goes here.
    while (auto *link = reinterpret_cast<ZUVJavaScriptObjCBridgeObjectLink *>(locals->m_objectLinks.m_next)) {
        // Read now because the link may be freed below, and detach still needs the object
        // afterwards.
        JSObject *object = link->m_jsObject;
        if (locals->m_jsPii) ZUVJavaScriptObjCBridge_freeJSObjectPrivateData(bridge, object);
        // Compares addresses without reading the link, which may already be freed. If the head is
        // still this link, the record did not remove it, and without the removal here the loop
        // would never end.
        if (locals->m_objectLinks.m_next == &link->m_link) {
            removeObjectLink(locals, link);
            ZUVPlugInEngine_memFree(bridge, link);
        }
        // Comes after the release above, which may still need the private slot that this clears.
        detach(locals->m_jsPii, object);
    }
    // The same pattern for structure objects: keep the object, free its record, remove the element
    // if it is still the head, then clear the slot.
    while (auto *element = reinterpret_cast<ZUVJavaScriptObjCBridgeStructObject *>(locals->m_structureObjects.m_next)) {
        JSObject *object = element->m_jsObject;
        freeStructObject(bridge, object);
        if (locals->m_structureObjects.m_next == &element->m_link) {
            removeStructObject(locals, element);
            ZUVPlugInEngine_memFree(bridge, element);
        }
        detach(locals->m_jsPii, object);
    }
    // Both lists are empty by now, so no link is left that would still need the index for its
    // removal.
    freeLinkIndex(locals);
    releaseCallbackRoots(bridge); // callbacks that native code still holds
    if (locals->m_jsPii) {
        // Only this bridge's association goes: a second bridge refused for the same
        // script instance must not take the first one's away.
        uintptr_t current = 0;
        if (ZUVPlugInEngine_getPlugInUserValue(locals->m_jsPii, kZUVJavaScriptObjCBridgeUserValue, &current) ==
                ZUVPLUGIN_NOERR &&
            current == uintptr_t(bridge))
            ZUVPlugInEngine_removePlugInUserValue(locals->m_jsPii, kZUVJavaScriptObjCBridgeUserValue, nullptr);
    }
    // After this ZUVJavaScriptObjCBridge_getJSPii answers null for the bridge, and
    // ZUVJavaScriptObjCBridge_throwJSExceptionWithError returns without throwing.
    locals->m_jsPii = nullptr;
    return ZUVPLUGIN_NOERR;
}

// The code is passed with its own parentheses, which become the argument list: ('v', 'e', 'r',
// 'b') expands to ZUV_FOURCC('v', 'e', 'r', 'b').
#define BRIDGE_PARAM(code, name, type, size, direction, description)                                                 \
    ZUVPLUGIN_PARAM(ZUV_FOURCC code, name, type, size, direction, description)

// 'tpin': the shared lock lives as long as the loaded plug-in: it is made here, once, before any bridge runs.
ZUVErr initShared(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    registerCallbackClasses();
    if (ZUVJavaScriptObjCBridgeGlobals *globals = globalsOf(entry)) {
        // Makes the first bridge load the shared state. A lock that is already valid is kept and
        // not made a second time.
        globals->m_initialised = 0;
        if (!globals->m_lock.m_valid) {
            // Recursive, so a function called while initShared or freeShared holds the lock can
            // take it again on the same thread.
            const ZUVErr err = zuvCSMutex_init(&globals->m_lock, ZUVCS_MUTEX_RECURSIVE);
            if (err != ZUVPLUGIN_NOERR) return err;
        }
    }
    // Reached only once the lock is ready or when there is no shared block; a lock that cannot be
    // made fails the plug-in's start.
    return ZUVPlugIn_init(params);
}

// freeShared reports nothing, so this selector always answers success.
ZUVErr answerFreeShared(ZUVPlugInEntry *entry) {
    freeShared(entry);
    return ZUVPLUGIN_NOERR;
}

// Does the same work as the script function requireObjCClass(), but the caller gets the error as a
// code and not as an exception.
ZUVErr require(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const auto p = readParam<ZUVJavaScriptObjCBridgeRequireParams>(params, 0);
    return ZUVJavaScriptObjCBridge_require(entry, p.m_className);
}

ZUVErr requireFramework(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    auto p = readParam<ZUVJavaScriptObjCBridgeRequireFrameworkParams>(params, 0);
    const ZUVErr err = ZUVJavaScriptObjCBridge_requireFrameworkPooled(
        entry, p.m_frameworkName, uint8_t(p.m_loadAllClasses & 0xFF), &p.m_frameworkPath);
    // The call above changes only the local copy, so the block has to be written back for the
    // caller to see the path. This happens after a failure too, which is why the error is kept and
    // returned afterwards.
    writeParam(params, 0, p);
    return err;
}

ZUVErr getJSObjectForObjCObject(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    auto p = readParam<ZUVJavaScriptObjCBridgeGetJSObjectForObjCObjectParams>(params, 0);
    const ZUVErr err = ZUVJavaScriptObjCBridge_getJSObjectForObjCObject(
        entry, uint8_t(p.m_createIfNecessary & 0xFF), p.m_objcObject, &p.m_jsObject);
    // Written back whatever the result was. If the lookup left m_jsObject alone, the caller finds
    // its own value there again.
    writeParam(params, 0, p);
    return err;
}

// The bridge's selectors need the instance and its block.
template <Handler answer> ZUVErr withBlock(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    // A null entry or block becomes a parameter error here, so the four handlers wrapped this way
    // can read their parameters at once. The handler is a template argument, which gives each its
    // own plain function for the route table.
    return entry && params ? answer(entry, params) : ZUVPLUGIN_PARAM_ERR;
}

// initShared has two overloads. The handler type picks the one that takes a parameter block, which
// makes the lock; initBridge calls the other one, which loads the structures. A new selector needs
// a route here and a row in ZUVPlugIn_selectors.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInit, initShared},
    {kZUVPlugInSelectorFree, onEntry<answerFreeShared>},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeBridge>},
    {kZUVJavaScriptObjCBridgeInitBridge, withBlock<initBridge>},
    {kZUVJavaScriptObjCBridgeRequire, withBlock<require>},
    {kZUVJavaScriptObjCBridgeRequireFramework, withBlock<requireFramework>},
    {kZUVJavaScriptObjCBridgeGetJSObjectForObjCObject, withBlock<getJSObjectForObjCObject>},
};

} // namespace

extern "C" {

// The rows follow the fields that initBridge reads: an 8-byte instance pointer, then a 4-byte
// flag.
ZUVPlugInParamDesc ZUVJavaScriptObjCBridgeInitBridgeParamDesc[] = {
    BRIDGE_PARAM(('j', 's', 'P', 'i'), "m_jsPii", kZUVPlugInVarPlugIn, 8, 0, "JavaScript plugin instance"),
    BRIDGE_PARAM(('v', 'e', 'r', 'b'), "m_verbose", kZUVPlugInVarBool, 4, 0, "Verbosity"),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVJavaScriptObjCBridgeRequireParamDesc[] = {
    BRIDGE_PARAM(('c', 'l', 's', 'n'), "m_className", kZUVPlugInVarString, 8, 0, "Objective-C class name"),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVJavaScriptObjCBridgeRequireFrameworkParamDesc[] = {
    BRIDGE_PARAM(('f', 'w', 'n', 'm'), "m_frameworkName", kZUVPlugInVarString, 8, 0, "Framework name"),
    BRIDGE_PARAM(('l', 'd', 'a', 'l'), "m_loadAllClasses", kZUVPlugInVarBool, 4, 0, "Load all classes"),
    BRIDGE_PARAM(('f', 'w', 'p', 't'), "m_frameworkPath", kZUVPlugInVarString, 8, 3, "Framework name"),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc ZUVJavaScriptObjCBridgeGetJSObjectForObjCObjectParamDesc[] = {
    BRIDGE_PARAM(('c', 'r', 'e', 't'), "m_createIfNecessary", kZUVPlugInVarBool, 4, 0, "Create if necessary"),
    BRIDGE_PARAM(('o', 'b', 'j', 'c'), "m_objcObject", kZUVPlugInVarUser, 8, 0, "Objective-C object"),
    BRIDGE_PARAM(('j', 's', 'o', 'b'), "m_jsObject", kZUVPlugInVarUser, 8, 1, "JavaScript object"),
    ZUVPLUGIN_PARAMS_END};

// Two sizes are declared: the globals block, shared by the bridges and guarded by its m_lock, and
// the locals block that belongs to one bridge.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('P', 'L', 'U', 'G'),
    ZUV_FOURCC('T', 'E', 'S', 'T'),
    0,
    sizeof(ZUVJavaScriptObjCBridgeGlobals),
    sizeof(ZUVJavaScriptObjCBridgeLocals),
    {0}, // the factory UUID from 'tpin' on
    ZUVJAVASCRIPTOBJCBRIDGE_NAME,
    "Bridges Objective-C classes to JavaScript",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kZUVJavaScriptObjCBridgeInitBridge, "initBridge",
                  ZUVJavaScriptObjCBridgeInitBridgeParamDesc, ZUVJavaScriptObjCBridgeInitBridgeParams,
                  "Initializes the ScriptObjectBridge"),
    ZUVPLUGIN_ROW(kZUVJavaScriptObjCBridgeRequire, "require", ZUVJavaScriptObjCBridgeRequireParamDesc,
                  ZUVJavaScriptObjCBridgeRequireParams, "Initialize the given class for use"),
    ZUVPLUGIN_ROW(kZUVJavaScriptObjCBridgeRequireFramework, "requireFramework",
                  ZUVJavaScriptObjCBridgeRequireFrameworkParamDesc,
                  ZUVJavaScriptObjCBridgeRequireFrameworkParams,
                  "Load the given framework and optionally initialize all its classes for use"),
    ZUVPLUGIN_ROW(kZUVJavaScriptObjCBridgeGetJSObjectForObjCObject, "getJSObjectForObjCObject",
                  ZUVJavaScriptObjCBridgeGetJSObjectForObjCObjectParamDesc,
                  ZUVJavaScriptObjCBridgeGetJSObjectForObjCObjectParams,
                  "Get JavaScript Object for Objective-C Object"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return zuv::plugin::dispatch(kRoutes, entry, selector, params);
}

// ---- the C interface ------------------------------------------------------------------------

ZUVPlugInEntry *ZUVJavaScriptObjCBridge_getJSPii(ZUVPlugInEntry *bridge) {
    // Null for an entry without locals and for a bridge that has been freed, so callers have to
    // test the result.
    ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge);
    return locals ? locals->m_jsPii : nullptr;
}

// There is a single slot: a new error replaces the one before it, and ZUVPLUGIN_NOERR clears it.
ZUVErr ZUVJavaScriptObjCBridge_setPendingError(ZUVPlugInEntry *bridge, ZUVErr error) {
    ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge);
    if (!locals) return ZUVPLUGIN_PARAM_ERR;
    locals->m_pendingError = error;
    return ZUVPLUGIN_NOERR;
}

// Joins the formatted message and the engine's text for the error with a colon and throws the
// result. Natives return its value directly, as requireObjCClass does, so false tells the script
// engine that the call failed.
bool ZUVJavaScriptObjCBridge_throwJSExceptionWithError(ZUVPlugInEntry *bridge, ZUVErr error, const char *format,
                                                       ...) {
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    // Without a script instance there is nowhere to throw, so the native fails with no exception
    // set here.
    if (!jsPii) return false;
    char text[265];
    // If the engine has no text for the code, the number takes its place, so the exception still
    // identifies the error.
    if (ZUVPlugInEngine_getErrorCString(bridge->m_engine, error, text, sizeof text) != ZUVPLUGIN_NOERR)
        std::snprintf(text, sizeof text, "Error code %i (unable to get error string)", int(error));
    // Starts empty, so a null format gives just the colon and the error text. A longer message is
    // cut to 1023 characters and the terminator.
    char message[1024] = "";
    if (format) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(message, sizeof message, format, arguments);
        va_end(arguments);
    }
    // The message goes in as an argument and not as the format, so a percent sign in it is not
    // read as a conversion.
    return ZUVJavaScript_throwException(jsPii, "%s: %s", message, text);
}

// Goes from the context to its script instance and from there to the user value that initBridge
// stored, which is the bridge's address as an integer. If either step finds nothing the answer is
// null, and no exception is thrown here.
ZUVPlugInEntry *ZUVJavaScriptObjCBridge_getBridgeForContext(JSContext *context) {
    ZUVPlugInEntry *jsPii = ZUVJavaScript_getInstance(context);
    uintptr_t bridge = 0;
    if (!jsPii ||
        ZUVPlugInEngine_getPlugInUserValue(jsPii, kZUVJavaScriptObjCBridgeUserValue, &bridge) != ZUVPLUGIN_NOERR)
        return nullptr;
    return reinterpret_cast<ZUVPlugInEntry *>(bridge);
}

// Throws when there is no bridge, so a native that gets null only has to return false. The name
// opens the message and says which call failed; a null name reads as "native".
ZUVPlugInEntry *ZUVJavaScriptObjCBridge_requireBridgeForContext(JSContext *context, const char *name) {
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_getBridgeForContext(context);
    if (!bridge)
        ZUVJavaScript_throwException(ZUVJavaScript_getInstance(context),
                                     "%s: the object bridge of this script instance is gone", name ? name : "native");
    return bridge;
}

} // extern "C"
