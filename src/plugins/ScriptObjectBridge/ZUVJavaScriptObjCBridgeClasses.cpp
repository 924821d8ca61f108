// Class bridges: one script class per registered class, built once per
// process and initialised once per script instance; the private data and
// object links of bridged script objects; selector script names; loading
// classes by name.
#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridge.h"
#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridgeSupport.h"

#include "platform/objc/ZUVObjCRuntime.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/ZUVPlugInErrorReporting.h"

#include <jsapi.h>
#include <js/CallArgs.h>
#include <js/Class.h>
#include <js/Conversions.h>
#include <js/Object.h>
#include <jsfriendapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

using namespace zuv::objcbridge;

namespace zuv::objcbridge {

struct LinkIndex {
    std::unordered_multimap<const void *, ZUVJavaScriptObjCBridgeObjectLink *> byObjC;
    std::unordered_map<const JSObject *, ZUVJavaScriptObjCBridgeObjectLink *> byJS;
    std::unordered_map<const JSObject *, ZUVJavaScriptObjCBridgeStructObject *> structs;
};

namespace {
LinkIndex *indexOf(ZUVJavaScriptObjCBridgeLocals *locals) {
    return locals ? static_cast<LinkIndex *>(locals->m_index) : nullptr;
}
} // namespace

void createLinkIndex(ZUVJavaScriptObjCBridgeLocals *locals) {
    freeLinkIndex(locals);
    locals->m_index = new LinkIndex;
}
void freeLinkIndex(ZUVJavaScriptObjCBridgeLocals *locals) {
    delete indexOf(locals);
    locals->m_index = nullptr;
}
void appendObjectLink(ZUVJavaScriptObjCBridgeLocals *locals, ZUVJavaScriptObjCBridgeObjectLink *link) {
    xplLinkList_appendElem(&locals->m_objectLinks, &link->m_link);
    if (LinkIndex *index = indexOf(locals)) {
        index->byObjC.emplace(link->m_objcObject, link);
        index->byJS.emplace(link->m_jsObject, link); // the first link of an object stays the one found
    }
}
void removeObjectLink(ZUVJavaScriptObjCBridgeLocals *locals, ZUVJavaScriptObjCBridgeObjectLink *link) {
    xplLinkList_removeElem(&locals->m_objectLinks, &link->m_link);
    LinkIndex *index = indexOf(locals);
    if (!index) return;
    auto [first, last] = index->byObjC.equal_range(link->m_objcObject);
    for (auto i = first; i != last; ++i)
        if (i->second == link) {
            index->byObjC.erase(i);
            break;
        }
    if (auto i = index->byJS.find(link->m_jsObject); i != index->byJS.end() && i->second == link) index->byJS.erase(i);
}
ZUVJavaScriptObjCBridgeObjectLink *linkForObjCObject(ZUVJavaScriptObjCBridgeLocals *locals, const void *objcObject) {
    LinkIndex *index = indexOf(locals);
    if (!index) return nullptr;
    auto i = index->byObjC.find(objcObject);
    return i == index->byObjC.end() ? nullptr : i->second;
}
ZUVJavaScriptObjCBridgeObjectLink *linkForJSObject(ZUVJavaScriptObjCBridgeLocals *locals, const JSObject *object) {
    LinkIndex *index = indexOf(locals);
    if (!index) return nullptr;
    auto i = index->byJS.find(object);
    return i == index->byJS.end() ? nullptr : i->second;
}
void appendStructObject(ZUVJavaScriptObjCBridgeLocals *locals, ZUVJavaScriptObjCBridgeStructObject *element) {
    xplLinkList_appendElem(&locals->m_structureObjects, &element->m_link);
    if (LinkIndex *index = indexOf(locals)) index->structs.emplace(element->m_jsObject, element);
}
void removeStructObject(ZUVJavaScriptObjCBridgeLocals *locals, ZUVJavaScriptObjCBridgeStructObject *element) {
    xplLinkList_removeElem(&locals->m_structureObjects, &element->m_link);
    if (LinkIndex *index = indexOf(locals))
        if (auto i = index->structs.find(element->m_jsObject); i != index->structs.end() && i->second == element)
            index->structs.erase(i);
}
ZUVJavaScriptObjCBridgeStructObject *structObjectFor(ZUVJavaScriptObjCBridgeLocals *locals, const JSObject *object) {
    LinkIndex *index = indexOf(locals);
    if (!index) return nullptr;
    auto i = index->structs.find(object);
    return i == index->structs.end() ? nullptr : i->second;
}

} // namespace zuv::objcbridge

namespace {

using zuv::objc::Class;
using zuv::objc::Object;


using support::SharedLock;
using support::copyText;
using support::zalloc;

// The record in a bridged object's slot, read without the engine's help (also while it finalises).
ZUVJavaScriptObjCBridgeObjectPrivate *recordInSlot(JSObject *object) {
    const JS::Value &slot = JS::GetReservedSlot(object, 0);
    if (!slot.isDouble()) return nullptr;
    auto *record = static_cast<ZUVJavaScriptObjCBridgeObjectPrivate *>(slot.toPrivate());
    return record && record->m_tag == ZUVJAVASCRIPTOBJCBRIDGE_PRIVATE_TAG ? record : nullptr;
}

// Removes the object's link, gives up an owned reference and frees the record.
void releaseRecord(ZUVPlugInEntry *bridge, JSObject *object, ZUVJavaScriptObjCBridgeObjectPrivate *record) {
    if (ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge))
        if (ZUVJavaScriptObjCBridgeObjectLink *link = linkForJSObject(locals, object)) {
            removeObjectLink(locals, link);
            ZUVPlugInEngine_memFree(bridge, link);
        }
    if (!record) return;
    if (record->m_owns && record->m_objcObject) {
        zuv::objc::AutoreleasePool pool;
        static_cast<Object *>(record->m_objcObject)->release();
    }
    std::memset(record, 0, sizeof *record);
    ZUVPlugInEngine_memFree(bridge, record);
}

void ZUVJavaScriptObjCBridge_JSFinalize(JS::GCContext *, JSObject *object) {
    ZUVJavaScriptObjCBridgeObjectPrivate *record = recordInSlot(object);
    if (!record) return;
    JS::SetReservedSlot(object, 0, JS::UndefinedValue());
    releaseRecord(record->m_bridge, object, record);
}

const JSClassOps kClassOps = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ZUVJavaScriptObjCBridge_JSFinalize,
    nullptr, nullptr, nullptr,
};

} // namespace

bool zuv::objcbridge::keepsBridgePrivate(const JSClass *jsClass) {
    return jsClass && jsClass->cOps == &kClassOps;
}

namespace {

ZUVJavaScriptObjCBridgeClassBridge *findBridge(ZUVJavaScriptObjCBridgeGlobals *globals, const char *name) {
    void *found = nullptr;
    if (!name || xplHashMap_getElem(&globals->m_classBridges, name, &found) != 0) return nullptr;
    return static_cast<ZUVJavaScriptObjCBridgeClassBridge *>(found);
}

constexpr const char *kConstructorName = "ZUVJavaScriptObjCBridge_JSNative_constructor";

bool ZUVJavaScriptObjCBridge_JSNative_constructor(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kConstructorName);
    if (!bridge) return false;
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    bool owns = true;
    if (args.length() == 1) owns = JS::ToBoolean(args[0]);
    else if (args.length() > 1) return ZUVJavaScript_throwException(jsPii, "%s: invalid arguments", kConstructorName);
    ZUVJavaScriptObjCBridgeClassBridge *classBridge = nullptr;
    {
        SharedLock lock(globalsOf(bridge));
        JSFunction *callee = args.isConstructing() ? JS_GetObjectFunction(&args.callee()) : nullptr;
        JSString *id = callee ? JS_GetFunctionId(callee) : nullptr;
        JS::UniqueChars name = id ? JS_EncodeStringToUTF8(cx, JS::RootedString(cx, id)) : nullptr;
        if (lock.ok && name) classBridge = findBridge(lock.globals, name.get());
    }
    if (!classBridge || !classBridge->m_class)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(
            bridge, ZUVPLUGIN_NOT_FOUND_ERR, "%s: Unable to find bridge for JS object. Did you forget the 'new' operator?",
            kConstructorName);
    JS::RootedObject object(cx, JS_NewObjectForConstructor(cx, classBridge->m_jsClass, args));
    if (!object) return false;
    ZUVJavaScriptObjCBridgeObjectPrivate *record = nullptr;
    ZUVErr err = ZUVJavaScriptObjCBridge_initJSObjectPrivateData(bridge, object, &record);
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err, "%s: unable to attach private data",
                                                                  kConstructorName);
    record->m_classBridge = classBridge;
    record->m_owns = owns ? 1 : 0;
    record->m_objcObject = static_cast<Class *>(classBridge->m_class)->allocate();
    if (!record->m_objcObject)
        return ZUVJavaScript_throwException(jsPii, "%s: [%s alloc] returned nil", kConstructorName,
                                            classBridge->m_className);
    if (ZUVJavaScriptObjCBridge_addObjectLinkForObjects(bridge, record->m_objcObject, object) != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, ZUVPLUGIN_MEMALLOC_ERR,
                                                                  "%s: Unable to add object link", kConstructorName);
    args.rval().setObject(*object);
    return true;
}

bool describe(JSContext *cx, unsigned argc, JS::Value *vp) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSNative_toString";
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge) return false;
    JS::RootedObject self(cx);
    if (!args.computeThis(cx, &self)) return false;
    ZUVJavaScriptObjCBridgeObjectPrivate *record = nullptr;
    const ZUVErr err = ZUVJavaScriptObjCBridge_getJSObjectPrivateData(bridge, self, &record);
    if (err != ZUVPLUGIN_NOERR || !record->m_objcObject)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(
            bridge, err != ZUVPLUGIN_NOERR ? err : ZUVPLUGIN_NOT_FOUND_ERR,
            "%s: cannot get private data of JS object (not a Obj-C-bridged object?)", kName);
    std::string text;
    {
        zuv::objc::AutoreleasePool pool;
        // a prototype's record holds its class
        ZUVJavaScriptObjCBridgeClassBridge *cb = record->m_classBridge;
        text = cb && record->m_objcObject == cb->m_class ? cb->m_className
                                                          : static_cast<Object *>(record->m_objcObject)->description();
    }
    JSString *string = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text.data(), text.size()));
    if (!string)
        return ZUVJavaScript_throwException(ZUVJavaScriptObjCBridge_getJSPii(bridge), "%s: unable to create JS string",
                                            kName);
    args.rval().setString(string);
    return true;
}

// The class bridge of a class, built under the shared lock.
ZUVErr buildBridge(ZUVPlugInEntry *master, Class *cls, ZUVJavaScriptObjCBridgeClassBridge **out) {
    ZUVJavaScriptObjCBridgeClassBridge *cb = nullptr;
    ZUVErr err = zalloc(master, sizeof *cb, &cb);
    if (err != ZUVPLUGIN_NOERR) return err;
    auto fail = [&](ZUVErr e) {
        ZUVJavaScriptObjCBridge_global_freeBridge(master, cb);
        return e;
    };
    if ((err = copyText(master, cls->name(), &cb->m_className)) != ZUVPLUGIN_NOERR) return fail(err);
    if ((err = zalloc(master, sizeof(JSClass), &cb->m_jsClass)) != ZUVPLUGIN_NOERR) return fail(err);
    cb->m_jsClass->name = cb->m_className;
    cb->m_jsClass->flags = JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE;
    cb->m_jsClass->cOps = &kClassOps;
    cb->m_class = cls;
    cb->m_constructor = ZUVJavaScriptObjCBridge_JSNative_constructor;
    if ((err = fillFunctionSpecs(master, cls, false, &cb->m_classMethodCount, &cb->m_classFunctions)) !=
            ZUVPLUGIN_NOERR ||
        (err = fillFunctionSpecs(master, cls, true, &cb->m_instanceMethodCount, &cb->m_instanceFunctions)) !=
            ZUVPLUGIN_NOERR ||
        (err = fillProperties(master, cls, cb)) != ZUVPLUGIN_NOERR)
        return fail(err);
    if (xplHashMap_addElem(&globalsOf(master)->m_classBridges, cb->m_className, cb) != 0)
        return fail(ZUVPLUGIN_SCRIPT_ENGINE_INIT_ERR);
    *out = cb;
    return ZUVPLUGIN_NOERR;
}

} // namespace

extern "C" {

ZUVErr ZUVJavaScriptObjCBridge_getBridgeForObjCClass(ZUVPlugInEntry *bridge, void *objcClass,
                                                     ZUVJavaScriptObjCBridgeClassBridge **out) {
    ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge);
    if (!locals || !locals->m_jsPii || !bridge->m_master || !objcClass || !out) return ZUVPLUGIN_PARAM_ERR;
    auto *cls = static_cast<Class *>(objcClass);
    ZUVJavaScriptObjCBridgeClassBridge *cb = nullptr;
    {
        SharedLock lock(globalsOf(bridge));
        if (!lock.ok) return ZUVPLUGIN_LOCK_ERR;
        cb = findBridge(lock.globals, cls->name().c_str());
        if (!cb) {
            const ZUVErr err = buildBridge(bridge->m_master, cls, &cb);
            if (err != ZUVPLUGIN_NOERR) return err;
        }
    }
    ZUVPlugInEntry *jsPii = locals->m_jsPii;
    if (!ZUVJavaScript_isClassInitialized(jsPii, cb->m_jsClass)) {
        if (locals->m_verbose) std::printf("initializing bridge for Obj-C class '%s'\n", cb->m_className);
        JSObject *prototype = nullptr;
        ZUVErr err = ZUVJavaScript_initClass(jsPii, nullptr, cb->m_jsClass, cb->m_constructor, 0, cb->m_properties,
                                             cb->m_instanceFunctions, nullptr, cb->m_classFunctions, &prototype);
        if (err != ZUVPLUGIN_NOERR) return err;
        if (!prototype) return ZUVPLUGIN_SCRIPT_ENGINE_INIT_ERR;
        ZUVJavaScriptObjCBridgeObjectPrivate *record = nullptr;
        if ((err = ZUVJavaScriptObjCBridge_initJSObjectPrivateData(bridge, prototype, &record)) != ZUVPLUGIN_NOERR)
            return err;
        record->m_classBridge = cb;
        record->m_objcObject = cls;
        record->m_owns = 0;
        // the prototype's link lets the bridge free its record when the bridge goes first
        if ((err = ZUVJavaScriptObjCBridge_addObjectLinkForObjects(bridge, cls, prototype)) != ZUVPLUGIN_NOERR)
            return err;
        for (const char *name : {"toString", "valueOf"})
            if ((err = ZUVJavaScript_defineNativeFunctionOnClassPrototype(jsPii, cb->m_jsClass, describe, name)) !=
                ZUVPLUGIN_NOERR)
                return err;
    }
    *out = cb;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVJavaScriptObjCBridge_initJSObjectPrivateData(ZUVPlugInEntry *bridge, JSObject *object,
                                                       ZUVJavaScriptObjCBridgeObjectPrivate **out) {
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    if (!jsPii || !object || !out) return ZUVPLUGIN_PARAM_ERR;
    ZUVJavaScriptObjCBridgeObjectPrivate *record = nullptr;
    ZUVErr err = zalloc(bridge, sizeof *record, &record);
    if (err != ZUVPLUGIN_NOERR) return err;
    record->m_tag = ZUVJAVASCRIPTOBJCBRIDGE_PRIVATE_TAG;
    record->m_bridge = bridge;
    if ((err = ZUVJavaScript_setObjectPrivate(jsPii, object, record)) != ZUVPLUGIN_NOERR) {
        ZUVPlugInEngine_memFree(bridge, record);
        return err;
    }
    *out = record;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVJavaScriptObjCBridge_addObjectLinkForObjects(ZUVPlugInEntry *bridge, void *objcObject, JSObject *object) {
    ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge);
    if (!locals || !objcObject || !object) return ZUVPLUGIN_PARAM_ERR;
    ZUVJavaScriptObjCBridgeObjectLink *link = nullptr;
    const ZUVErr err = zalloc(bridge, sizeof *link, &link);
    if (err != ZUVPLUGIN_NOERR) return err;
    link->m_objcObject = objcObject;
    link->m_jsObject = object;
    appendObjectLink(locals, link);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVJavaScriptObjCBridge_freeJSObjectPrivateData(ZUVPlugInEntry *bridge, JSObject *object) {
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    if (!jsPii || !object) return ZUVPLUGIN_PARAM_ERR;
    ZUVJavaScriptObjCBridgeObjectPrivate *record = nullptr;
    const ZUVErr err = ZUVJavaScriptObjCBridge_getJSObjectPrivateData(bridge, object, &record);
    if (err != ZUVPLUGIN_NOERR) {
        releaseRecord(bridge, object, nullptr); // the link goes all the same
        return err;
    }
    ZUVJavaScript_setObjectPrivate(jsPii, object, nullptr);
    releaseRecord(bridge, object, record);
    return ZUVPLUGIN_NOERR;
}

void ZUVJavaScriptObjCBridge_global_freeBridge(ZUVPlugInEntry *entry, ZUVJavaScriptObjCBridgeClassBridge *cb) {
    if (!entry || !cb) return;
    if (cb->m_classFunctions) ZUVPlugInEngine_memFree(entry, cb->m_classFunctions);
    if (cb->m_instanceFunctions) ZUVPlugInEngine_memFree(entry, cb->m_instanceFunctions);
    if (cb->m_properties) ZUVPlugInEngine_memFree(entry, cb->m_properties);
    for (uint32_t i = 0; cb->m_propertyDescriptions && i < cb->m_propertyDescriptionCount; ++i) {
        ZUVJavaScriptObjCBridgePropertyDescription &d = cb->m_propertyDescriptions[i];
        if (d.m_scriptName) ZUVPlugInEngine_memFree(entry, d.m_scriptName);
        if (d.m_typeEncoding) ZUVPlugInEngine_memFree(entry, d.m_typeEncoding);
    }
    if (cb->m_propertyDescriptions) ZUVPlugInEngine_memFree(entry, cb->m_propertyDescriptions);
    if (cb->m_jsClass) ZUVPlugInEngine_memFree(entry, cb->m_jsClass);
    if (cb->m_className) ZUVPlugInEngine_memFree(entry, cb->m_className);
    ZUVPlugInEngine_memFree(entry, cb);
}

ZUVErr ZUVJavaScriptObjCBridge_require(ZUVPlugInEntry *bridge, const char *className) {
    if (!bridge || !className) return ZUVPLUGIN_PARAM_ERR;
    Class *cls = zuv::objc::Runtime::shared().classNamed(className);
    if (!cls) {
        ZUVPlugInEngine_logPlugInMessageF(bridge, kZUVLogWarning, "%s: require() called with unknown Obj-C class name '%s'",
                                          "ZUVJavaScriptObjCBridge_require", className);
        return ZUVPLUGIN_NOT_FOUND_ERR;
    }
    ZUVJavaScriptObjCBridgeClassBridge *cb = nullptr;
    return ZUVJavaScriptObjCBridge_getBridgeForObjCClass(bridge, cls, &cb);
}

bool ZUVJavaScriptObjCBridge_JSEqualityOp(JSContext *cx, JSObject *object, ZUVJavaScriptValue bits, bool *outEqual) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSEqualityOp";
    if (!outEqual) return false;
    *outEqual = false;
    const JS::Value value = JS::Value::fromRawBits(bits);
    if (!value.isObject()) return true;
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge) return false;
    ZUVJavaScriptObjCBridgeObjectPrivate *mine = nullptr, *other = nullptr;
    ZUVErr err = ZUVJavaScriptObjCBridge_getJSObjectPrivateData(bridge, object, &mine);
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(
            bridge, err, "%s: Cannot get private data of JS object (not a Obj-C-bridged object?)", kName);
    err = ZUVJavaScriptObjCBridge_getJSObjectPrivateData(bridge, &value.toObject(), &other);
    if (err == ZUVPLUGIN_BAD_COOKIE_ERR) return true;
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(
            bridge, err, "%s: Cannot get private data of other JS object (not a Obj-C-bridged object?)", kName);
    if (mine->m_objcObject == other->m_objcObject) {
        *outEqual = true;
        return true;
    }
    // a prototype's record holds its class, which is no object to ask
    auto isObject = [](const ZUVJavaScriptObjCBridgeObjectPrivate *r) {
        return r->m_objcObject && !(r->m_classBridge && r->m_objcObject == r->m_classBridge->m_class);
    };
    if (!isObject(mine) || !isObject(other)) return true;
    zuv::objc::AutoreleasePool pool;
    *outEqual = static_cast<Object *>(mine->m_objcObject)->isEqual(static_cast<Object *>(other->m_objcObject));
    return true;
}

} // extern "C"
