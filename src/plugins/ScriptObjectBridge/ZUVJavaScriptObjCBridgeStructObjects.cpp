// Script structure objects: objects of the class "Struct" holding a
// structure description and the structure's bytes, whose fields are script
// properties; the functions that make them, and the conversions between
// them and native structure memory.
#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridge.h"

#include "platform/objc/ZUVObjCFoundation.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/ZUVPlugInErrorReporting.h"

#include <jsapi.h>
#include <js/CallArgs.h>
#include <js/Class.h>
#include <js/Conversions.h>
#include <js/Object.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace zuv::objcbridge;

namespace {

using Description = ZUVJavaScriptObjCBridgeStructDescription;
using Field = ZUVJavaScriptObjCBridgeFieldDescription;
using Private = ZUVJavaScriptObjCBridgeStructPrivate;

void finalizeStruct(JS::GCContext *, JSObject *object);

const JSClassOps kStructOps = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, finalizeStruct, nullptr, nullptr, nullptr,
};
// Slot 0: the private record; slot 1: for a view, the parent whose bytes it reads.
const JSClass kStructClass = {"Struct", JSCLASS_HAS_RESERVED_SLOTS(2) | JSCLASS_FOREGROUND_FINALIZE, &kStructOps,
                              nullptr, nullptr, nullptr};

ZUVPlugInEntry *jsPiiOf(ZUVPlugInEntry *bridge) { return ZUVJavaScriptObjCBridge_getJSPii(bridge); }

Private *recordInSlot(JSObject *object) {
    if (JS::GetClass(object) != &kStructClass) return nullptr;
    const JS::Value &slot = JS::GetReservedSlot(object, 0);
    if (!slot.isDouble()) return nullptr;
    auto *record = static_cast<Private *>(slot.toPrivate());
    return record && record->m_tag == ZUVJAVASCRIPTOBJCBRIDGE_STRUCT_TAG ? record : nullptr;
}

// The owned C strings of a structure's bytes, nested structures included.
void freeStrings(ZUVPlugInEntry *bridge, const Description *d, uint8_t *data) {
    for (uint32_t i = 0; d && data && i < d->m_fieldCount; ++i) {
        const Field &f = d->m_fields[i];
        if (f.m_kind == kZUVJavaScriptObjCBridgeCString) {
            char *text = nullptr;
            std::memcpy(&text, data + f.m_offset, sizeof text);
            if (text) ZUVPlugInEngine_memFree(bridge, text);
        } else if (f.m_kind == kZUVJavaScriptObjCBridgeStructure) {
            freeStrings(bridge, f.m_nested, data + f.m_offset);
        }
    }
}

void releaseRecord(ZUVPlugInEntry *bridge, Private *record) {
    if (record->m_ownsData && record->m_data) {
        freeStrings(bridge, record->m_description, static_cast<uint8_t *>(record->m_data));
        ZUVPlugInEngine_memFree(bridge, record->m_data);
    }
    if (record->m_description) ZUVJavaScriptObjCBridge_freeStructDescription(bridge, record->m_description);
    std::memset(record, 0, sizeof *record);
    ZUVPlugInEngine_memFree(bridge, record);
}

void removeFromList(ZUVPlugInEntry *bridge, JSObject *object) {
    ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge);
    if (!locals) return;
    if (ZUVJavaScriptObjCBridgeStructObject *element = structObjectFor(locals, object)) {
        removeStructObject(locals, element);
        ZUVPlugInEngine_memFree(bridge, element);
    }
}

void finalizeStruct(JS::GCContext *, JSObject *object) {
    Private *record = recordInSlot(object);
    if (!record) return;
    JS::SetReservedSlot(object, 0, JS::UndefinedValue());
    ZUVPlugInEntry *bridge = record->m_bridge;
    removeFromList(bridge, object);
    releaseRecord(bridge, record);
}

ZUVErr addToList(ZUVPlugInEntry *bridge, JSObject *object) {
    ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge);
    if (!locals) return ZUVPLUGIN_PARAM_ERR;
    void *block = nullptr;
    const ZUVErr err = ZUVPlugInEnginePrv_memZalloc(bridge, sizeof(ZUVJavaScriptObjCBridgeStructObject), &block,
                                                    __FILE__, __LINE__);
    if (err != ZUVPLUGIN_NOERR) return err;
    auto *element = static_cast<ZUVJavaScriptObjCBridgeStructObject *>(block);
    element->m_jsObject = object;
    appendStructObject(locals, element);
    return ZUVPLUGIN_NOERR;
}

ZUVErr initPrivate(ZUVPlugInEntry *bridge, JSObject *object, Private **out) {
    void *block = nullptr;
    ZUVErr err = ZUVPlugInEnginePrv_memZalloc(bridge, sizeof(Private), &block, __FILE__, __LINE__);
    if (err != ZUVPLUGIN_NOERR) return err;
    auto *record = static_cast<Private *>(block);
    record->m_tag = ZUVJAVASCRIPTOBJCBRIDGE_STRUCT_TAG;
    record->m_bridge = bridge;
    JS::SetReservedSlot(object, 0, JS::PrivateValue(record));
    *out = record;
    return ZUVPLUGIN_NOERR;
}

// Undoes a structure object that could not be finished.
void discard(ZUVPlugInEntry *bridge, JSObject *object) {
    if (Private *record = recordInSlot(object)) {
        JS::SetReservedSlot(object, 0, JS::UndefinedValue());
        removeFromList(bridge, object);
        releaseRecord(bridge, record);
    }
}

std::string propertyName(const Field &f, uint32_t index) {
    return f.m_name ? std::string(f.m_name).substr(0, 264) : std::to_string(index);
}

bool ZUVJavaScriptObjCBridge_JSStruct_getter(JSContext *cx, JSObject *object, ZUVJavaScriptValue id,
                                             ZUVJavaScriptValue *value);
bool ZUVJavaScriptObjCBridge_JSStruct_setter(JSContext *cx, JSObject *object, ZUVJavaScriptValue id,
                                             ZUVJavaScriptValue *value);

ZUVErr defineFields(ZUVPlugInEntry *bridge, JSObject *object, const Description *d) {
    for (uint32_t i = 0; i < d->m_fieldCount; ++i) {
        const std::string name = propertyName(d->m_fields[i], i);
        if (ZUVJavaScript_defineProperty(jsPiiOf(bridge), object, name.c_str(), kZUVJavaScriptValueUndefined,
                                         ZUVJavaScriptObjCBridge_JSStruct_getter,
                                         ZUVJavaScriptObjCBridge_JSStruct_setter, 0x45) != ZUVPLUGIN_NOERR)
            return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    }
    return ZUVPLUGIN_NOERR;
}

// A new zero-terminated copy of a string in the bridge's memory.
ZUVErr copyString(ZUVPlugInEntry *bridge, const char *text, char **out) {
    const size_t length = std::strlen(text);
    if (length >= UINT32_MAX) return ZUVPLUGIN_MEMALLOC_ERR;
    void *block = nullptr;
    const ZUVErr err = ZUVPlugInEnginePrv_memAlloc(bridge, uint32_t(length + 1), &block, __FILE__, __LINE__);
    if (err != ZUVPLUGIN_NOERR) return err;
    std::memcpy(block, text, length + 1);
    *out = static_cast<char *>(block);
    return ZUVPLUGIN_NOERR;
}

// Stores a script value in one field's bytes: C strings become new copies,
// structures are written in place, every other kind as for an argument.
ZUVErr storeField(ZUVPlugInEntry *bridge, const Field &f, JS::HandleValue value, uint8_t *at) {
    JSContext *cx = ZUVJavaScript_getContext(jsPiiOf(bridge));
    switch (f.m_kind) {
    case kZUVJavaScriptObjCBridgeVoid: return ZUVPLUGIN_NOERR;
    case kZUVJavaScriptObjCBridgeCString: {
        if (!value.isString()) return ZUVPLUGIN_PARAM_ERR;
        JS::RootedString string(cx, value.toString());
        JS::UniqueChars bytes = JS_EncodeStringToUTF8(cx, string);
        if (!bytes) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        char *copy = nullptr;
        const ZUVErr err = copyString(bridge, bytes.get(), &copy);
        if (err == ZUVPLUGIN_NOERR) std::memcpy(at, &copy, sizeof copy);
        return err;
    }
    case kZUVJavaScriptObjCBridgeStructure:
        if (!value.isObject()) return ZUVPLUGIN_PARAM_ERR;
        return ZUVJavaScriptObjCBridge_setStructFieldsWithJSStructValue(bridge, f.m_nested, &value.toObject(), at);
    case kZUVJavaScriptObjCBridgeBool:
    case kZUVJavaScriptObjCBridgeFlag:
        if (!value.isBoolean()) return ZUVPLUGIN_PARAM_ERR;
        break;
    case kZUVJavaScriptObjCBridgeObject:
        if (!value.isObject()) return ZUVPLUGIN_PARAM_ERR;
        break;
    case kZUVJavaScriptObjCBridgeChar:
    case kZUVJavaScriptObjCBridgeUnsignedChar:
        if (!value.isString()) return ZUVPLUGIN_PARAM_ERR;
        break;
    default: break;
    }
    void *buffer = nullptr;
    ZUVErr err = ZUVJavaScriptObjCBridge_createObjCValueForJSValue(bridge, &f, value.get().asRawBits(), &buffer);
    if (err == ZUVPLUGIN_NOERR && !buffer && f.m_kind == kZUVJavaScriptObjCBridgeObject) err = ZUVPLUGIN_NOT_FOUND_ERR;
    if (err == ZUVPLUGIN_NOERR) std::memcpy(at, buffer, f.m_size);
    if (buffer) ZUVPlugInEngine_memFree(bridge, buffer);
    return err;
}

// The field an id selects; null after raising the exception that says why.
const Field *selectField(ZUVPlugInEntry *bridge, const Private *record, JS::HandleValue id, const char *wrongId) {
    JSContext *cx = ZUVJavaScript_getContext(jsPiiOf(bridge));
    const Description *d = record->m_description;
    if (id.isString()) {
        JS::RootedString string(cx, id.toString());
        JS::UniqueChars name = JS_EncodeStringToUTF8(cx, string);
        if (!name) return nullptr;
        for (uint32_t i = 0; i < d->m_fieldCount; ++i) {
            const Field &f = d->m_fields[i];
            // unnamed fields are defined under their index
            if (f.m_name ? std::strcmp(f.m_name, name.get()) == 0 : propertyName(f, i) == name.get()) return &f;
        }
        ZUVJavaScript_throwException(jsPiiOf(bridge), "field description not found");
        return nullptr;
    }
    if (id.isInt32()) {
        const int32_t index = id.toInt32();
        if (index < 0 || uint32_t(index) >= d->m_fieldCount) {
            ZUVJavaScript_throwException(jsPiiOf(bridge), "invalid property index: %i", int(index));
            return nullptr;
        }
        return &d->m_fields[index];
    }
    ZUVJavaScript_throwException(jsPiiOf(bridge), "%s", wrongId);
    return nullptr;
}

bool ZUVJavaScriptObjCBridge_JSStruct_getter(JSContext *cx, JSObject *object, ZUVJavaScriptValue idBits,
                                             ZUVJavaScriptValue *out) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSStruct_getter";
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge) return false;
    Private *record = recordInSlot(object);
    if (!record || !record->m_description)
        return ZUVJavaScript_throwException(jsPiiOf(bridge), "%s: unable to get JSStruct object's private data.", kName);
    JS::RootedValue id(cx, JS::Value::fromRawBits(idBits));
    const Field *f = selectField(bridge, record, id, "invalid property index/name");
    if (!f) return false;
    if (f->m_kind <= 0 || f->m_kind > kZUVJavaScriptObjCBridgeStructure)
        return ZUVJavaScript_throwException(jsPiiOf(bridge), "invalid variable type");
    uint8_t *at = static_cast<uint8_t *>(record->m_data) + f->m_offset;
    if (f->m_kind == kZUVJavaScriptObjCBridgeStructure) {
        JS::RootedObject parent(cx, object);
        JSObject *view = nullptr;
        const ZUVErr err = ZUVJavaScriptObjCBridge_createJSStructForStructValue(bridge, f->m_nested, at, 0, 0, &view);
        if (err != ZUVPLUGIN_NOERR)
            return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err, "error while creating JSStruct");
        JS::SetReservedSlot(view, 1, JS::ObjectValue(*parent)); // the parent lives as long as the view
        *out = JS::ObjectValue(*view).asRawBits();
        return true;
    }
    ZUVJavaScriptObjCBridgeValue value{};
    value.m_kind = f->m_kind;
    std::memcpy(&value.m_value, at, f->m_size < sizeof value.m_value ? f->m_size : sizeof value.m_value);
    if (f->m_kind == kZUVJavaScriptObjCBridgeObject && !value.m_value.m_object)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, ZUVPLUGIN_NOT_FOUND_ERR,
                                                                  "unable to find/create JS object for Obj-C object");
    // 64-bit values read as the nearest double
    if (f->m_kind == kZUVJavaScriptObjCBridgeLongLong) {
        *out = JS::NumberValue(double(value.m_value.m_longLong)).asRawBits();
        return true;
    }
    if (f->m_kind == kZUVJavaScriptObjCBridgeUnsignedLongLong) {
        *out = JS::NumberValue(double(value.m_value.m_unsignedLongLong)).asRawBits();
        return true;
    }
    const ZUVErr err = ZUVJavaScriptObjCBridge_getJSValueForObjCValue(bridge, &value, out);
    if (err != ZUVPLUGIN_NOERR)
        return f->m_kind == kZUVJavaScriptObjCBridgeObject
                   ? ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err,
                                                                       "unable to find/create JS object for Obj-C object")
                   : ZUVJavaScript_throwException(jsPiiOf(bridge), "unable to create JSString");
    return true;
}

const char *expectedText(int32_t kind) {
    switch (kind) {
    case kZUVJavaScriptObjCBridgeObject: return "object expected";
    case kZUVJavaScriptObjCBridgeBool:
    case kZUVJavaScriptObjCBridgeFlag: return "boolean expected";
    case kZUVJavaScriptObjCBridgeChar:
    case kZUVJavaScriptObjCBridgeUnsignedChar:
    case kZUVJavaScriptObjCBridgeSelector:
    case kZUVJavaScriptObjCBridgeClass: return "string expected";
    case kZUVJavaScriptObjCBridgeStructure: return "JSStruct expected";
    default: return "number expected";
    }
}

bool ZUVJavaScriptObjCBridge_JSStruct_setter(JSContext *cx, JSObject *object, ZUVJavaScriptValue idBits,
                                             ZUVJavaScriptValue *valueBits) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSStruct_setter";
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge) return false;
    Private *record = recordInSlot(object);
    if (!record || !record->m_description)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, ZUVPLUGIN_NOT_FOUND_ERR,
                                                                  "error while getting JSStruct object's private data");
    JS::RootedValue id(cx, JS::Value::fromRawBits(idBits));
    const Field *f = selectField(bridge, record, id, "field description not found");
    if (!f) return false;
    JS::RootedValue value(cx, JS::Value::fromRawBits(*valueBits));
    uint8_t *at = static_cast<uint8_t *>(record->m_data) + f->m_offset;
    if (f->m_kind == kZUVJavaScriptObjCBridgeCString) {
        char *old = nullptr;
        std::memcpy(&old, at, sizeof old);
        if (old && ZUVPlugInEngine_memFree(bridge, old) != ZUVPLUGIN_NOERR)
            return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, ZUVPLUGIN_MEM_NOT_MANAGED_ERR,
                                                                      "error while freeing old string");
        std::memset(at, 0, sizeof old);
        if (value.isNumber()) {
            char text[512];
            std::snprintf(text, sizeof text, "%f", value.toNumber());
            char *copy = nullptr;
            if (const ZUVErr err = copyString(bridge, text, &copy); err != ZUVPLUGIN_NOERR)
                return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err,
                                                                          "error while allocating memory for string");
            std::memcpy(at, &copy, sizeof copy);
            return true;
        }
        if (!value.isString()) return true; // any other value leaves the field null
    }
    const ZUVErr err = storeField(bridge, *f, value, at);
    if (err == ZUVPLUGIN_PARAM_ERR) return ZUVJavaScript_throwException(jsPiiOf(bridge), "%s", expectedText(f->m_kind));
    if (err != ZUVPLUGIN_NOERR) {
        if (f->m_kind == kZUVJavaScriptObjCBridgeObject)
            return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err,
                                                                      "unable to find/create Obj-C object for JS object");
        if (f->m_kind == kZUVJavaScriptObjCBridgeStructure)
            return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err, "error while setting struct fields");
        return ZUVJavaScript_throwException(jsPiiOf(bridge), "unable to get number value");
    }
    return true;
}

bool ZUVJavaScriptObjCBridge_JSStruct_constructor(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, "Struct");
    if (!bridge) return false;
    ZUVPlugInEntry *jsPii = jsPiiOf(bridge);
    // only a string is read as a name
    if (args.length() != 1 || !args[0].isString())
        return ZUVJavaScript_throwException(jsPii, "call with new JSStruct(structName)");
    JS::RootedString string(cx, args[0].toString());
    JS::UniqueChars name = JS_EncodeStringToUTF8(cx, string);
    if (!name) return ZUVJavaScript_throwException(jsPii, "unable to convert argument to string");
    Description *registered = nullptr;
    ZUVErr err = ZUVJavaScriptObjCBridge_getStructDescriptionForName(bridge, name.get(), &registered);
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err, "unable to find struct description for %s",
                                                                  name.get());
    JSObject *made = nullptr;
    err = ZUVJavaScriptObjCBridge_createJSStructForStructValue(bridge, registered, nullptr, 1, 1, &made);
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(
            bridge, err, "error while trying to allocate memory for struct description");
    args.rval().setObject(*made);
    return true;
}

bool describeStruct(JSContext *cx, unsigned argc, JS::Value *vp) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSStruct_toString";
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge) return false;
    JS::RootedObject self(cx);
    if (!args.computeThis(cx, &self)) return false;
    Private *record = recordInSlot(self);
    if (!record || !record->m_description)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, ZUVPLUGIN_NOT_FOUND_ERR,
                                                                  "%s: cannot get private data of JSStruct object", kName);
    char text[1024];
    std::snprintf(text, sizeof text, "[struct %s]",
                  record->m_description->m_name ? record->m_description->m_name : "(anonymous)");
    JSString *string = JS_NewStringCopyZ(cx, text);
    if (!string) return ZUVJavaScript_throwException(jsPiiOf(bridge), "%s: unable to create JS string", kName);
    args.rval().setString(string);
    return true;
}

bool ZUVJavaScriptObjCBridge_JSNative_castStruct(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, "castStruct");
    if (!bridge) return false;
    if (args.length() != 2 || !args[0].isObject() || !args[1].isString())
        return ZUVJavaScript_throwException(jsPiiOf(bridge), "call with castStruct(struct, structName)");
    JS::RootedString string(cx, args[1].toString());
    JS::UniqueChars name = JS_EncodeStringToUTF8(cx, string);
    if (!name) return ZUVJavaScript_throwException(jsPiiOf(bridge), "unable to convert argument to string");
    Private *record = recordInSlot(&args[0].toObject());
    if (!record || !record->m_description)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(
            bridge, ZUVPLUGIN_BAD_COOKIE_ERR, "unable to get JS struct's private data (not a JS struct?)");
    Description *registered = nullptr;
    ZUVErr err = ZUVJavaScriptObjCBridge_getStructDescriptionForName(bridge, name.get(), &registered);
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err,
                                                                  "unable to find struct description for '%s'", name.get());
    if (record->m_description->m_size != registered->m_size)
        return ZUVJavaScript_throwException(jsPiiOf(bridge), "struct size mismatch (is %i, but should be %i)",
                                            int(record->m_description->m_size), int(registered->m_size));
    Description *copy = nullptr;
    if ((err = ZUVJavaScriptObjCBridge_copyStructDescription(bridge, registered, &copy)) != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err, "error while copying struct description");
    // owned C strings are freed by the description they were written under
    if (record->m_ownsData) freeStrings(bridge, record->m_description, static_cast<uint8_t *>(record->m_data));
    if (record->m_ownsData) std::memset(record->m_data, 0, record->m_description->m_size);
    if ((err = ZUVJavaScriptObjCBridge_freeStructDescription(bridge, record->m_description)) != ZUVPLUGIN_NOERR) {
        ZUVJavaScriptObjCBridge_freeStructDescription(bridge, copy);
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err, "error while freeing struct description");
    }
    record->m_description = copy;
    args.rval().set(args[0]);
    return true;
}

bool ZUVJavaScriptObjCBridge_JSStruct_makeRect(JSContext *cx, unsigned argc, JS::Value *vp) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSStruct_makeRect";
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge) return false;
    const char *callee = ZUVJavaScript_getCalleeName(cx, vp + 2);
    const bool cg = callee && std::strcmp(callee, "CGRectMake") == 0;
    const char *called = cg ? "CGRectMake" : "NSMakeRect";
    if (args.length() != 4) return ZUVJavaScript_throwException(jsPiiOf(bridge), "%s: call with (x, y, width, height)", called);
    float rect[4];
    for (unsigned i = 0; i < 4; ++i) {
        double d = 0;
        if (!JS::ToNumber(cx, args[i], &d)) return ZUVJavaScript_throwException(jsPiiOf(bridge), "unable to convert arguments");
        rect[i] = float(d);
    }
    const char *structName = cg ? "CGRect" : "NSRect";
    Description *registered = nullptr;
    ZUVErr err = ZUVJavaScriptObjCBridge_getStructDescriptionForName(bridge, structName, &registered);
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err, "%s: unable to find struct description for %s",
                                                                  kName, structName);
    if (registered->m_size != sizeof rect)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, ZUVPLUGIN_PARAM_ERR, "%s: unable to create JSStruct",
                                                                  kName);
    JSObject *made = nullptr;
    if ((err = ZUVJavaScriptObjCBridge_createJSStructForStructValue(bridge, registered, rect, 1, 1, &made)) !=
        ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err, "%s: unable to create JSStruct", kName);
    args.rval().setObject(*made);
    return true;
}

bool ZUVJavaScriptObjCBridge_JSNative_makeStruct(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, "makeStruct");
    if (!bridge) return false;
    const char *calleeName = ZUVJavaScript_getCalleeName(cx, vp + 2);
    const std::string called = calleeName ? calleeName : "";
    Description *registered = nullptr;
    {
        ZUVJavaScriptObjCBridgeGlobals *globals = globalsOf(bridge);
        if (zuvCSMutex_lock(&globals->m_lock) != ZUVPLUGIN_NOERR)
            return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, ZUVPLUGIN_LOCK_ERR, "%s", called.c_str());
        for (xplLinkElem *e = globals->m_structures.m_next; e; e = e->m_next) {
            auto *entry = reinterpret_cast<ZUVJavaScriptObjCBridgeStructEntry *>(e);
            if (entry->m_creationFunctionName && called == entry->m_creationFunctionName) {
                registered = entry->m_description;
                break;
            }
        }
        zuvCSMutex_unlock(&globals->m_lock);
    }
    if (!registered)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, ZUVPLUGIN_NOT_FOUND_ERR,
                                                                  "Cannot find struct description for name '%s'",
                                                                  called.c_str());
    if (args.length() != registered->m_fieldCount)
        return ZUVJavaScript_throwException(jsPiiOf(bridge), "%s requires %i arguments", called.c_str(),
                                            int(registered->m_fieldCount));
    JSObject *made = nullptr;
    ZUVErr err = ZUVJavaScriptObjCBridge_createJSStructForStructValue(bridge, registered, nullptr, 1, 1, &made);
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err, "Unable to allocate memory for struct data");
    JS::RootedObject object(cx, made);
    Private *record = recordInSlot(object);
    for (uint32_t i = 0; i < registered->m_fieldCount; ++i) {
        const Field &f = registered->m_fields[i];
        if (f.m_kind == kZUVJavaScriptObjCBridgeStructure) continue; // stays zero
        // numbers take any value through ToNumber
        JS::RootedValue value(cx, args[i]);
        if (f.m_kind >= kZUVJavaScriptObjCBridgeShort && f.m_kind <= kZUVJavaScriptObjCBridgeDouble) {
            double d = 0;
            if (!JS::ToNumber(cx, value, &d)) return false;
            value.setDouble(d);
        }
        if (storeField(bridge, f, value, static_cast<uint8_t *>(record->m_data) + f.m_offset) != ZUVPLUGIN_NOERR) {
            args.rval().setUndefined(); // a wrong argument gives no result
            return true;
        }
    }
    args.rval().setObject(*object);
    return true;
}

} // namespace

ZUVErr zuv::objcbridge::defineStructGlobals(ZUVPlugInEntry *bridge, ZUVJavaScriptObjCBridgeLocals *locals) {
    JSObject *prototype = nullptr;
    ZUVErr err = ZUVJavaScript_initClass(locals->m_jsPii, nullptr, &kStructClass,
                                         ZUVJavaScriptObjCBridge_JSStruct_constructor, 1, nullptr, nullptr,
                                         nullptr, nullptr, &prototype);
    if (err != ZUVPLUGIN_NOERR) return err;
    locals->m_structPrototype = prototype;
    for (const char *name : {"toString", "valueOf"})
        if ((err = ZUVJavaScript_defineNativeFunctionOnClassPrototype(locals->m_jsPii, &kStructClass, describeStruct,
                                                                      name)) != ZUVPLUGIN_NOERR)
            return err;
    (void)bridge;
    return ZUVPLUGIN_NOERR;
}

ZUVJavaScriptNative zuv::objcbridge::structNative(const char *name) {
    if (!std::strcmp(name, "NSMakeRect") || !std::strcmp(name, "CGRectMake"))
        return ZUVJavaScriptObjCBridge_JSStruct_makeRect;
    if (!std::strcmp(name, "castStruct")) return ZUVJavaScriptObjCBridge_JSNative_castStruct;
    return ZUVJavaScriptObjCBridge_JSNative_makeStruct;
}

// Through the facade, which reaches the object on its script thread: the bridge may be freed on any thread.
void zuv::objcbridge::freeStructObject(ZUVPlugInEntry *bridge, JSObject *object) {
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    removeFromList(bridge, object);
    const JSClass *jsClass = nullptr;
    void *data = nullptr;
    if (!jsPii || ZUVJavaScript_getClassOfObject(jsPii, object, &jsClass) != ZUVPLUGIN_NOERR || jsClass != &kStructClass ||
        ZUVJavaScript_getObjectPrivate(jsPii, object, &data) != ZUVPLUGIN_NOERR || !data)
        return;
    auto *record = static_cast<Private *>(data);
    if (record->m_tag != ZUVJAVASCRIPTOBJCBRIDGE_STRUCT_TAG) return;
    ZUVJavaScript_setObjectPrivate(jsPii, object, nullptr);
    releaseRecord(bridge, record);
}

extern "C" {

ZUVErr ZUVJavaScriptObjCBridge_createJSStructForStructValue(ZUVPlugInEntry *bridge, const Description *description,
                                                           const void *source, uint8_t copy, uint8_t owns,
                                                           JSObject **out) {
    ZUVPlugInEntry *jsPii = jsPiiOf(bridge);
    if (!jsPii || !description || !out || (!source && !copy)) return ZUVPLUGIN_PARAM_ERR;
    JSContext *cx = ZUVJavaScript_getContext(jsPii);
    JSObject *made = nullptr;
    ZUVErr err = ZUVJavaScript_newObject(jsPii, &kStructClass, nullptr, nullptr, 0, &made);
    if (err != ZUVPLUGIN_NOERR) return err;
    JS::RootedObject object(cx, made);
    Private *record = nullptr;
    if ((err = initPrivate(bridge, object, &record)) != ZUVPLUGIN_NOERR) return err;
    if ((err = addToList(bridge, object)) != ZUVPLUGIN_NOERR) {
        discard(bridge, object);
        return err;
    }
    auto fail = [&](ZUVErr e) {
        discard(bridge, object);
        return e;
    };
    if ((err = ZUVJavaScriptObjCBridge_copyStructDescription(bridge, description, &record->m_description)) !=
        ZUVPLUGIN_NOERR)
        return fail(err);
    if (description->m_size) {
        if (copy) {
            void *data = nullptr;
            if ((err = ZUVPlugInEnginePrv_memZalloc(bridge, description->m_size, &data, __FILE__, __LINE__)) !=
                ZUVPLUGIN_NOERR)
                return fail(err);
            record->m_data = data;
            record->m_ownsData = 1;
            if ((err = ZUVJavaScriptObjCBridge_setJSStructFieldsWithStructValue(bridge, source, object)) !=
                ZUVPLUGIN_NOERR)
                return fail(err);
        } else {
            record->m_data = const_cast<void *>(source);
            if ((err = defineFields(bridge, object, description)) != ZUVPLUGIN_NOERR) return fail(err);
        }
    }
    record->m_ownsData = owns;
    *out = object;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVJavaScriptObjCBridge_setJSStructFieldsWithStructValue(ZUVPlugInEntry *bridge, const void *source,
                                                               JSObject *object) {
    if (!bridge || !object) return ZUVPLUGIN_PARAM_ERR;
    Private *record = recordInSlot(object);
    if (!record || !record->m_description) return ZUVPLUGIN_NOT_FOUND_ERR;
    const Description *d = record->m_description;
    if (ZUVErr err = defineFields(bridge, object, d); err != ZUVPLUGIN_NOERR) return err;
    if (!source || !record->m_data) return ZUVPLUGIN_NOERR;
    std::memcpy(record->m_data, source, d->m_size);
    // C strings get copies of their own (nested structures' included)
    struct Copier {
        ZUVPlugInEntry *bridge;
        ZUVErr run(const Description *d, uint8_t *data) {
            for (uint32_t i = 0; i < d->m_fieldCount; ++i) {
                const Field &f = d->m_fields[i];
                if (f.m_kind == kZUVJavaScriptObjCBridgeStructure && f.m_nested) {
                    if (ZUVErr err = run(f.m_nested, data + f.m_offset); err != ZUVPLUGIN_NOERR) return err;
                } else if (f.m_kind == kZUVJavaScriptObjCBridgeCString) {
                    char *text = nullptr;
                    std::memcpy(&text, data + f.m_offset, sizeof text);
                    if (!text) continue;
                    char *copy = nullptr;
                    std::memset(data + f.m_offset, 0, sizeof copy);
                    if (ZUVErr err = copyString(bridge, text, &copy); err != ZUVPLUGIN_NOERR) return err;
                    std::memcpy(data + f.m_offset, &copy, sizeof copy);
                }
            }
            return ZUVPLUGIN_NOERR;
        }
    } copier{bridge};
    return copier.run(d, static_cast<uint8_t *>(record->m_data));
}

ZUVErr ZUVJavaScriptObjCBridge_createStructValueForJSStruct(ZUVPlugInEntry *bridge, const Description *description,
                                                           uint8_t allocate, JSObject *object, void **data) {
    if (!bridge || !description || !object || !data) return ZUVPLUGIN_PARAM_ERR;
    void *made = nullptr;
    if (allocate == 1) {
        ZUVErr err = ZUVPlugInEnginePrv_memZalloc(bridge, description->m_size ? description->m_size : 1, &made,
                                                  __FILE__, __LINE__);
        if (err != ZUVPLUGIN_NOERR) return err;
        *data = made;
    }
    if (!*data) return ZUVPLUGIN_PARAM_ERR;
    const ZUVErr err = ZUVJavaScriptObjCBridge_setStructFieldsWithJSStructValue(bridge, description, object, *data);
    if (err != ZUVPLUGIN_NOERR && made) {
        ZUVPlugInEngine_memFree(bridge, made);
        *data = nullptr;
    }
    return err;
}

ZUVErr ZUVJavaScriptObjCBridge_setStructFieldsWithJSStructValue(ZUVPlugInEntry *bridge, const Description *description,
                                                               JSObject *object, void *destination) {
    ZUVPlugInEntry *jsPii = jsPiiOf(bridge);
    if (!jsPii || !description || !object || !destination) return ZUVPLUGIN_PARAM_ERR;
    JSContext *cx = ZUVJavaScript_getContext(jsPii);
    JS::RootedObject source(cx, object);
    for (uint32_t i = 0; i < description->m_fieldCount; ++i) {
        const Field &f = description->m_fields[i];
        const std::string name = propertyName(f, i);
        JS::RootedValue value(cx);
        if (!JS_GetProperty(cx, source, name.c_str(), &value)) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        const ZUVErr err = storeField(bridge, f, value, static_cast<uint8_t *>(destination) + f.m_offset);
        if (err != ZUVPLUGIN_NOERR) return err;
    }
    return ZUVPLUGIN_NOERR;
}

} // extern "C"
