// Methods and properties of bridged classes: the script names of selectors,
// the descriptions of declared properties, and the calls scripts make into
// registered methods through an Invocation, with converted arguments and
// results.
#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridge.h"
#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridgeSupport.h"

#include "platform/objc/ZUVObjCRuntime.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/ZUVPlugInErrorReporting.h"

#include <jsapi.h>
#include <js/CallArgs.h>
#include <jsfriendapi.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

using namespace zuv::objcbridge;
using zuv::objc::Class;
using zuv::objc::Object;
using zuv::objc::Selector;

namespace {

ZUVPlugInEntry *masterOf(ZUVPlugInEntry *entry) {
    return entry && entry->m_master ? entry->m_master : entry;
}


using support::SharedLock;
using support::copyText;

// The script name of a selector: ':' → '_', '_' → "$_", '$' → "$$", within the
// selector's length plus 16 bytes (the terminating zero included).
ZUVErr scriptNameOf(const char *selector, std::string *out) {
    const size_t capacity = std::strlen(selector) + 16;
    out->clear();
    for (const char *c = selector; *c; ++c) {
        switch (*c) {
        case ':': out->push_back('_'); break;
        case '_': out->append("$_"); break;
        case '$': out->append("$$"); break;
        default: out->push_back(*c); break;
        }
    }
    return out->size() + 1 > capacity ? ZUVPLUGIN_BUFFER_TOO_SMALL_ERR : ZUVPLUGIN_NOERR;
}

ZUVJavaScriptObjCBridgeSelectorName *firstName(ZUVJavaScriptObjCBridgeGlobals *globals) {
    return reinterpret_cast<ZUVJavaScriptObjCBridgeSelectorName *>(globals->m_selectorNames.m_next);
}
ZUVJavaScriptObjCBridgeSelectorName *nextName(ZUVJavaScriptObjCBridgeSelectorName *e) {
    return reinterpret_cast<ZUVJavaScriptObjCBridgeSelectorName *>(e->m_link.m_next);
}

} // namespace

extern "C" {

ZUVErr ZUVJavaScriptObjCBridge_getJSFunctionNameForObjCSelector(ZUVPlugInEntry *entry, const char *selector,
                                                                const char **outName) {
    if (!entry || !selector || !outName) return ZUVPLUGIN_PARAM_ERR;
    *outName = nullptr;
    const char *interned = Selector::named(selector).name();
    SharedLock lock(globalsOf(entry));
    if (!lock.ok) return ZUVPLUGIN_LOCK_ERR;
    for (auto *e = firstName(lock.globals); e; e = nextName(e))
        if (e->m_selectorName == interned) {
            *outName = e->m_scriptName;
            return ZUVPLUGIN_NOERR;
        }
    std::string name;
    ZUVErr err = scriptNameOf(interned, &name);
    if (err != ZUVPLUGIN_NOERR) return err;
    ZUVPlugInEntry *master = masterOf(entry);
    void *block = nullptr;
    if ((err = ZUVPlugInEnginePrv_memZalloc(master, sizeof(ZUVJavaScriptObjCBridgeSelectorName), &block, __FILE__,
                                            __LINE__)) != ZUVPLUGIN_NOERR)
        return err;
    auto *element = static_cast<ZUVJavaScriptObjCBridgeSelectorName *>(block);
    element->m_selectorName = interned;
    if ((err = copyText(master, name, &element->m_scriptName)) != ZUVPLUGIN_NOERR) {
        ZUVPlugInEngine_memFree(master, element);
        return err;
    }
    xplLinkList_appendElem(&lock.globals->m_selectorNames, &element->m_link);
    *outName = element->m_scriptName;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVJavaScriptObjCBridge_getObjCSelectorForJSFunctionName(ZUVPlugInEntry *entry, const char *name,
                                                                const char **outSelector) {
    if (!entry || !name || !outSelector) return ZUVPLUGIN_PARAM_ERR;
    *outSelector = nullptr;
    SharedLock lock(globalsOf(entry));
    if (!lock.ok) return ZUVPLUGIN_LOCK_ERR;
    for (auto *e = firstName(lock.globals); e; e = nextName(e))
        if (std::strcmp(e->m_scriptName, name) == 0) {
            *outSelector = e->m_selectorName;
            return ZUVPLUGIN_NOERR;
        }
    return ZUVPLUGIN_NOT_FOUND_ERR;
}

ZUVErr ZUVJavaScriptObjCBridge_initObjCPropertyDescription(ZUVPlugInEntry *entry, const void *property,
                                                           ZUVJavaScriptObjCBridgePropertyDescription *out) {
    if (!entry || !property || !out) return ZUVPLUGIN_PARAM_ERR;
    std::memset(out, 0, sizeof *out);
    const auto *p = static_cast<const zuv::objc::Property *>(property);
    out->m_property = property;
    ZUVErr err = copyText(entry, "@" + p->name, &out->m_scriptName);
    if (err != ZUVPLUGIN_NOERR) return err;
    std::string getter, setter, type;
    bool hasGetter = false, hasSetter = false;
    size_t start = 0;
    const std::string &attributes = p->attributes;
    while (start <= attributes.size()) {
        size_t end = attributes.find(',', start);
        if (end == std::string::npos) end = attributes.size();
        const std::string part = attributes.substr(start, end - start);
        if (!part.empty()) {
            const std::string rest = part.substr(1);
            switch (part[0]) {
            case 'G': getter = rest, hasGetter = true; break;
            case 'S': setter = rest, hasSetter = true; break;
            case 'T': type = rest; break;
            case 'R': out->m_readOnly = 1; break;
            default: break;
            }
        }
        start = end + 1;
    }
    if (!hasGetter) getter = p->name;
    if (!hasSetter) {
        std::string name = p->name;
        if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
        setter = "set" + name + ":";
    }
    out->m_getter = Selector::named(getter).name();
    out->m_setter = Selector::named(setter).name();
    if ((err = copyText(entry, type, &out->m_typeEncoding)) != ZUVPLUGIN_NOERR) {
        ZUVPlugInEngine_memFree(entry, out->m_scriptName);
        out->m_scriptName = nullptr;
    }
    return err;
}

} // extern "C"

// ---- method tables of a class bridge ---------------------------------------------------------

namespace zuv::objcbridge {

std::vector<const char *> ZUVJavaScriptObjCBridge_global_copyObjCMethodNames(const Class *cls,
                                                                             bool instanceMethods) {
    std::vector<const char *> names;
    for (const Class *c = cls; c; c = c->superclass())
        for (const zuv::objc::Method *m : zuv::objc::Runtime::shared().methodList(c, !instanceMethods)) {
            const char *name = m->selector.name();
            bool seen = false;
            for (const char *n : names)
                seen = seen || n == name;
            if (!seen) names.push_back(name);
        }
    return names;
}

ZUVErr fillFunctionSpecs(ZUVPlugInEntry *master, const Class *cls, bool instanceMethods, uint32_t *outCount,
                         ZUVJavaScriptFunctionSpec **outSpecs) {
    const std::vector<const char *> names =
        ZUVJavaScriptObjCBridge_global_copyObjCMethodNames(cls, instanceMethods);
    void *block = nullptr;
    ZUVErr err = ZUVPlugInEnginePrv_memZalloc(master, uint32_t((names.size() + 1) * sizeof(ZUVJavaScriptFunctionSpec)),
                                              &block, __FILE__, __LINE__);
    if (err != ZUVPLUGIN_NOERR) return err;
    auto *specs = static_cast<ZUVJavaScriptFunctionSpec *>(block);
    *outSpecs = specs;
    *outCount = uint32_t(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if ((err = ZUVJavaScriptObjCBridge_getJSFunctionNameForObjCSelector(master, names[i], &specs[i].m_name)) !=
            ZUVPLUGIN_NOERR)
            return err;
        specs[i].m_native =
            instanceMethods ? ZUVJavaScriptObjCBridge_JSNative_function : ZUVJavaScriptObjCBridge_JSNative_staticFunction;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr fillProperties(ZUVPlugInEntry *master, const Class *cls, ZUVJavaScriptObjCBridgeClassBridge *cb) {
    // a subclass's property hides an inherited one of the same name
    std::vector<const zuv::objc::Property *> kept;
    for (const Class *c = cls; c; c = c->superclass())
        for (const zuv::objc::Property &p : c->properties()) {
            bool seen = false;
            for (const auto *k : kept)
                seen = seen || k->name == p.name;
            if (!seen) kept.push_back(&p);
        }
    size_t count = kept.size();
    if (count > ZUVJAVASCRIPTOBJCBRIDGE_MAX_PROPERTIES) {
        ZUVPlugInEngine_logPlugInMessageF(master, kZUVLogWarning, "%s: Obj-C class '%s' has too many properties.",
                                          "ZUVJavaScriptObjCBridge_global_createBridgeForObjCClass",
                                          cls->name().c_str());
        count = ZUVJAVASCRIPTOBJCBRIDGE_MAX_PROPERTIES;
    }
    void *block = nullptr;
    ZUVErr err = ZUVPlugInEnginePrv_memZalloc(master, uint32_t((count + 1) * sizeof(ZUVJavaScriptPropertySpec)), &block,
                                              __FILE__, __LINE__);
    if (err != ZUVPLUGIN_NOERR) return err;
    cb->m_properties = static_cast<ZUVJavaScriptPropertySpec *>(block);
    cb->m_propertyCount = uint32_t(count);
    if ((err = ZUVPlugInEnginePrv_memZalloc(master,
                                            uint32_t((count ? count : 1) * sizeof(ZUVJavaScriptObjCBridgePropertyDescription)),
                                            &block, __FILE__, __LINE__)) != ZUVPLUGIN_NOERR)
        return err;
    cb->m_propertyDescriptions = static_cast<ZUVJavaScriptObjCBridgePropertyDescription *>(block);
    for (size_t i = 0; i < count; ++i) {
        if ((err = ZUVJavaScriptObjCBridge_initObjCPropertyDescription(master, kept[i], &cb->m_propertyDescriptions[i])) !=
            ZUVPLUGIN_NOERR)
            return err;
        cb->m_propertyDescriptionCount = uint32_t(i + 1);
        ZUVJavaScriptPropertySpec &spec = cb->m_properties[i];
        spec.m_name = cb->m_propertyDescriptions[i].m_scriptName;
        spec.m_tinyId = int8_t(-1 - int(i));
        spec.m_attributes = kZUVJavaScriptPropEnumerate | kZUVJavaScriptPropPermanent | kZUVJavaScriptPropShared;
        spec.m_getter = ZUVJavaScriptObjCBridge_JSPropertyOp_getter;
        spec.m_setter = ZUVJavaScriptObjCBridge_JSPropertyOp_setter;
    }
    return ZUVPLUGIN_NOERR;
}

} // namespace zuv::objcbridge

// ---- calls -----------------------------------------------------------------------------------

namespace {

constexpr const char *kCallName = "ZUVJavaScriptObjCBridge_callObjCMethod";

// Frees what a call made, on every path.
struct CallBuffers {
    explicit CallBuffers(ZUVPlugInEntry *b) : bridge(b) {}
    ~CallBuffers() {
        for (void *buffer : arguments)
            ZUVPlugInEngine_memFree(bridge, buffer);
        if (description && description->m_owned == 1) ZUVJavaScriptObjCBridge_freeStructDescription(bridge, description);
    }
    ZUVPlugInEntry *bridge;
    std::vector<void *> arguments;
    ZUVJavaScriptObjCBridgeStructDescription *description = nullptr;
};

void freeOwned(ZUVPlugInEntry *bridge, ZUVJavaScriptObjCBridgeFieldDescription &field) {
    if (field.m_nested && field.m_nested->m_owned == 1) ZUVJavaScriptObjCBridge_freeStructDescription(bridge, field.m_nested);
    field.m_nested = nullptr;
}

} // namespace

extern "C" {

ZUVErr ZUVJavaScriptObjCBridge_callObjCMethod(ZUVPlugInEntry *bridge, void *target, uint8_t instanceMethod,
                                              const char *selector, JSObject *thisObject, uint32_t argc,
                                              const ZUVJavaScriptValue *argv, ZUVJavaScriptValue *outResult) {
    (void)thisObject;
    ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge);
    if (!locals || !locals->m_jsPii || !target || !selector || !outResult) return ZUVPLUGIN_PARAM_ERR;
    const Selector sel = Selector::named(selector);
    zuv::objc::Invocation invocation =
        instanceMethod ? zuv::objc::Invocation(static_cast<Object *>(target), sel)
                       : zuv::objc::Invocation(static_cast<Class *>(target), sel);
    if (!invocation.ok()) return ZUVPLUGIN_PARAM_ERR;
    const unsigned expected = invocation.argumentCount();
    if (argc > expected) {
        ZUVJavaScript_throwException(locals->m_jsPii, "%s: %i arguments passed, but %s expects %i", kCallName, int(argc),
                                     sel.name(), int(expected));
        return ZUVPLUGIN_PARAM_ERR;
    }
    *outResult = kZUVJavaScriptValueUndefined;
    CallBuffers buffers(bridge);
    for (unsigned i = 0; i < expected; ++i) {
        ZUVJavaScriptObjCBridgeFieldDescription field;
        ZUVErr err =
            ZUVJavaScriptObjCBridge_getFieldDescriptionForTypeEncoding(bridge, invocation.types()[i + 1].c_str(), &field);
        if (err != ZUVPLUGIN_NOERR) return err;
        void *buffer = nullptr;
        err = ZUVJavaScriptObjCBridge_createObjCValueForJSValue(bridge, &field,
                                                                i < argc ? argv[i] : kZUVJavaScriptValueUndefined, &buffer);
        freeOwned(bridge, field);
        if (err != ZUVPLUGIN_NOERR) return err;
        if (buffer) {
            buffers.arguments.push_back(buffer);
            invocation.setArgument(i + 2, buffer);
        }
    }
    locals->m_pendingError = ZUVPLUGIN_NOERR;
    try {
        invocation.invoke();
    } catch (const std::exception &e) {
        // an exception must not unwind through the script engine
        ZUVPlugInEngine_logPlugInMessageF(bridge, kZUVLogError, "%s: Obj-C method '%s' raised: %s", kCallName,
                                          sel.name(), e.what());
        return ZUVPLUGIN_UNKNOWN_ERR;
    } catch (...) {
        ZUVPlugInEngine_logPlugInMessageF(bridge, kZUVLogError, "%s: Obj-C method '%s' raised an unknown exception",
                                          kCallName, sel.name());
        return ZUVPLUGIN_UNKNOWN_ERR;
    }
    if (const ZUVErr pending = locals->m_pendingError; pending != ZUVPLUGIN_NOERR) {
        locals->m_pendingError = ZUVPLUGIN_NOERR;
        return pending;
    }
    const size_t length = invocation.returnSize();
    if (length == 0) return ZUVPLUGIN_NOERR;
    std::vector<unsigned char> bytes(length, 0);
    invocation.getReturnValue(bytes.data());
    const std::string &type = invocation.types()[0];
    ZUVJavaScriptObjCBridgeFieldDescription field;
    ZUVErr err = ZUVJavaScriptObjCBridge_getFieldDescriptionForTypeEncoding(bridge, type.c_str(), &field);
    if (err != ZUVPLUGIN_NOERR) return err;
    buffers.description = field.m_nested;
    ZUVJavaScriptObjCBridgeValue value;
    std::memset(&value, 0, sizeof value);
    value.m_kind = field.m_kind;
    if (field.m_kind == kZUVJavaScriptObjCBridgeStructure) {
        value.m_value.m_struct.m_description = field.m_nested;
        value.m_value.m_struct.m_data = bytes.data();
    } else {
        std::memcpy(&value.m_value, bytes.data(), std::min(length, sizeof value.m_value));
        if (field.m_kind == kZUVJavaScriptObjCBridgeChar && (value.m_value.m_char == 0 || value.m_value.m_char == 1))
            value.m_kind = kZUVJavaScriptObjCBridgeFlag;
    }
    return ZUVJavaScriptObjCBridge_getJSValueForObjCValue(bridge, &value, outResult);
}

} // extern "C"

namespace {

// A failed call raises the native's error exception, unless the call raised a
// more precise exception of its own (too many arguments, an unconvertible value).
bool failCall(JSContext *cx, ZUVPlugInEntry *bridge, ZUVErr err, const char *format, const char *name,
              const char *detail = nullptr) {
    if (JS_IsExceptionPending(cx)) return false;
    if (detail) return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err, format, name, detail);
    return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err, format, name);
}

} // namespace

extern "C" {

bool ZUVJavaScriptObjCBridge_JSNative_staticFunction(JSContext *cx, unsigned argc, JS::Value *vp) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSNative_staticFunction";
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge) return false;
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    const char *called = ZUVJavaScript_getCalleeName(cx, vp + 2);
    const std::string calledName = called ? called : "";
    // the this object is the bridged constructor, named like its class
    const JS::Value self = args.thisv();
    std::string className;
    if (self.isObject() && JS_ObjectIsFunction(&self.toObject()))
        if (const char *n = ZUVJavaScript_getFunctionName(cx, JS_GetObjectFunction(&self.toObject()))) className = n;
    if (className.empty())
        return ZUVJavaScript_throwException(jsPii, "%s: unable to get name of JS function/class", kName);
    Class *cls = zuv::objc::Runtime::shared().classNamed(className);
    if (!cls)
        return ZUVJavaScript_throwException(jsPii, "%s: unable to find Obj-C class for JS class named %s", kName,
                                            className.c_str());
    const char *selector = nullptr;
    ZUVErr err = ZUVJavaScriptObjCBridge_getObjCSelectorForJSFunctionName(bridge, calledName.c_str(), &selector);
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(
            bridge, err, "%s: Unable to find Obj-C selector for JS function name: %s", kName, calledName.c_str());
    ZUVJavaScriptValue result = kZUVJavaScriptValueUndefined;
    {
        zuv::objc::AutoreleasePool pool;
        static_assert(sizeof(JS::Value) == sizeof(ZUVJavaScriptValue));
        err = ZUVJavaScriptObjCBridge_callObjCMethod(bridge, cls, 0, selector, nullptr, args.length(),
                                                     reinterpret_cast<const ZUVJavaScriptValue *>(args.array()), &result);
        if (err == ZUVPLUGIN_NOERR) args.rval().set(JS::Value::fromRawBits(result));
    }
    if (err != ZUVPLUGIN_NOERR) return failCall(cx, bridge, err, "%s: Error while calling Obj-C method", kName);
    return true;
}

bool ZUVJavaScriptObjCBridge_JSNative_function(JSContext *cx, unsigned argc, JS::Value *vp) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSNative_function";
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge) return false;
    const char *called = ZUVJavaScript_getCalleeName(cx, vp + 2);
    const std::string calledName = called ? called : "";
    ZUVJavaScriptObjCBridgeObjectPrivate *record = nullptr;
    ZUVErr err = args.thisv().isObject()
                     ? ZUVJavaScriptObjCBridge_getJSObjectPrivateData(bridge, &args.thisv().toObject(), &record)
                     : ZUVPLUGIN_BAD_COOKIE_ERR;
    if (err == ZUVPLUGIN_NOERR && !record->m_objcObject) err = ZUVPLUGIN_NOT_FOUND_ERR;
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(
            bridge, err, "%s: cannot get private data of JS object (not a Obj-C-bridged object?)", kName);
    const char *selector = nullptr;
    err = ZUVJavaScriptObjCBridge_getObjCSelectorForJSFunctionName(bridge, calledName.c_str(), &selector);
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(
            bridge, err, "%s: unable to find Obj-C selector for JS function name '%s'", kName, calledName.c_str());
    // a prototype's record holds its class: instance methods have no receiver there
    if (record->m_classBridge && record->m_objcObject == record->m_classBridge->m_class)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, ZUVPLUGIN_PARAM_ERR,
                                                                  "%s: error calling Obj-C method '%s'", kName, selector);
    ZUVJavaScriptValue result = kZUVJavaScriptValueUndefined;
    {
        zuv::objc::AutoreleasePool pool;
        err = ZUVJavaScriptObjCBridge_callObjCMethod(bridge, record->m_objcObject, 1, selector,
                                                     &args.thisv().toObject(), args.length(),
                                                     reinterpret_cast<const ZUVJavaScriptValue *>(args.array()), &result);
        if (err == ZUVPLUGIN_NOERR) args.rval().set(JS::Value::fromRawBits(result));
    }
    if (err != ZUVPLUGIN_NOERR) return failCall(cx, bridge, err, "%s: error calling Obj-C method '%s'", kName, selector);
    return true;
}

} // extern "C"

namespace {

// The property description of a property op, or null after raising the op's exception.
const ZUVJavaScriptObjCBridgePropertyDescription *describedProperty(ZUVPlugInEntry *bridge,
                                                                    JSObject *object, ZUVJavaScriptValue id,
                                                                    const char *name, bool setter,
                                                                    ZUVJavaScriptObjCBridgeObjectPrivate **outRecord) {
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    ZUVJavaScriptObjCBridgeObjectPrivate *record = nullptr;
    if (ZUVJavaScriptObjCBridge_getJSObjectPrivateData(bridge, object, &record) != ZUVPLUGIN_NOERR ||
        !record->m_objcObject || !record->m_classBridge ||
        record->m_objcObject == record->m_classBridge->m_class) { // a prototype holds its class, no receiver
        ZUVJavaScript_throwException(jsPii, "%s: cannot get private data of JS object (not a Obj-C-bridged object?)",
                                     name);
        return nullptr;
    }
    const JS::Value idValue = JS::Value::fromRawBits(id);
    if (!idValue.isInt32()) {
        ZUVJavaScript_throwException(jsPii, "%s: unsupported type of property id passed", name);
        return nullptr;
    }
    const int index = -1 - int(int8_t(idValue.toInt32()));
    const ZUVJavaScriptObjCBridgeClassBridge *cb = record->m_classBridge;
    if (index < 0 || uint32_t(index) >= cb->m_propertyDescriptionCount) {
        if (setter) ZUVJavaScript_throwException(jsPii, "%s: invalid property index passed: %i", name, index);
        else ZUVJavaScript_throwException(jsPii, "%s: invalid property index passed", name);
        return nullptr;
    }
    if (!cb->m_propertyDescriptions) {
        ZUVJavaScript_throwException(jsPii, "%s: Obj-C property description not found", name);
        return nullptr;
    }
    *outRecord = record;
    return &cb->m_propertyDescriptions[index];
}

} // namespace

extern "C" {

bool ZUVJavaScriptObjCBridge_JSPropertyOp_getter(JSContext *cx, JSObject *object, ZUVJavaScriptValue id,
                                                 ZUVJavaScriptValue *value) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSPropertyOp_getter";
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge || !value) return false;
    ZUVJavaScriptObjCBridgeObjectPrivate *record = nullptr;
    const ZUVJavaScriptObjCBridgePropertyDescription *d = describedProperty(bridge, object, id, kName, false, &record);
    if (!d) return false;
    ZUVErr err;
    {
        zuv::objc::AutoreleasePool pool;
        err = ZUVJavaScriptObjCBridge_callObjCMethod(bridge, record->m_objcObject, 1, d->m_getter, object, 0, nullptr,
                                                     value);
    }
    if (err != ZUVPLUGIN_NOERR)
        return failCall(cx, bridge, err, "%s: Error while calling Obj-C property getter implementation", kName);
    return true;
}

bool ZUVJavaScriptObjCBridge_JSPropertyOp_setter(JSContext *cx, JSObject *object, ZUVJavaScriptValue id,
                                                 ZUVJavaScriptValue *value) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSPropertyOp_setter";
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge || !value) return false;
    ZUVJavaScriptObjCBridgeObjectPrivate *record = nullptr;
    const ZUVJavaScriptObjCBridgePropertyDescription *d = describedProperty(bridge, object, id, kName, true, &record);
    if (!d) return false;
    ZUVJavaScriptValue result = kZUVJavaScriptValueUndefined;
    ZUVErr err;
    {
        zuv::objc::AutoreleasePool pool;
        err = ZUVJavaScriptObjCBridge_callObjCMethod(bridge, record->m_objcObject, 1, d->m_setter, object, 1, value,
                                                     &result);
    }
    if (err != ZUVPLUGIN_NOERR)
        return failCall(cx, bridge, err, "%s: Error while calling Obj-C property setter implementation", kName);
    *value = result;
    return true;
}

} // extern "C"
