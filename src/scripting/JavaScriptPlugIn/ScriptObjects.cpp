/*
 * Carries out the plug-in's selectors that deal with script objects: classes, objects, arrays,
 * properties, private data, raising errors, and conversion between script values and property
 * lists. performObjectSelector takes a selector, reads the arguments from numbered slots of the
 * parameter block and writes answers back into other slots of the same block. Functions and
 * accessors come from the ScriptInstance, which also remembers the prototype of a class; defining
 * class functions and making objects later look it up there, so a class has to be initialised
 * first for its prototype to be found. ToPlist turns a script value into a Value tree and
 * fromPlist goes the other way. Everything here works on the instance's context and so belongs on
 * the script thread.
 */
#include "scripting/JavaScriptPlugIn/ScriptObjects.h"

#include "platform/base/ZUVDate.h"
#include "platform/base/ZUVValueRef.h"

#include <js/Array.h>
#include <js/Conversions.h>
#include <js/Date.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/Realm.h>
#include <jsfriendapi.h>

#include <cmath>
#include <set>

namespace zuv::javascript {

namespace {

// Objects 'jnob' makes without a class: an ordinary object with room for private data.
const JSClass plainClass = {"Object", JSCLASS_HAS_RESERVED_SLOTS(1), nullptr, nullptr, nullptr, nullptr};

// Translates the host's property bits one by one, so the two sets of flags need not share values
// and unknown bits are dropped. With no bits set the property is writable, deletable and hidden
// from enumeration.
unsigned attributesOf(uint32_t bits) {
    unsigned attributes = 0;
    if (bits & kZUVJavaScriptPropEnumerate) attributes |= JSPROP_ENUMERATE;
    if (bits & kZUVJavaScriptPropReadOnly) attributes |= JSPROP_READONLY;
    if (bits & kZUVJavaScriptPropPermanent) attributes |= JSPROP_PERMANENT;
    return attributes;
}

// A property with the host's ops (accessors carrying the op and the id), or a plain value without them.
bool defineProperty(ScriptInstance &self, JS::HandleObject object, const char *name, JS::HandleValue id,
                    JS::HandleValue value, ZUVJavaScriptPropertyOp getter, ZUVJavaScriptPropertyOp setter,
                    uint32_t bits) {
    JSContext *cx = self.context();
    unsigned attributes = attributesOf(bits);
    // A read-only property keeps its getter only: assignments do not reach the host.
    if (bits & kZUVJavaScriptPropReadOnly) setter = nullptr;
    // Decided after the setter was dropped, so a read-only property given just a setter ends up
    // here as a plain read-only value.
    if (!getter && !setter) return JS_DefineProperty(cx, object, name, value, attributes);
    // Read-only has no meaning for an accessor property in the engine; what makes it read-only is
    // the lack of a setter.
    attributes &= ~JSPROP_READONLY;
    // Both functions are rooted because making the setter can start a garbage collection that
    // would otherwise take or move the getter.
    JS::RootedObject get(cx), set(cx);
    if (getter) {
        JSFunction *function = self.makeAccessor(name, getter, id, false);
        if (!function) return false;
        get = JS_GetFunctionObject(function);
    }
    if (setter) {
        JSFunction *function = self.makeAccessor(name, setter, id, true);
        if (!function) return false;
        set = JS_GetFunctionObject(function);
    }
    return JS_DefineProperty(cx, object, name, get, set, attributes);
}

// Walks a list that ends at the first entry without a name; a null list counts as empty. A failure
// stops the walk and leaves the properties before it defined.
bool defineProperties(ScriptInstance &self, JS::HandleObject object, const ZUVJavaScriptPropertySpec *specs) {
    JSContext *cx = self.context();
    for (; specs && specs->m_name; ++specs) {
        // The op receives this number instead of the name, so one op can serve several properties
        // and tell them apart by it.
        JS::RootedValue id(cx, JS::Int32Value(specs->m_tinyId));
        // An entry with neither getter nor setter becomes a plain property holding undefined.
        JS::RootedValue undefined(cx);
        if (!defineProperty(self, object, specs->m_name, id, undefined, specs->m_getter, specs->m_setter,
                            specs->m_attributes))
            return false;
    }
    return true;
}

// The argument count becomes the function's length property and does not limit what a script may
// pass. A missing name or native answers false without raising a script exception.
bool defineFunction(ScriptInstance &self, JS::HandleObject object, const char *name, ZUVJavaScriptNative native,
                    unsigned nargs, uint32_t bits) {
    if (!name || !native) return false;
    JSFunction *function = self.makeNative(name, native, nargs, 0);
    if (!function) return false;
    JS::RootedObject value(self.context(), JS_GetFunctionObject(function));
    return JS_DefineProperty(self.context(), object, name, value, attributesOf(bits));
}

// Same list rules as defineProperties: null is empty, a nameless entry ends it, and a failure
// keeps what was already defined.
bool defineFunctions(ScriptInstance &self, JS::HandleObject object, const ZUVJavaScriptFunctionSpec *specs) {
    for (; specs && specs->m_name; ++specs)
        if (!defineFunction(self, object, specs->m_name, specs->m_native, specs->m_argumentCount, specs->m_flags))
            return false;
    return true;
}

// Slots 0 to 7 are inputs (class, parent prototype, constructor native and its argument count,
// then the member lists of the prototype and the static ones); slot 8 receives the prototype on
// success and is left untouched on failure.
ZUVErr initClass(ScriptInstance &self, ZUVJavaScriptParams *b) {
    JSContext *cx = self.context();
    const auto *jsClass = slot<const JSClass *>(b, 0);
    if (!jsClass || !jsClass->name) return ZUVPLUGIN_PARAM_ERR;
    JS::RootedObject parent(cx, slot<JSObject *>(b, 1));
    // Without a parent the class derives from the global's Object.prototype, so its objects still
    // have toString and the like.
    if (!parent) parent = JS::GetRealmObjectPrototype(cx);
    // The prototype is itself an object of the class, so it has the same reserved slots, and the
    // class's hooks apply to it too.
    JS::RootedObject prototype(cx, JS_NewObjectWithGivenProto(cx, jsClass, parent));
    if (!prototype) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    JS::RootedObject constructor(cx);
    if (auto native = slot<ZUVJavaScriptNative>(b, 2)) {
        // The constructor flag is what lets a script call the function with new; the other natives
        // defined in these helpers are made without it.
        JSFunction *function = self.makeNative(jsClass->name, native, slot<uint32_t>(b, 3), JSFUN_CONSTRUCTOR);
        if (!function) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        constructor = JS_GetFunctionObject(function);
        JS::RootedObject global(cx, self.global());
        // Linking sets the constructor's prototype property and the prototype's constructor
        // property, which instanceof relies on. The global name has no attributes: hidden from
        // enumeration, but a script may reassign or delete it without affecting the prototype the
        // instance remembers.
        if (!JS_LinkConstructorAndPrototype(cx, constructor, prototype) ||
            !JS_DefineProperty(cx, global, jsClass->name, constructor, 0))
            return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    }
    // Without a constructor the static members go on the prototype.
    JS::RootedObject statics(cx, constructor ? constructor : prototype);
    // Prototype members go first. When there is no constructor, both pairs of lists land on one
    // object, so a static of the same name replaces the earlier member, or fails if that member is
    // permanent.
    if (!defineProperties(self, prototype, slot<const ZUVJavaScriptPropertySpec *>(b, 4)) ||
        !defineFunctions(self, prototype, slot<const ZUVJavaScriptFunctionSpec *>(b, 5)) ||
        !defineProperties(self, statics, slot<const ZUVJavaScriptPropertySpec *>(b, 6)) ||
        !defineFunctions(self, statics, slot<const ZUVJavaScriptFunctionSpec *>(b, 7)))
        return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    // Recorded after all members are in place, so a first initialisation that fails halfway does
    // not make the class count as initialised, although its constructor may already be visible on
    // the global.
    self.setPrototype(jsClass, prototype);
    setSlot(b, 8, prototype.get());
    return ZUVPLUGIN_NOERR;
}

// The prototype is picked in order: the one passed in slot 1, then the one recorded for the class
// by initClass, then the engine's default.
ZUVErr newObject(ScriptInstance &self, ZUVJavaScriptParams *b) {
    JSContext *cx = self.context();
    const auto *jsClass = slot<const JSClass *>(b, 0);
    JS::RootedObject prototype(cx, slot<JSObject *>(b, 1));
    if (!jsClass) jsClass = &plainClass;
    if (!prototype) prototype = self.prototypeOf(jsClass);
    // The two calls differ on a null prototype: JS_NewObjectWithGivenProto would make an object
    // with no prototype at all, while JS_NewObject falls back to Object.prototype.
    JSObject *object =
        prototype ? JS_NewObjectWithGivenProto(cx, jsClass, prototype) : JS_NewObject(cx, jsClass);
    if (!object) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    setSlot(b, 4, object);
    return ZUVPLUGIN_NOERR;
}

// Private data lives in reserved slot 0, so the object's class must declare at least one reserved
// slot; touching a slot that does not exist is invalid in the engine.
bool hasPrivate(JSObject *object) {
    return JSCLASS_RESERVED_SLOTS(JS::GetClass(object)) >= 1;
}

// ---- property lists ---------------------------------------------------------------------------

class ToPlist {
  public:
    // The depth counts levels of containers. With depth 1, {a: 1, b: {c: 2}} becomes {a: 1}, since
    // b sits at level 1; with depth 0 any array or plain object is refused. Strings, numbers,
    // dates and function sources do not use up depth.
    ToPlist(JSContext *cx, uint32_t options, uint32_t depth) : cx_(cx), options_(options), depth_(depth) {}

    // False when the value has no place in a property list (it is then left out).
    bool convert(JS::HandleValue value, Value *out, uint32_t level) {
        // Null and undefined both become null, so an undefined value comes back as null after a
        // round trip through fromPlist.
        if (value.isNullOrUndefined()) {
            *out = Value();
            return true;
        }
        if (value.isBoolean()) return (*out = Value(value.toBoolean())), true;
        if (value.isInt32()) return (*out = Value(value.toInt32())), true;
        if (value.isDouble()) return (*out = Value(value.toDouble())), true;
        if (value.isString()) return text(value, out);
        if (!value.isObject()) return false; // symbols and big integers
        JS::RootedObject object(cx_, &value.toObject());
        // Functions are settled here and never treated as containers: their source text with the
        // option, left out without it.
        if (JS_ObjectIsFunction(object)) return (options_ & kZUVJavaScriptPlistFunctionSource) && text(value, out);
        bool isDate = false;
        if (!JS::ObjectIsDate(cx_, object, &isDate)) return clear();
        if (isDate) {
            double ms = 0;
            // An invalid Date holds NaN, which has no list date, so it is left out. For a valid
            // one, milliseconds since 1970 become seconds and the epoch is shifted: 1500 ms gives
            // 1.5 minus the constant.
            if (!js::DateGetMsecSinceEpoch(cx_, object, &ms) || std::isnan(ms)) return clear();
            *out = Value(Value::Date{ms / 1000.0 - ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970});
            return true;
        }
        // Nesting stops at the depth, and an object refers back to one being converted is left out.
        if (level >= depth_ || path_.count(object.get())) return false;
        path_.insert(object.get());
        const bool ok = container(object, out, level);
        path_.erase(object.get());
        return ok;
    }

  private:
    // Conversion can run script, such as getters and toString, and that script can throw. The
    // exception is dropped here so that it does not stay pending for whatever runs next; the
    // constant false lets callers leave out the value in the same statement.
    bool clear() {
        JS_ClearPendingException(cx_);
        return false;
    }

    bool text(JS::HandleValue value, Value *out) {
        JS::RootedString string(cx_, JS::ToString(cx_, value));
        if (!string) return clear();
        JS::UniqueChars bytes = JS_EncodeStringToUTF8(cx_, string);
        if (!bytes) return clear();
        *out = Value(std::string(bytes.get()));
        return true;
    }

    bool container(JS::HandleObject object, Value *out, uint32_t level) {
        bool isArray = false;
        if (!JS::IsArrayObject(cx_, object, &isArray)) return clear();
        JS::RootedValue element(cx_);
        if (isArray) {
            // The length is read once, before any element getter runs. Holes, and elements a
            // getter has removed meanwhile, read as undefined and become null, so the result keeps
            // this length and its indexes: [1, Symbol(), 3] gives [1, null, 3].
            uint32_t length = 0;
            if (!JS::GetArrayLength(cx_, object, &length)) return clear();
            Value::Array array;
            for (uint32_t i = 0; i < length; ++i) {
                Value item;
                // Elements that cannot be converted keep their place as null.
                if (!JS_GetElement(cx_, object, i, &element) || !convert(element, &item, level + 1)) {
                    JS_ClearPendingException(cx_);
                    item = Value();
                }
                array.push_back(std::move(item));
            }
            *out = Value(std::move(array));
            return true;
        }
        Value::Dictionary dictionary;
        JS::RootedObject holder(cx_, object);
        // Goes from the object up its prototype chain until the null at the end, or stops after
        // the object itself without the inherited option. Nearest holders come first, which
        // together with the earlier key staying gives the usual shadowing.
        while (holder) {
            addProperties(object, holder, &dictionary, level);
            if (!(options_ & kZUVJavaScriptPlistInherited)) break;
            if (!JS_GetPrototype(cx_, holder, &holder)) return clear();
        }
        js::ESClass kind = js::ESClass::Other;
        // An Error's name usually sits on its prototype, and its message and stack are normally
        // not enumerable, so the walk above misses them and a plain Error would come out empty.
        if (JS::GetBuiltinClass(cx_, object, &kind) && kind == js::ESClass::Error) {
            for (const char *name : {"name", "message", "stack"}) {
                // Of the three names just "stack" begins with s, so this test leaves out the stack
                // unless asked for.
                if (name[0] == 's' && !(options_ & kZUVJavaScriptPlistErrorStack)) continue;
                Value item;
                if (JS_GetProperty(cx_, object, name, &element) && convert(element, &item, level + 1))
                    dictionary[name] = std::move(item);
                // Clears a failed read, so one throwing property costs its own entry and the next
                // name starts without a pending exception.
                JS_ClearPendingException(cx_);
            }
        }
        *out = Value(std::move(dictionary));
        return true;
    }

    // The own enumerable properties of holder, read on object (an earlier key stays).
    void addProperties(JS::HandleObject object, JS::HandleObject holder, Value::Dictionary *dictionary,
                       uint32_t level) {
        JS::Rooted<JS::IdVector> ids(cx_, JS::IdVector(cx_));
        if (!JS_Enumerate(cx_, holder, &ids)) {
            clear();
            return;
        }
        JS::RootedValue key(cx_), element(cx_);
        for (size_t i = 0; i < ids.length(); ++i) {
            if (!JS_IdToValue(cx_, ids[i], &key) || key.isSymbol()) continue;
            Value name;
            // The key is checked before the property is read, so the getter of a name already
            // taken does not run a second time.
            if (!text(key, &name) || dictionary->count(name.toString())) continue;
            Value item;
            JS::RootedId id(cx_, ids[i]);
            // Read through the original object, not the holder, so that a getter found on a
            // prototype sees the real object as this.
            if (!JS_GetPropertyById(cx_, object, id, &element)) {
                clear();
                continue;
            }
            // A value that cannot be converted loses its key, unlike in an array, where it leaves
            // a null: {a: 1, f: function() {}} gives {a: 1} when function sources are not asked
            // for.
            if (convert(element, &item, level + 1)) dictionary->emplace(name.toString(), std::move(item));
        }
    }

    JSContext *cx_;
    uint32_t options_, depth_;
    std::set<JSObject *> path_;
};

// Builds the script value recursively, and one item that fails makes the whole conversion fail.
// The false answer usually comes with a pending exception, which the caller has to clear or pass
// on.
bool fromPlist(JSContext *cx, const Value &value, JS::MutableHandleValue out) {
    switch (value.type()) {
    case Value::Type::Null:
        out.setNull();
        return true;
    case Value::Type::Bool:
        out.setBoolean(value.toBool());
        return true;
    case Value::Type::Integer: {
        const int64_t i = value.toInteger();
        // The engine's integers have 32 bits, so larger ones become doubles: 2147483647 stays an
        // integer, 2147483648 does not. Above 2^53 precision is lost: 9007199254740993 arrives as
        // 9007199254740992.
        if (i >= INT32_MIN && i <= INT32_MAX)
            out.setInt32(int32_t(i));
        else
            out.setDouble(double(i));
        return true;
    }
    case Value::Type::Real:
        out.setDouble(value.toReal());
        return true;
    case Value::Type::String: {
        const std::string &s = value.toString();
        JSString *string = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(s.data(), s.size()));
        if (!string) return false;
        out.setString(string);
        return true;
    }
    case Value::Type::Date: {
        // The reverse of the step in ToPlist. TimeClip cuts to whole milliseconds, so fractions
        // below that are lost, and a time outside the range of script dates gives an invalid Date
        // instead of a failure.
        const double ms = (value.date()->seconds + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970) * 1000.0;
        JSObject *date = JS::NewDateObject(cx, JS::TimeClip(ms));
        if (!date) return false;
        out.setObject(*date);
        return true;
    }
    case Value::Type::Array: {
        const Value::Array &items = *value.array();
        // The array is rooted because converting its items allocates and may start a collection
        // before the array is handed out.
        JS::RootedObject array(cx, JS::NewArrayObject(cx, items.size()));
        if (!array) return false;
        JS::RootedValue element(cx);
        for (size_t i = 0; i < items.size(); ++i)
            if (!fromPlist(cx, items[i], &element) || !JS_SetElement(cx, array, uint32_t(i), element))
                return false;
        out.setObject(*array);
        return true;
    }
    case Value::Type::Dictionary: {
        JS::RootedObject object(cx, JS_NewPlainObject(cx));
        if (!object) return false;
        JS::RootedValue element(cx);
        for (const auto &[key, item] : *value.dictionary()) {
            JS::RootedString name(cx, JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(key.data(), key.size())));
            JS::RootedId id(cx);
            // Defining instead of assigning makes a key such as __proto__ an ordinary own
            // property; an assignment would run the setter inherited from Object.prototype and
            // change the prototype.
            if (!name || !JS_StringToId(cx, name, &id) || !fromPlist(cx, item, &element) ||
                !JS_DefinePropertyById(cx, object, id, element, JSPROP_ENUMERATE))
                return false;
        }
        out.setObject(*object);
        return true;
    }
    case Value::Type::Data:
        JS_ReportErrorASCII(cx, "data has no script value");
        return false;
    }
    return false;
}

// Slot 0 selects what to convert, slot 1 carries the value for the one kind that needs it, slots 2
// and 3 are the options and the depth, and slot 4 receives the list.
ZUVErr valueToPlist(ScriptInstance &self, ZUVJavaScriptParams *b) {
    JSContext *cx = self.context();
    JS::RootedValue value(cx);
    switch (slot<uint32_t>(b, 0)) {
    case kZUVJavaScriptPlistOfValue:
        value = JS::Value::fromRawBits(slot<uint64_t>(b, 1));
        break;
    case kZUVJavaScriptPlistOfThis: {
        unsigned argc = 0;
        const JS::Value *vp = self.innermostNativeCall(&argc);
        // In the engine's call layout vp[0] is the function, vp[1] is this and the arguments start
        // at vp[2]. With no native running, or a this that is no object (a plain call, or a
        // constructor call whose object is not made yet), the global stands in.
        value = vp && vp[1].isObject() ? vp[1] : JS::ObjectValue(*self.global());
        break;
    }
    case kZUVJavaScriptPlistOfGlobal:
        value.setObject(*self.global());
        break;
    case kZUVJavaScriptPlistOfLocalScope: {
        // A native's scope: its arguments.
        unsigned argc = 0;
        const JS::Value *vp = self.innermostNativeCall(&argc);
        JS::RootedObject scope(cx, JS_NewPlainObject(cx));
        if (!scope) return ZUVPLUGIN_MEMALLOC_ERR;
        if (vp) {
            // The engine already traces the arguments of a running call, so they can be read in
            // place without a rooted copy. A call f(1, 2) gives {arguments: [1, 2]}; the array is
            // at level 1, so a depth of at least 2 is needed to see it. With no native running the
            // scope is empty.
            JS::RootedObject arguments(cx, JS::NewArrayObject(cx, JS::HandleValueArray::fromMarkedLocation(argc, vp + 2)));
            if (!arguments || !JS_DefineProperty(cx, scope, "arguments", arguments, JSPROP_ENUMERATE))
                return ZUVPLUGIN_MEMALLOC_ERR;
        }
        value.setObject(*scope);
        break;
    }
    case kZUVJavaScriptPlistOfPendingException:
        if (!JS_IsExceptionPending(cx) || !JS_GetPendingException(cx, &value)) return ZUVPLUGIN_NOT_FOUND_ERR;
        break;
    default:
        return ZUVPLUGIN_PARAM_ERR;
    }
    ToPlist converter(cx, slot<uint32_t>(b, 2), slot<uint32_t>(b, 3));
    Value plist;
    // A value with no place in a list still succeeds and answers null, so the host cannot tell a
    // symbol from a script null by the status.
    if (!converter.convert(value, &plist, 0)) plist = Value();
    ZUVValueRef ref = createValueRef(std::move(plist));
    if (!ref) return ZUVPLUGIN_MEMALLOC_ERR;
    setSlot(b, 4, ref);
    return ZUVPLUGIN_NOERR;
}

} // namespace

// The result says whether the selector belongs to this group; how the call went is in outErr. That
// is reset to no error first, even for a selector that is not handled, so a caller must look at
// the result before the status.
bool performObjectSelector(ScriptInstance &self, uint32_t selector, ZUVJavaScriptParams *b, ZUVErr *outErr) {
    JSContext *cx = self.context();
    ZUVErr &err = *outErr;
    err = ZUVPLUGIN_NOERR;
    switch (selector) {
    case kZUVJavaScriptInitClass:
        err = initClass(self, b);
        return true;
    case kZUVJavaScriptIsClassInitialized:
        setSlot(b, 1, uint32_t(self.prototypeOf(slot<const JSClass *>(b, 0)) ? 1 : 0));
        return true;
    case kZUVJavaScriptDefineClassFunction: {
        // The function goes on the shared prototype, so objects of the class that already exist
        // see it too.
        JS::RootedObject prototype(cx, self.prototypeOf(slot<const JSClass *>(b, 0)));
        if (!prototype) {
            err = ZUVPLUGIN_NOT_FOUND_ERR;
            return true;
        }
        const char *name = slot<const char *>(b, 2);
        auto native = slot<ZUVJavaScriptNative>(b, 1);
        if (!name || !native)
            err = ZUVPLUGIN_PARAM_ERR;
        else if (!defineFunction(self, prototype, name, native, 0, 0))
            err = ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        return true;
    }
    case kZUVJavaScriptGetClassOfObject: {
        JSObject *object = slot<JSObject *>(b, 0);
        if (!object) err = ZUVPLUGIN_PARAM_ERR;
        else setSlot(b, 1, JS::GetClass(object));
        return true;
    }
    case kZUVJavaScriptNewObject:
        err = newObject(self, b);
        return true;
    case kZUVJavaScriptNewArray: {
        const uint32_t count = slot<uint32_t>(b, 0);
        const auto *values = slot<const JS::Value *>(b, 1);
        // No values with a count of 0 is valid and makes an empty array.
        if (count && !values) {
            err = ZUVPLUGIN_PARAM_ERR;
            return true;
        }
        // The host's own array is unknown to the garbage collector, so the values are copied into
        // a rooted vector before the new array is allocated.
        JS::RootedValueVector elements(cx);
        for (uint32_t i = 0; i < count; ++i)
            if (!elements.append(values[i])) {
                err = ZUVPLUGIN_MEMALLOC_ERR;
                return true;
            }
        JSObject *array = JS::NewArrayObject(cx, elements);
        if (!array) err = ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        // Written on failure too, so the host then finds null here.
        setSlot(b, 2, array);
        return true;
    }
    case kZUVJavaScriptSetObjectPrivate:
    case kZUVJavaScriptGetObjectPrivate: {
        JSObject *object = slot<JSObject *>(b, 0);
        if (!object) {
            err = ZUVPLUGIN_PARAM_ERR;
        } else if (!hasPrivate(object)) {
            err = ZUVPLUGIN_NOT_FOUND_ERR;
        } else if (selector == kZUVJavaScriptSetObjectPrivate) {
            JS_SetReservedSlot(object, 0, JS::PrivateValue(slot<void *>(b, 1)));
        } else {
            const JS::Value &data = JS::GetReservedSlot(object, 0);
            // The engine keeps a private pointer in the form of a double. A slot that was never
            // set holds undefined, which is answered as null without an error.
            setSlot(b, 1, data.isDouble() ? data.toPrivate() : nullptr);
        }
        return true;
    }
    case kZUVJavaScriptDateMsec: {
        JS::RootedObject date(cx, slot<JSObject *>(b, 0));
        bool isDate = false;
        double ms = 0;
        // Null and objects other than dates are parameter errors. An invalid Date is accepted and
        // answers NaN, whereas the conversion to a list leaves it out.
        if (!date || !JS::ObjectIsDate(cx, date, &isDate) || !isDate) err = ZUVPLUGIN_PARAM_ERR;
        else if (!js::DateGetMsecSinceEpoch(cx, date, &ms)) err = ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        else setSlot(b, 1, ms);
        return true;
    }
    case kZUVJavaScriptDefineProperty: {
        JS::RootedObject object(cx, slot<JSObject *>(b, 0));
        const char *name = slot<const char *>(b, 1);
        if (!object || !name) {
            err = ZUVPLUGIN_PARAM_ERR;
            return true;
        }
        JS::RootedValue value(cx, JS::Value::fromRawBits(slot<uint64_t>(b, 2)));
        // Here the ops receive the property's name as their id, unlike the properties of a spec
        // list, which pass their number.
        JSString *idString = JS_NewStringCopyZ(cx, name);
        JS::RootedValue id(cx, idString ? JS::StringValue(idString) : JS::UndefinedValue());
        if (!idString || !defineProperty(self, object, name, id, value, slot<ZUVJavaScriptPropertyOp>(b, 3),
                                         slot<ZUVJavaScriptPropertyOp>(b, 4), slot<uint32_t>(b, 5)))
            err = ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        return true;
    }
    case kZUVJavaScriptGetProperty: {
        JS::RootedObject object(cx, slot<JSObject *>(b, 0));
        const char *name = slot<const char *>(b, 1);
        JS::RootedValue value(cx);
        // Reading may run a getter. If it throws, the exception stays pending alongside the error
        // status; a property that does not exist answers undefined without an error.
        if (!object || !name) err = ZUVPLUGIN_PARAM_ERR;
        else if (!JS_GetProperty(cx, object, name, &value)) err = ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        else setSlot(b, 2, value.get().asRawBits());
        return true;
    }
    case kZUVJavaScriptDeleteProperty: {
        JS::RootedObject object(cx, slot<JSObject *>(b, 0));
        const char *name = slot<const char *>(b, 1);
        // Success means that nothing was thrown, not that the property is gone: the engine
        // declines to delete a permanent property without raising an exception in this form of the
        // call.
        if (!object || !name) err = ZUVPLUGIN_PARAM_ERR;
        else if (!JS_DeleteProperty(cx, object, name)) err = ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        return true;
    }
    case kZUVJavaScriptThrow: {
        const char *message = slot<const char *>(b, 0);
        // The message is passed as an argument, not as the format, so percent signs in it come
        // through unchanged. The exception is left pending for the script, and the status stays no
        // error because raising it is what was asked for.
        JS_ReportErrorUTF8(cx, "%s", message ? message : "");
        setSlot(b, 1, uint32_t(0)); // a native answers false after raising
        return true;
    }
    case kZUVJavaScriptValueToPlist:
        err = valueToPlist(self, b);
        return true;
    case kZUVJavaScriptPlistToValue: {
        const Value *plist = valueOf(slot<ZUVValueRef>(b, 0));
        JS::RootedValue value(cx);
        if (!plist) err = ZUVPLUGIN_PARAM_ERR;
        else if (!fromPlist(cx, *plist, &value)) {
            // The failure is reported by status alone, so the exception fromPlist left, for
            // instance for binary data anywhere in the list, must not surface later in unrelated
            // script.
            JS_ClearPendingException(cx);
            err = ZUVPLUGIN_PARAM_ERR;
        }
        else setSlot(b, 1, value.get().asRawBits());
        return true;
    }
    }
    return false;
}

} // namespace zuv::javascript
