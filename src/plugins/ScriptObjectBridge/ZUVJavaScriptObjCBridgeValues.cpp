// Values crossing between scripts and the class registry, and object identity:
// within one script instance an object is represented by one script object
// for as long as that script object lives.
#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridge.h"

#include "platform/objc/ZUVObjCFoundation.h"
#include "platform/objc/ZUVObjCRuntime.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"

#include <jsapi.h>
#include <js/Conversions.h>
#include <js/Date.h>

#include <cmath>
#include <cstring>

using namespace zuv::objcbridge;

namespace {

// Up to this magnitude each integer has its own double, so a 64-bit integer within it reaches a
// script unchanged. Beyond it neighbouring integers start to share one double.
constexpr double kMaxExact = 9007199254740991.0; // 2^53 − 1

// A null result means that the bridge has no script plug-in entry; the two conversions that use it
// answer that with ZUVPLUGIN_PARAM_ERR.
JSContext *contextOf(ZUVPlugInEntry *bridge) {
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    return jsPii ? ZUVJavaScript_getContext(jsPii) : nullptr;
}

// Used here only to tell the 2-byte integer kinds from the 4-byte ones. The default of 8 also
// covers void and structures, so it is no measure of those.
uint32_t sizeOfKind(int32_t kind) {
    switch (kind) {
    case kZUVJavaScriptObjCBridgeBool:
    case kZUVJavaScriptObjCBridgeFlag:
    case kZUVJavaScriptObjCBridgeChar:
    case kZUVJavaScriptObjCBridgeUnsignedChar: return 1;
    case kZUVJavaScriptObjCBridgeShort:
    case kZUVJavaScriptObjCBridgeUnsignedShort: return 2;
    case kZUVJavaScriptObjCBridgeLong:
    case kZUVJavaScriptObjCBridgeUnsignedLong:
    case kZUVJavaScriptObjCBridgeInt:
    case kZUVJavaScriptObjCBridgeUnsignedInt:
    case kZUVJavaScriptObjCBridgeFloat: return 4;
    default: return 8;
    }
}

// The string's bytes as UTF-8 (empty when the engine gives none).
bool stringBytes(JSContext *cx, JS::HandleValue value, JS::UniqueChars *out) {
    // The value must already be known to be a string. When encoding fails, the exception stays
    // pending on cx: callers either clear it or return an execution error.
    JS::RootedString string(cx, value.toString());
    *out = JS_EncodeStringToUTF8(cx, string);
    return bool(*out);
}

ZUVErr allocate(ZUVPlugInEntry *bridge, uint32_t size, void **out) {
    // A size of 0 is raised to 1 so that the allocator is never asked for an empty block.
    return ZUVPlugInEnginePrv_memZalloc(bridge, size ? size : 1, out, __FILE__, __LINE__);
}

// A value of a plain kind, written into a new buffer.
template <typename T> ZUVErr store(ZUVPlugInEntry *bridge, T value, void **out) {
    void *buffer = nullptr;
    const ZUVErr err = allocate(bridge, sizeof(T), &buffer);
    if (err != ZUVPLUGIN_NOERR) return err;
    std::memcpy(buffer, &value, sizeof(T));
    *out = buffer;
    return ZUVPLUGIN_NOERR;
}

// Wraps a script value as an object and stores the object's pointer in a buffer. Null and
// undefined succeed without a buffer, so *out stays null and the caller must expect that. New
// strings and numbers are autoreleased, and the buffer adds no retain of its own.
ZUVErr objectFor(ZUVPlugInEntry *bridge, JSContext *cx, JS::HandleValue value, void **out) {
    using namespace zuv::objc;
    if (value.isNullOrUndefined()) return ZUVPLUGIN_NOERR;
    Object *object = nullptr;
    if (value.isString()) {
        JS::UniqueChars bytes;
        // A string that cannot be encoded becomes an empty one. The exception has to be cleared,
        // or it would surface later in unrelated script code.
        if (!stringBytes(cx, value, &bytes)) JS_ClearPendingException(cx);
        object = String::create(bytes ? bytes.get() : "")->autorelease();
    } else if (value.isInt32()) {
        object = Number::create(int32_t(value.toInt32()))->autorelease();
    } else if (value.isBoolean()) {
        object = Number::create(bool(value.toBoolean()))->autorelease();
    } else if (value.isDouble()) {
        object = Number::create(double(value.toDouble()))->autorelease();
    } else if (value.isObject()) {
        void *found = nullptr;
        // Passing 1 lets a script Date be converted. Other objects need a native counterpart
        // already, otherwise ZUVPLUGIN_NOT_FOUND_ERR comes back.
        const ZUVErr err = ZUVJavaScriptObjCBridge_getObjCObjectForJSObject(bridge, 1, &value.toObject(), &found);
        if (err != ZUVPLUGIN_NOERR) return err;
        object = static_cast<Object *>(found);
    } else {
        // Symbols and BigInts arrive here.
        return ZUVPLUGIN_UNKNOWN_ERR;
    }
    return store<void *>(bridge, object, out);
}

ZUVErr toNumber(JSContext *cx, JS::HandleValue value, double *out) {
    // Strings, booleans and objects are refused rather than coerced, so no script code such as a
    // valueOf method can run during the conversion. The two integer helpers below apply the same
    // test.
    if (!value.isNumber()) return ZUVPLUGIN_PARAM_ERR;
    return JS::ToNumber(cx, value, out) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
}

ZUVErr toInt32(JSContext *cx, JS::HandleValue value, int32_t *out) {
    if (!value.isNumber()) return ZUVPLUGIN_PARAM_ERR;
    // Drops the fraction and wraps modulo 2^32: 4294967295 becomes -1, while NaN and the
    // infinities become 0.
    return JS::ToInt32(cx, value, out) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
}

ZUVErr toInt64(JSContext *cx, JS::HandleValue value, int64_t *out) {
    if (!value.isNumber()) return ZUVPLUGIN_PARAM_ERR;
    // Wraps modulo 2^64, which leaves the whole unsigned 32-bit range intact for callers that then
    // keep the low 32 bits.
    return JS::ToInt64(cx, value, out) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
}

uint64_t toUnsigned64(double d) {
    // Written as !(d > 0) so that NaN takes this branch too and gives 0. A small negative wraps as
    // in C: -1 becomes 18446744073709551615.
    if (!(d > 0)) return d < 0 && d > -9.3e18 ? uint64_t(int64_t(d)) : 0;
    constexpr double kTop = 9223372036854775808.0; // 2^63
    if (d >= 18446744073709551616.0) return 0;
    // The upper half of the range is converted with 2^63 taken off and put back as the top bit, so
    // the cast itself stays within signed range. 2^63 + 2048 becomes 2048 with bit 63 set.
    return d >= kTop ? (uint64_t(d - kTop) | (uint64_t(1) << 63)) : uint64_t(d);
}

// A string value made from bytes.
ZUVErr stringValue(JSContext *cx, const char *bytes, size_t length, JS::MutableHandleValue out) {
    // The length is passed explicitly, so a single char of value zero still makes a string of one
    // character.
    JSString *string = JS_NewStringCopyN(cx, bytes, length);
    if (!string) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    out.setString(string);
    return ZUVPLUGIN_NOERR;
}

void numberValue(double d, JS::MutableHandleValue out) {
    out.set(JS::NumberValue(d)); // int32 values where the number fits
}

} // namespace

extern "C" {

// Converts a script value into a new buffer laid out as the field's kind demands. The kind picks
// both the accepted script types and the width stored. Success does not guarantee a buffer: void,
// and null or undefined for an object, leave *out null.
ZUVErr ZUVJavaScriptObjCBridge_createObjCValueForJSValue(ZUVPlugInEntry *bridge,
                                                         const ZUVJavaScriptObjCBridgeFieldDescription *field,
                                                         ZUVJavaScriptValue bits, void **out) {
    JSContext *cx = contextOf(bridge);
    if (!field || !out || !cx) return ZUVPLUGIN_PARAM_ERR;
    *out = nullptr;
    // Encoding strings and creating objects can trigger a collection that moves things. The root
    // keeps the value alive and up to date for the rest of the call.
    JS::RootedValue value(cx, JS::Value::fromRawBits(bits));
    switch (field->m_kind) {
    case kZUVJavaScriptObjCBridgeVoid: return ZUVPLUGIN_NOERR;
    case kZUVJavaScriptObjCBridgeObject: return objectFor(bridge, cx, value, out);
    case kZUVJavaScriptObjCBridgeBool:
        // This kind accepts true and false only, whereas the flag kind below takes any value by
        // script truthiness, so 0, NaN and null store 0 there.
        if (!value.isBoolean()) return ZUVPLUGIN_PARAM_ERR;
        return store<uint8_t>(bridge, value.toBoolean() ? 1 : 0, out);
    case kZUVJavaScriptObjCBridgeFlag: return store<uint8_t>(bridge, JS::ToBoolean(value) ? 1 : 0, out);
    case kZUVJavaScriptObjCBridgeChar:
    case kZUVJavaScriptObjCBridgeUnsignedChar:
        if (value.isBoolean()) return store<uint8_t>(bridge, value.toBoolean() ? 1 : 0, out);
        if (value.isString()) {
            JS::UniqueChars bytes;
            if (!stringBytes(cx, value, &bytes)) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
            // Takes the first byte of the text, so "Abc" stores 65. An empty script string stores
            // its terminator, 0. Numbers are refused for both char kinds.
            return store<uint8_t>(bridge, uint8_t(bytes.get()[0]), out);
        }
        return ZUVPLUGIN_PARAM_ERR;
    case kZUVJavaScriptObjCBridgeShort:
    case kZUVJavaScriptObjCBridgeUnsignedShort:
    case kZUVJavaScriptObjCBridgeLong:
    case kZUVJavaScriptObjCBridgeInt: {
        int32_t i = 0;
        if (const ZUVErr err = toInt32(cx, value, &i); err != ZUVPLUGIN_NOERR) return err;
        // The low 16 bits serve signed and unsigned alike: 70000 is stored as 4464, and -1 as
        // 0xFFFF, which reads back as -1 or 65535 depending on the kind.
        if (sizeOfKind(field->m_kind) == 2) return store<uint16_t>(bridge, uint16_t(i & 0xFFFF), out);
        return store<int32_t>(bridge, i, out);
    }
    case kZUVJavaScriptObjCBridgeUnsignedLong:
    case kZUVJavaScriptObjCBridgeUnsignedInt: {
        int64_t i = 0;
        // Goes through 64 bits so that values above the signed 32-bit range are kept: 4000000000
        // is stored as it is, and -1 as 0xFFFFFFFF.
        if (const ZUVErr err = toInt64(cx, value, &i); err != ZUVPLUGIN_NOERR) return err;
        return store<uint32_t>(bridge, uint32_t(uint64_t(i) & 0xFFFFFFFFu), out);
    }
    case kZUVJavaScriptObjCBridgeLongLong: {
        int64_t i = 0;
        if (const ZUVErr err = toInt64(cx, value, &i); err != ZUVPLUGIN_NOERR) return err;
        return store<int64_t>(bridge, i, out);
    }
    case kZUVJavaScriptObjCBridgeUnsignedLongLong: {
        double d = 0;
        // Fetched as a double and not through toInt64, because toUnsigned64 has its own rule for
        // numbers of 2^64 and more: they give 0 instead of wrapping.
        if (const ZUVErr err = toNumber(cx, value, &d); err != ZUVPLUGIN_NOERR) return err;
        return store<uint64_t>(bridge, toUnsigned64(d), out);
    }
    case kZUVJavaScriptObjCBridgeFloat:
    case kZUVJavaScriptObjCBridgeDouble: {
        double d = 0;
        if (const ZUVErr err = toNumber(cx, value, &d); err != ZUVPLUGIN_NOERR) return err;
        if (field->m_kind == kZUVJavaScriptObjCBridgeFloat) return store<float>(bridge, float(d), out);
        return store<double>(bridge, d, out);
    }
    case kZUVJavaScriptObjCBridgeCString:
    case kZUVJavaScriptObjCBridgeSelector:
    case kZUVJavaScriptObjCBridgeClass: {
        if (!value.isString()) return ZUVPLUGIN_PARAM_ERR;
        JS::UniqueChars bytes;
        if (!stringBytes(cx, value, &bytes)) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        // Selector and class buffers hold just a pointer. It has to come from the selector or
        // class itself, since bytes is released when this block is left.
        if (field->m_kind == kZUVJavaScriptObjCBridgeSelector)
            return store<const char *>(bridge, zuv::objc::Selector::named(bytes.get()).name(), out);
        if (field->m_kind == kZUVJavaScriptObjCBridgeClass)
            return store<void *>(bridge, zuv::objc::Runtime::shared().classNamed(bytes.get()), out);
        // the pointer, then the copy it points to, in one buffer freed as one
        const size_t length = std::strlen(bytes.get());
        void *buffer = nullptr;
        // Pointer, text and terminator must fit the allocator's 32-bit size. For "abc" that makes
        // 8 + 3 + 1 = 12 bytes on a 64-bit platform.
        if (length > UINT32_MAX - sizeof(char *) - 1) return ZUVPLUGIN_MEMALLOC_ERR;
        const ZUVErr err = allocate(bridge, uint32_t(sizeof(char *) + length + 1), &buffer);
        if (err != ZUVPLUGIN_NOERR) return err;
        char *copy = static_cast<char *>(buffer) + sizeof(char *);
        std::memcpy(copy, bytes.get(), length + 1);
        // The start of the buffer points into the same buffer, so freeing it frees the text too.
        // Copying only the pointer out of it does not extend the life of the text.
        std::memcpy(buffer, &copy, sizeof copy);
        *out = buffer;
        return ZUVPLUGIN_NOERR;
    }
    case kZUVJavaScriptObjCBridgeStructure:
        // Without a nested description there is no layout to fill, so such a field is refused like
        // a value that is not an object.
        if (!value.isObject() || !field->m_nested) return ZUVPLUGIN_PARAM_ERR;
        return ZUVJavaScriptObjCBridge_createStructValueForJSStruct(bridge, field->m_nested, 1, &value.toObject(), out);
    default: break;
    }
    // Only kinds with no case above get here. The script sees an exception, and the error code
    // tells the native caller to stop.
    ZUVJavaScript_throwException(ZUVJavaScriptObjCBridge_getJSPii(bridge), "%s: unspported Obj-C method argument type",
                                 "ZUVJavaScriptObjCBridge_createObjCValueForJSValue");
    return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
}

// The way back: reads the union member that belongs to m_kind and makes a script value of it. *out
// is written only at the very end, so on an error, or for a null object, it keeps what the caller
// put there.
ZUVErr ZUVJavaScriptObjCBridge_getJSValueForObjCValue(ZUVPlugInEntry *bridge, const ZUVJavaScriptObjCBridgeValue *in,
                                                      ZUVJavaScriptValue *out) {
    JSContext *cx = contextOf(bridge);
    if (!in || !out || !cx) return ZUVPLUGIN_PARAM_ERR;
    JS::RootedValue result(cx);
    ZUVErr err = ZUVPLUGIN_NOERR;
    const auto &v = in->m_value;
    // Numbers a script cannot hold exactly are replaced by 0 with a warning. The call still
    // succeeds, so the log is the only sign of it.
    auto tooBig = [&](const char *what) {
        ZUVPlugInEngine_logPlugInMessageF(bridge, kZUVLogWarning, what,
                                          "ZUVJavaScriptObjCBridge_getJSValueForObjCValue");
        result.setInt32(0);
    };
    switch (in->m_kind) {
    case kZUVJavaScriptObjCBridgeVoid: result.setUndefined(); break;
    case kZUVJavaScriptObjCBridgeObject: {
        if (!v.m_object) return ZUVPLUGIN_NOERR; // the caller's preset value stays
        JSObject *object = nullptr;
        // Reuses the script object already linked to this native one, or makes and links one, so a
        // script that gets the same object twice can compare the two with ===.
        err = ZUVJavaScriptObjCBridge_getJSObjectForObjCObject(bridge, 1, v.m_object, &object);
        if (err != ZUVPLUGIN_NOERR) return err;
        result.setObject(*object);
        break;
    }
    // Any nonzero byte is true for this kind, while the flag kind on the next line is true for
    // exactly 1: a byte of 2 gives true here and false there.
    case kZUVJavaScriptObjCBridgeBool: result.setBoolean(v.m_bool != 0); break;
    case kZUVJavaScriptObjCBridgeFlag: result.setBoolean(v.m_bool == 1); break;
    case kZUVJavaScriptObjCBridgeChar:
    // Makes a string of one character, not a number, matching the strings that the opposite
    // conversion accepts for char kinds.
    case kZUVJavaScriptObjCBridgeUnsignedChar: err = stringValue(cx, &v.m_char, 1, &result); break;
    case kZUVJavaScriptObjCBridgeShort: numberValue(v.m_short, &result); break;
    case kZUVJavaScriptObjCBridgeUnsignedShort: numberValue(v.m_unsignedShort, &result); break;
    case kZUVJavaScriptObjCBridgeLong: numberValue(v.m_long, &result); break;
    case kZUVJavaScriptObjCBridgeUnsignedLong: numberValue(v.m_unsignedLong, &result); break;
    case kZUVJavaScriptObjCBridgeInt: numberValue(v.m_int, &result); break;
    case kZUVJavaScriptObjCBridgeUnsignedInt: numberValue(v.m_unsignedInt, &result); break;
    case kZUVJavaScriptObjCBridgeLongLong:
        // Compared as integers, before any rounding to double could hide the difference:
        // 9007199254740991 passes and 9007199254740992 becomes 0. The same holds for the negative
        // side.
        if (v.m_longLong > (long long)kMaxExact || v.m_longLong < -(long long)kMaxExact)
            tooBig("%s: Obj-C long long is outside valid range for JS, will be set to 0.\n");
        else numberValue(double(v.m_longLong), &result);
        break;
    case kZUVJavaScriptObjCBridgeUnsignedLongLong:
        if (v.m_unsignedLongLong > (unsigned long long)kMaxExact)
            tooBig("%s: Obj-C unsigned long long is too big for JS, will be set to 0.\n");
        else numberValue(double(v.m_unsignedLongLong), &result);
        break;
    case kZUVJavaScriptObjCBridgeFloat: numberValue(v.m_float, &result); break;
    case kZUVJavaScriptObjCBridgeDouble: numberValue(v.m_double, &result); break;
    case kZUVJavaScriptObjCBridgeCString:
        // native code may hand over no string at all: that reads as null
        if (!v.m_cString) result.setNull();
        else err = stringValue(cx, v.m_cString, std::strlen(v.m_cString), &result);
        break;
    case kZUVJavaScriptObjCBridgeSelector: {
        // A missing selector or class reads as an empty string, unlike a missing C string, which
        // reads as null.
        const char *name = v.m_selector ? v.m_selector : "";
        err = stringValue(cx, name, std::strlen(name), &result);
        break;
    }
    case kZUVJavaScriptObjCBridgeClass: {
        const std::string name = v.m_class ? static_cast<zuv::objc::Class *>(v.m_class)->name() : std::string();
        err = stringValue(cx, name.data(), name.size(), &result);
        break;
    }
    case kZUVJavaScriptObjCBridgeStructure: {
        JSObject *made = nullptr;
        err = ZUVJavaScriptObjCBridge_createJSStructForStructValue(bridge, v.m_struct.m_description, v.m_struct.m_data,
                                                                  1, 1, &made);
        // made is set only on success, so it must not be dereferenced before this test.
        if (err == ZUVPLUGIN_NOERR) result.setObject(*made);
        break;
    }
    default:
        ZUVJavaScript_throwException(ZUVJavaScriptObjCBridge_getJSPii(bridge),
                                     "%s: unsupported Obj-C method return type: %i",
                                     "ZUVJavaScriptObjCBridge_getJSValueForObjCValue", int(in->m_kind));
        return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    }
    // The raw bits written next are no longer rooted once this function returns. The caller has to
    // root the value before anything that may collect garbage.
    if (err != ZUVPLUGIN_NOERR) return err;
    *out = result.get().asRawBits();
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVJavaScriptObjCBridge_getJSObjectForObjCObject(ZUVPlugInEntry *bridge, uint8_t create, void *objcObject,
                                                        JSObject **out) {
    ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge);
    if (!locals || !objcObject || !out) return ZUVPLUGIN_PARAM_ERR;
    // The link table is asked first, which keeps one script object per native object. create
    // decides only what happens when no link exists, and only the value 1 asks for a new object.
    if (ZUVJavaScriptObjCBridgeObjectLink *link = linkForObjCObject(locals, objcObject)) {
        *out = link->m_jsObject;
        return ZUVPLUGIN_NOERR;
    }
    if (create != 1) {
        *out = nullptr;
        return ZUVPLUGIN_NOT_FOUND_ERR;
    }
    return ZUVJavaScriptObjCBridge_createJSObjectForObjCObject(bridge, objcObject, out);
}

// Only facade calls run here, which the engine performs on the script thread:
// 'jooo' may come from any thread. None of them collects garbage between
// making the object and linking it.
ZUVErr ZUVJavaScriptObjCBridge_createJSObjectForObjCObject(ZUVPlugInEntry *bridge, void *objcObject, JSObject **out) {
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    if (!jsPii || !objcObject || !out) return ZUVPLUGIN_PARAM_ERR;
    auto *object = static_cast<zuv::objc::Object *>(objcObject);
    ZUVJavaScriptObjCBridgeClassBridge *classBridge = nullptr;
    // The script class follows the object's own class at run time, not the type a method declares.
    ZUVErr err = ZUVJavaScriptObjCBridge_getBridgeForObjCClass(bridge, object->objcClass(), &classBridge);
    if (err != ZUVPLUGIN_NOERR) return err;
    JSObject *made = nullptr;
    err = ZUVJavaScript_newObject(jsPii, classBridge->m_jsClass, nullptr, nullptr, 0, &made);
    if (err != ZUVPLUGIN_NOERR) return err;
    ZUVJavaScriptObjCBridgeObjectPrivate *data = nullptr;
    // Until the record is attached and linked, nothing native refers to the new script object, so
    // a failure here can simply leave it to the garbage collector.
    if ((err = ZUVJavaScriptObjCBridge_initJSObjectPrivateData(bridge, made, &data)) != ZUVPLUGIN_NOERR) return err;
    data->m_classBridge = classBridge;
    // The record keeps its own reference, so the native object outlives the autorelease pool it
    // may have come from. m_owns is set along with the retain and must stay in step with it.
    data->m_objcObject = object->retain();
    data->m_owns = 1;
    // Makes the pair findable in both directions. Existing links are not checked in this function,
    // so callers that need the one-to-one relation go through
    // ZUVJavaScriptObjCBridge_getJSObjectForObjCObject.
    if ((err = ZUVJavaScriptObjCBridge_addObjectLinkForObjects(bridge, object, made)) != ZUVPLUGIN_NOERR) {
        ZUVJavaScriptObjCBridge_freeJSObjectPrivateData(bridge, made);
        return err;
    }
    *out = made;
    return ZUVPLUGIN_NOERR;
}

// Tries three sources in order: the record attached to a bridge object, the link table, and, when
// create is 1, conversion of a Date. The object handed out is not retained for the caller.
ZUVErr ZUVJavaScriptObjCBridge_getObjCObjectForJSObject(ZUVPlugInEntry *bridge, uint8_t create, JSObject *object,
                                                        void **out) {
    ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge);
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    if (!locals || !jsPii || !object || !out) return ZUVPLUGIN_PARAM_ERR;
    const JSClass *jsClass = nullptr;
    ZUVErr err = ZUVJavaScript_getClassOfObject(jsPii, object, &jsClass);
    if (err != ZUVPLUGIN_NOERR) return err;
    // Asking for the record of any other class would fail with ZUVPLUGIN_BAD_COOKIE_ERR and end
    // the call before links and dates had been tried.
    if (keepsBridgePrivate(jsClass)) {
        ZUVJavaScriptObjCBridgeObjectPrivate *data = nullptr;
        err = ZUVJavaScriptObjCBridge_getJSObjectPrivateData(bridge, object, &data);
        if (err != ZUVPLUGIN_NOERR) return err;
        // A record without a native object is no error; the search goes on with the link table.
        if (data->m_objcObject) {
            *out = data->m_objcObject;
            return ZUVPLUGIN_NOERR;
        }
    }
    if (ZUVJavaScriptObjCBridgeObjectLink *link = linkForJSObject(locals, object)) {
        *out = link->m_objcObject;
        return ZUVPLUGIN_NOERR;
    }
    *out = nullptr;
    if (create != 1) return ZUVPLUGIN_NOT_FOUND_ERR;
    if (jsClass && jsClass->name && std::strcmp(jsClass->name, "Date") == 0) {
        // Script dates count milliseconds and the native ones are made from seconds, so 1500
        // becomes 1.5. The new object is autoreleased and not linked, so converting the same Date
        // again makes another one.
        const double ms = ZUVJavaScript_getDateObjectMsec(jsPii, object);
        // An invalid Date has the time value NaN and no native equivalent.
        if (std::isnan(ms)) return ZUVPLUGIN_NOT_FOUND_ERR;
        *out = zuv::objc::Date::create(ms * 0.001)->autorelease();
        return ZUVPLUGIN_NOERR;
    }
    return ZUVPLUGIN_NOT_FOUND_ERR;
}

ZUVErr ZUVJavaScriptObjCBridge_getJSObjectPrivateData(ZUVPlugInEntry *bridge, JSObject *object,
                                                      ZUVJavaScriptObjCBridgeObjectPrivate **out) {
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    if (!jsPii || !object || !out) return ZUVPLUGIN_PARAM_ERR;
    const JSClass *jsClass = nullptr;
    ZUVErr err = ZUVJavaScript_getClassOfObject(jsPii, object, &jsClass);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (!keepsBridgePrivate(jsClass)) { // its slot holds something else: never read as a record
        *out = nullptr;
        return ZUVPLUGIN_BAD_COOKIE_ERR;
    }
    void *data = nullptr;
    err = ZUVJavaScript_getObjectPrivate(jsPii, object, &data);
    if (err != ZUVPLUGIN_NOERR) return err;
    // The class is right but no record is attached, which is reported differently from a foreign
    // object.
    if (!data) return ZUVPLUGIN_NOT_FOUND_ERR;
    auto *record = static_cast<ZUVJavaScriptObjCBridgeObjectPrivate *>(data);
    // A second check after the class test: the slot's content is accepted as a record only if it
    // carries the bridge's tag. Code that creates records must set the tag before they are looked
    // up through here.
    if (record->m_tag != ZUVJAVASCRIPTOBJCBRIDGE_PRIVATE_TAG) {
        *out = nullptr;
        return ZUVPLUGIN_BAD_COOKIE_ERR;
    }
    *out = record;
    return ZUVPLUGIN_NOERR;
}

} // extern "C"
