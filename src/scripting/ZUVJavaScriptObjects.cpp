// The facade's classes, objects, properties, property lists and arrays.
#include "scripting/ZUVJavaScriptAPI.h"
#include "scripting/ZUVJavaScriptBlock.h"

#include <jsapi.h>
#include <js/Conversions.h>
#include <js/GCVector.h>
#include <js/PropertyAndElement.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <type_traits>

using namespace zuv::javascript;

namespace {

// A call whose out argument is the block's slot, written whatever the status.
template <typename T> ZUVErr slotCall(ZUVPlugInEntry *instance, uint32_t selector, Block &b, unsigned index,
                                      T *out) {
    // The call must come before the slot is read: the same block carries the arguments in and the
    // result out. T decides how slot `index` is read, so it must match what the selector stores
    // there. As the block was cleared when made, a slot nobody wrote gives null or 0.
    const ZUVErr err = b.call(instance, selector);
    if (out) *out = slot<T>(&b, index);
    return err;
}

// The five createPlistFrom functions meet here. source says where the value is taken from; only
// kZUVJavaScriptPlistOfValue comes with a value, the others pass 0 for it. *outPlist is written on
// success only, and a null instance is a ZUVPLUGIN_PARAM_ERR here, not
// ZUVPLUGIN_NOT_AN_INSTANCE_ERR.
ZUVErr plistCall(ZUVPlugInEntry *instance, uint32_t source, ZUVJavaScriptValue value, uint32_t options,
                 uint32_t depth, ZUVValueRef *outPlist) {
    if (!instance || !outPlist) return ZUVPLUGIN_PARAM_ERR;
    Block b;
    setSlot(&b, 0, source);
    setSlot(&b, 1, value);
    setSlot(&b, 2, options);
    setSlot(&b, 3, depth);
    const ZUVErr err = b.call(instance, kZUVJavaScriptValueToPlist);
    if (failed(err)) return err;
    *outPlist = slot<ZUVValueRef>(&b, 4);
    return ZUVPLUGIN_NOERR;
}

// Runs work on the context's script thread (at once when already there).
template <typename F> ZUVErr onScriptThread(JSContext *cx, F &work) {
    // The typed and raw array functions get only a context, so the instance that owns the script
    // thread is looked up from it. A context without one ends as ZUVPLUGIN_PARAM_ERR and work
    // never runs.
    ZUVPlugInEntry *instance = ZUVJavaScript_getInstance(cx);
    if (!instance) return ZUVPLUGIN_PARAM_ERR;
    // A lambda with captures can't become a plain function pointer, so the thunk captures nothing
    // and finds work through the closure pointer. work lives in the caller's frame and captures by
    // reference, hence it must have finished by the time perform returns.
    ZUVJavaScriptPerformFunction thunk = [](void *closure) -> ZUVErr { return (*static_cast<F *>(closure))(); };
    return ZUVJavaScript_perform(instance, thunk, &work);
}

// The length of an object that has one; PARAM_ERR for any other.
ZUVErr lengthOf(JSContext *cx, JS::HandleObject object, uint32_t *outLength) {
    bool has = false;
    // The test is separate from the read because reading a missing property gives undefined and no
    // error. JS_HasProperty also follows the prototype chain, so an inherited length counts.
    if (!JS_HasProperty(cx, object, "length", &has)) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    if (!has) return ZUVPLUGIN_PARAM_ERR;
    JS::RootedValue length(cx);
    if (!JS_GetProperty(cx, object, "length", &length)) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    // The conversion follows the language's ToUint32: a length of 2.7 gives 2, and -1 gives
    // 4294967295, which readElements then refuses for any smaller capacity.
    if (!JS::ToUint32(cx, length, outLength)) return ZUVPLUGIN_PARAM_ERR;
    return ZUVPLUGIN_NOERR;
}

// Reads the elements into out (capacity values); outLength the count read.
ZUVErr readElements(JSContext *cx, JSObject *array, JS::Value *out, uint32_t capacity, uint32_t *outLength) {
    // Rooted because reading properties can run getters, and those can start a collection while
    // the loop still needs the object.
    JS::RootedObject object(cx, array);
    uint32_t length = 0;
    ZUVErr err = lengthOf(cx, object, &length);
    if (err != ZUVPLUGIN_NOERR) return err;
    // Checked before the first element is stored, so an array that is too long leaves out
    // untouched: 5 elements with a capacity of 4 give the error, not the first 4 values.
    if (length > capacity) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    JS::RootedValue element(cx);
    for (uint32_t i = 0; i < length; ++i) {
        // A failure at element i leaves the elements before it in out, and outLength isn't
        // written. A hole in the array is no failure: it reads as undefined.
        if (!JS_GetElement(cx, object, i, &element)) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        out[i] = element;
    }
    *outLength = length;
    return ZUVPLUGIN_NOERR;
}

// Sets indices 0 to count - 1 and leaves higher ones alone: writing 2 values to an array of 5
// keeps its last 3. A failing element stops the loop, with the earlier ones already stored. Must
// run on the script thread, as its callers arrange.
ZUVErr writeElements(JSContext *cx, JSObject *array, const JS::Value *values, uint32_t count) {
    JS::RootedObject object(cx, array);
    JS::RootedValue element(cx);
    for (uint32_t i = 0; i < count; ++i) {
        element = values[i];
        if (!JS_SetElement(cx, object, i, element)) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    }
    return ZUVPLUGIN_NOERR;
}

// Up to this many values of a typed conversion stay on the stack; more go on the heap.
constexpr size_t kInlineValues = 256;
using ValueVector = JS::GCVector<JS::Value, kInlineValues, js::TempAllocPolicy>;

// Reads in two passes: all elements go into a rooted vector, then each is converted to T. count is
// the room in out, not a demand: a shorter array is accepted, a longer one is
// ZUVPLUGIN_BUFFER_TOO_SMALL_ERR before out is touched.
template <typename T> ZUVErr readTyped(JSContext *cx, JSObject *array, T *out, uint32_t count) {
    if (!cx || !array || !out) return ZUVPLUGIN_PARAM_ERR;
    auto work = [&]() -> ZUVErr {
        // Rooted since the values must survive collections between being read and being converted;
        // JS::ToNumber can run a script's valueOf.
        JS::Rooted<ValueVector> values(cx, ValueVector(cx));
        // resize and not reserve: readElements writes straight through begin(), so the elements
        // must already exist.
        if (!values.resize(count)) return ZUVPLUGIN_MEMALLOC_ERR;
        uint32_t length = 0;
        const ZUVErr err = readElements(cx, array, values.begin(), count, &length);
        if (err != ZUVPLUGIN_NOERR) return err;
        // Only the elements present are converted: the rest of out stays as it was.
        for (uint32_t i = 0; i < length; ++i) {
            // With count 4 and the array [1, 2], out[0] and out[1] are set while out[2] and out[3]
            // keep their values. The number of elements read is not reported to the caller.
            const JS::Value v = values[i];
            if constexpr (std::is_floating_point_v<T>) {
                double d = 0;
                // Floating types take whatever the language can turn into a number: "3" gives 3,
                // undefined gives NaN. A value whose conversion throws, such as a symbol, ends the
                // loop with the earlier results already in out.
                if (!JS::ToNumber(cx, values[i], &d)) return ZUVPLUGIN_PARAM_ERR;
                out[i] = T(d);
            } else {
                // Integer types convert nothing: strings, undefined and numbers the interpreter
                // holds as doubles, such as 1.5, are refused.
                if (!v.isInt32()) return ZUVPLUGIN_PARAM_ERR;
                // Narrowing has no range check and keeps the low bits: 300 read as a uint8_t gives
                // 44.
                out[i] = T(v.toInt32());
            }
        }
        return ZUVPLUGIN_NOERR;
    };
    return onScriptThread(cx, work);
}

// The mirror of readTyped: all numbers are boxed first, then written in one go, so running out of
// memory leaves the array unchanged. A setter failing later can still leave it partly written.
template <typename T> ZUVErr writeTyped(JSContext *cx, JSObject *array, const T *in, uint32_t count) {
    if (!cx || !array || !in) return ZUVPLUGIN_PARAM_ERR;
    auto work = [&]() -> ZUVErr {
        JS::Rooted<ValueVector> values(cx, ValueVector(cx));
        // Has to precede the loop: infallibleAppend doesn't grow the vector and relies on this
        // room.
        if (!values.reserve(count)) return ZUVPLUGIN_MEMALLOC_ERR;
        for (uint32_t i = 0; i < count; ++i) {
            // Floating types go through double, which holds each float exactly. The integer types
            // in use all fit int32_t, so the byte 255 arrives as 255, not -1.
            if constexpr (std::is_floating_point_v<T>)
                values.infallibleAppend(JS::NumberValue(double(in[i])));
            else
                values.infallibleAppend(JS::Int32Value(int32_t(in[i])));
        }
        return writeElements(cx, array, values.begin(), count);
    };
    return onScriptThread(cx, work);
}

// Cuts text at limit bytes without keeping part of a UTF-8 sequence.
void cutAtCharacter(char *text, size_t limit) {
    // Walks back over continuation bytes (0x80 to 0xBF), so that text[lead - 1] is the first byte
    // of the last character. text needs room for limit + 1 bytes, as the terminator may go at
    // text[limit].
    size_t lead = limit;
    while (lead > 0 && (uint8_t(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    size_t cut = limit;
    if (lead > 0) {
        const uint8_t first = uint8_t(text[lead - 1]);
        // The first byte tells the length of its sequence. With limit 5 and 0xE2 at index 4, the
        // character needs 3 bytes, 4 + 3 exceeds 5 and the cut moves to 4. With 0xC3 0xA9 at 3 and
        // 4, 3 + 2 is just 5 and the character stays.
        const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (lead - 1 + length > limit) cut = lead - 1;
    }
    text[cut] = 0;
}

} // namespace

extern "C" {

// Slots 0 to 7 carry the description and slot 8 brings back the prototype. The null instance is
// tested after the output is cleared, so *outPrototype is null then too.
ZUVErr ZUVJavaScript_initClass(ZUVPlugInEntry *instance, JSObject *parentPrototype, const JSClass *jsClass,
                               ZUVJavaScriptNative constructor, uint32_t argumentCount,
                               const ZUVJavaScriptPropertySpec *properties,
                               const ZUVJavaScriptFunctionSpec *functions,
                               const ZUVJavaScriptPropertySpec *staticProperties,
                               const ZUVJavaScriptFunctionSpec *staticFunctions, JSObject **outPrototype) {
    if (outPrototype) *outPrototype = nullptr;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    // The class goes in slot 0 and the parent prototype in slot 1, the reverse of the parameter
    // order; swapping them would still compile.
    setSlot(&b, 0, jsClass);
    setSlot(&b, 1, parentPrototype);
    setSlot(&b, 2, constructor);
    setSlot(&b, 3, argumentCount);
    setSlot(&b, 4, properties);
    setSlot(&b, 5, functions);
    setSlot(&b, 6, staticProperties);
    setSlot(&b, 7, staticFunctions);
    return slotCall(instance, kZUVJavaScriptInitClass, b, 8, outPrototype);
}

uint32_t ZUVJavaScript_isClassInitialized(ZUVPlugInEntry *instance, const JSClass *jsClass) {
    if (!instance) return 0;
    Block b;
    setSlot(&b, 0, jsClass);
    // The status is dropped on purpose of the return type: a call that fails without writing slot
    // 1 reads as 0, the same as "not initialized".
    b.call(instance, kZUVJavaScriptIsClassInitialized);
    return slot<uint32_t>(&b, 1);
}

ZUVErr ZUVJavaScript_defineNativeFunctionOnClassPrototype(ZUVPlugInEntry *instance, const JSClass *jsClass,
                                                          ZUVJavaScriptNative native, const char *name) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, jsClass);
    setSlot(&b, 1, native);
    setSlot(&b, 2, name);
    return b.call(instance, kZUVJavaScriptDefineClassFunction);
}

// On an error the caller may still find something in *outClass, since slotCall copies the slot
// regardless of the status; the status decides whether it counts.
ZUVErr ZUVJavaScript_getClassOfObject(ZUVPlugInEntry *instance, JSObject *object, const JSClass **outClass) {
    if (outClass) *outClass = nullptr;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, object);
    return slotCall(instance, kZUVJavaScriptGetClassOfObject, b, 1, outClass);
}

ZUVErr ZUVJavaScript_newObject(ZUVPlugInEntry *instance, const JSClass *jsClass, JSObject *prototype,
                               JSObject *parent, uint8_t flag, JSObject **outObject) {
    if (outObject) *outObject = nullptr;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, jsClass);
    setSlot(&b, 1, prototype);
    setSlot(&b, 2, parent);
    setSlot(&b, 3, flag);
    return slotCall(instance, kZUVJavaScriptNewObject, b, 4, outObject);
}

// values is handed over as a pointer with count beside it, so the array must hold at least count
// values until the call returns. Neither is checked here.
ZUVErr ZUVJavaScript_newArrayObject(ZUVPlugInEntry *instance, uint32_t count, const ZUVJavaScriptValue *values,
                                    JSObject **outArray) {
    if (outArray) *outArray = nullptr;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, count);
    setSlot(&b, 1, values);
    return slotCall(instance, kZUVJavaScriptNewArray, b, 2, outArray);
}

ZUVErr ZUVJavaScript_setObjectPrivate(ZUVPlugInEntry *instance, JSObject *object, void *data) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, object);
    setSlot(&b, 1, data);
    return b.call(instance, kZUVJavaScriptSetObjectPrivate);
}

// A null in *outData can mean a failed call or an object with no data set; only the status tells
// them apart.
ZUVErr ZUVJavaScript_getObjectPrivate(ZUVPlugInEntry *instance, JSObject *object, void **outData) {
    if (outData) *outData = nullptr;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, object);
    return slotCall(instance, kZUVJavaScriptGetObjectPrivate, b, 1, outData);
}

// NaN marks a null instance or a failed call. It never compares equal, not even to itself, so
// callers need std::isnan to detect it.
double ZUVJavaScript_getDateObjectMsec(ZUVPlugInEntry *instance, JSObject *date) {
    if (!instance) return std::nan("");
    Block b;
    setSlot(&b, 0, date);
    if (failed(b.call(instance, kZUVJavaScriptDateMsec))) return std::nan("");
    return slot<double>(&b, 1);
}

ZUVErr ZUVJavaScript_defineProperty(ZUVPlugInEntry *instance, JSObject *object, const char *name,
                                    ZUVJavaScriptValue value, ZUVJavaScriptPropertyOp getter,
                                    ZUVJavaScriptPropertyOp setter, uint32_t attributes) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, object);
    setSlot(&b, 1, name);
    setSlot(&b, 2, value);
    setSlot(&b, 3, getter);
    setSlot(&b, 4, setter);
    setSlot(&b, 5, attributes);
    return b.call(instance, kZUVJavaScriptDefineProperty);
}

// The 0 stored first is a cleared word, not the script value undefined, so check the status before
// treating *outValue as a property's value.
ZUVErr ZUVJavaScript_getPropertyValue(ZUVPlugInEntry *instance, JSObject *object, const char *name,
                                      ZUVJavaScriptValue *outValue) {
    if (outValue) *outValue = 0;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, object);
    setSlot(&b, 1, name);
    return slotCall(instance, kZUVJavaScriptGetProperty, b, 2, outValue);
}

ZUVErr ZUVJavaScript_deleteProperty(ZUVPlugInEntry *instance, JSObject *object, const char *name) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, object);
    setSlot(&b, 1, name);
    return b.call(instance, kZUVJavaScriptDeleteProperty);
}

// Formats printf style into a fixed buffer, then raises the text through the instance. The
// arguments must match the format. Text of up to 1023 bytes goes through whole.
bool ZUVJavaScript_throwException(ZUVPlugInEntry *instance, const char *format, ...) {
    if (!instance || !format) return false;
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (length < 0) message[0] = 0;
    // vsnprintf answers the length the full text would have had, so 1024 or more means it was cut.
    // That cut counts bytes and may split a character; this removes the broken remainder.
    if (size_t(length) >= sizeof message) cutAtCharacter(message, sizeof message - 1);
    Block b;
    // The cast makes the slot hold a pointer to the text instead of passing the array type to
    // setSlot. message stays valid as it outlives the call.
    setSlot(&b, 0, static_cast<const char *>(message));
    b.call(instance, kZUVJavaScriptThrow);
    // The answer comes from slot 1 and the call's status is ignored; if the slot was never
    // written, the cleared block makes this false.
    return slot<uint8_t>(&b, 1) != 0;
}

ZUVErr ZUVJavaScript_createPlistFromJSValue(ZUVPlugInEntry *instance, ZUVJavaScriptValue value,
                                            ZUVValueRef *outPlist) {
    return plistCall(instance, kZUVJavaScriptPlistOfValue, value, 0, 20, outPlist);
}
ZUVErr ZUVJavaScript_createPlistFromThis(ZUVPlugInEntry *instance, ZUVValueRef *outPlist) {
    return plistCall(instance, kZUVJavaScriptPlistOfThis, 0, 5, 20, outPlist);
}
ZUVErr ZUVJavaScript_createPlistFromGlobal(ZUVPlugInEntry *instance, ZUVValueRef *outPlist) {
    return plistCall(instance, kZUVJavaScriptPlistOfGlobal, 0, 5, 20, outPlist);
}
// Differs from its siblings in the depth as well: 5 where the others pass 20.
ZUVErr ZUVJavaScript_createPlistFromLocalScope(ZUVPlugInEntry *instance, ZUVValueRef *outPlist) {
    return plistCall(instance, kZUVJavaScriptPlistOfLocalScope, 0, 29, 5, outPlist);
}
ZUVErr ZUVJavaScript_createPlistFromPendingException(ZUVPlugInEntry *instance, ZUVValueRef *outPlist) {
    return plistCall(instance, kZUVJavaScriptPlistOfPendingException, 0, 9, 20, outPlist);
}

// All three pointers are required. *outValue is written on success only and isn't cleared
// beforehand, so it keeps its old content after an error.
ZUVErr ZUVJavaScript_createJSValueFromPlist(ZUVPlugInEntry *instance, ZUVValueRef plist,
                                            ZUVJavaScriptValue *outValue) {
    if (!instance || !plist || !outValue) return ZUVPLUGIN_PARAM_ERR;
    Block b;
    setSlot(&b, 0, plist);
    const ZUVErr err = b.call(instance, kZUVJavaScriptPlistToValue);
    if (failed(err)) return err;
    *outValue = slot<uint64_t>(&b, 1);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVJavaScript_JSValueToString(ZUVPlugInEntry *instance, ZUVJavaScriptValue value, char **outText) {
    if (!instance || !outText) return ZUVPLUGIN_PARAM_ERR;
    *outText = nullptr;
    // 'jsvs' converts on the script thread and hands out a managed copy.
    Block b;
    setSlot(&b, 0, value);
    const ZUVErr err = b.call(instance, kZUVJavaScriptValueToString);
    if (failed(err)) return err;
    *outText = slot<char *>(&b, 2);
    // The text is in slot 2, and a call can succeed without leaving any. That case becomes an
    // error, so ZUVPLUGIN_NOERR guarantees a non-null *outText.
    return *outText ? ZUVPLUGIN_NOERR : ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
}

// Copies the raw values without conversion. Entries beyond the array's length stay as they were
// and the length isn't returned, so callers who need it must get it separately.
ZUVErr ZUVJavaScript_getArrayValues(JSContext *cx, JSObject *array, ZUVJavaScriptValue *values,
                                    uint32_t capacity) {
    if (!cx || !array || !values) return ZUVPLUGIN_PARAM_ERR;
    auto work = [&] {
        uint32_t length = 0;
        // The cast relies on ZUVJavaScriptValue having the same size and bits as JS::Value.
        return readElements(cx, array, reinterpret_cast<JS::Value *>(values), capacity, &length);
    };
    return onScriptThread(cx, work);
}

ZUVErr ZUVJavaScript_setArrayValues(JSContext *cx, JSObject *array, const ZUVJavaScriptValue *values,
                                    uint32_t count) {
    if (!cx || !array || !values) return ZUVPLUGIN_PARAM_ERR;
    // Nothing to write means no trip to the script thread. The null checks come first, so a null
    // values pointer is an error even with count 0.
    if (count == 0) return ZUVPLUGIN_NOERR;
    auto work = [&] { return writeElements(cx, array, reinterpret_cast<const JS::Value *>(values), count); };
    return onScriptThread(cx, work);
}

ZUVErr ZUVJavaScript_getArrayDoubles(JSContext *cx, JSObject *array, double *out, uint32_t count) {
    return readTyped(cx, array, out, count);
}
ZUVErr ZUVJavaScript_getArrayFloats(JSContext *cx, JSObject *array, float *out, uint32_t count) {
    return readTyped(cx, array, out, count);
}
// The array must hold int32 values throughout: for [1, 1.5] the call stores 1, then fails with
// ZUVPLUGIN_PARAM_ERR.
ZUVErr ZUVJavaScript_getArrayInts(JSContext *cx, JSObject *array, int32_t *out, uint32_t count) {
    return readTyped(cx, array, out, count);
}
// Values outside the range of int16_t wrap without an error: 70000 gives 4464.
ZUVErr ZUVJavaScript_getArrayShorts(JSContext *cx, JSObject *array, int16_t *out, uint32_t count) {
    return readTyped(cx, array, out, count);
}
ZUVErr ZUVJavaScript_getArrayBytes(JSContext *cx, JSObject *array, uint8_t *out, uint32_t count) {
    return readTyped(cx, array, out, count);
}
ZUVErr ZUVJavaScript_setArrayDoubles(JSContext *cx, JSObject *array, const double *in, uint32_t count) {
    return writeTyped(cx, array, in, count);
}
ZUVErr ZUVJavaScript_setArrayFloats(JSContext *cx, JSObject *array, const float *in, uint32_t count) {
    return writeTyped(cx, array, in, count);
}
ZUVErr ZUVJavaScript_setArrayInts(JSContext *cx, JSObject *array, const int32_t *in, uint32_t count) {
    return writeTyped(cx, array, in, count);
}
ZUVErr ZUVJavaScript_setArrayShorts(JSContext *cx, JSObject *array, const int16_t *in, uint32_t count) {
    return writeTyped(cx, array, in, count);
}
// Bytes are written as numbers from 0 to 255, one element each.
ZUVErr ZUVJavaScript_setArrayBytes(JSContext *cx, JSObject *array, const uint8_t *in, uint32_t count) {
    return writeTyped(cx, array, in, count);
}

} // extern "C"
