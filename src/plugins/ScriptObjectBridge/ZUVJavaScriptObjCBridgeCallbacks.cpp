// Script callbacks: callback objects of the registry to which scripts add
// methods bound to functions of script objects, so that native code can call
// scripts as action targets, protocol implementers and delegates; and the
// protocol descriptions the bundle registers for them.
//
// A callback's message may be sent on any thread: the call into the script
// runs on the script instance's thread. A callback keeps its target rooted
// while it lives (or until its bridge instance goes).
#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridge.h"

#include "platform/objc/ZUVObjCFoundation.h"
#include "platform/objc/ZUVObjCRuntime.h"
#include "platform/objc/ZUVObjCTypeEncoding.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/ZUVPlugInErrorReporting.h"

#include <jsapi.h>
#include <js/CallArgs.h>
#include <js/GCVector.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace zuv::objcbridge;
using zuv::objc::Class;
using zuv::objc::Object;
using zuv::objc::Selector;

namespace {

// These two names serve both for registration in registerClasses and for the lookups in
// callbackClass and callbackObjectClass, so both sides must keep using the same constants.
constexpr const char *kCallbackClassName = "ZUVJavaScriptObjCBridgeCallback";
constexpr const char *kCallbackObjectClassName = "ZUVJavaScriptObjCBridgeCallbackObject";
constexpr const char *kCallMethod = "-[ZUVJavaScriptObjCBridgeCallbackObject callJSFunctionForSelector:result:withArguments:]";

// Reads one argument of a registry method call. The slots hold method arguments only, so index 0
// is the first one after receiver and selector. T must have the width that the method's encoding
// gives the argument, because nothing here checks index or size; memcpy avoids any demand on the
// slot's alignment.
template <typename T> T argumentAt(void *const *arguments, unsigned index) {
    T value{};
    std::memcpy(&value, arguments[index], sizeof value);
    return value;
}
// Stores a method's result, or drops it when the sender passed no storage. It copies exactly
// sizeof(T) bytes, so the type handed in must match the result type in the method's encoding:
// uint8_t for 'c' and 'B', int64_t for 'q', a base Object pointer for '@'.
template <typename T> void answer(void *result, T value) {
    if (result) std::memcpy(result, &value, sizeof value);
}

// The encoding without frame offsets and qualifiers: result, receiver, selector, then one character per argument.
std::string cleanedTypeEncoding(const char *encoding) {
    std::string out;
    // Dropping the digits removes frame sizes and offsets: "v16@0:8@16" becomes "v@:@". Characters
    // such as '^', '?' and 'r' go too, so "@?" becomes "@". A null encoding gives an empty string.
    for (const char *c = encoding; c && *c; ++c)
        if (!std::strchr("!%()?[]^br", *c) && !(*c >= '0' && *c <= '9')) out.push_back(*c);
    return out;
}

class ZUVJavaScriptObjCBridgeCallback;

class ZUVJavaScriptObjCBridgeCallbackObject;

// The callbacks whose targets are rooted and the callback objects, by bridge instance.
struct Roots {
    // Guards both maps, each callback's rootedOn_ and all writes to a callback object's bridge_.
    // No call that adds or removes a script root is made while it is held.
    std::mutex lock;
    std::unordered_map<ZUVPlugInEntry *, std::unordered_set<ZUVJavaScriptObjCBridgeCallback *>> byBridge;
    std::unordered_map<ZUVPlugInEntry *, std::unordered_set<ZUVJavaScriptObjCBridgeCallbackObject *>> objects;
};
Roots &roots() {
    static Roots *r = new Roots; // callbacks may outlive every static of the process
    return *r;
}

// One binding of a selector to a named function on a script object. It is built without a root:
// addCallback fills in the fields and then calls root(). It is reference counted and the
// destructor is protected, so it is disposed of with release(), never with delete.
class ZUVJavaScriptObjCBridgeCallback : public Object {
  public:
    explicit ZUVJavaScriptObjCBridgeCallback(Class *cls) : Object(cls) {}

    Selector selector;
    JSObject *target = nullptr;
    // These flags keep a null string apart from an empty one, so the getters can hand null back
    // after null was set.
    bool hasFunctionName = false, hasTypeEncoding = false;
    std::string functionName, typeEncoding;

    void setFunctionName(const char *name) {
        hasFunctionName = name != nullptr;
        functionName = name ? name : "";
    }
    void setTypeEncoding(const char *encoding) {
        hasTypeEncoding = encoding != nullptr;
        typeEncoding = encoding ? cleanedTypeEncoding(encoding) : "";
    }
    // Judges the result by the first character of the cleaned encoding. Integers narrower than int
    // count as 4, so "c@:@" gives 4 and "Q@:@" gives 8. Negative values are refusals: -1 for no
    // encoding, -2 for a struct, -3 for a type not listed. addCallback accepts only 0, 4 and 8;
    // the number of bytes copied to a caller is worked out separately in callbackInvoker.
    long returnValueSize() const {
        if (!hasTypeEncoding || typeEncoding.empty()) return -1;
        switch (typeEncoding[0]) {
        case 'v': return 0;
        case 'c': case 'C': case 's': case 'S': case 'i': case 'I': case 'l': case 'L': case 'f': case 'B': return 4;
        case '@': case '*': case ':': case '#': case 'd': case 'q': case 'Q': return 8;
        case '{': return -2;
        default: return -3;
        }
    }
    // Compares the binding but not its root, so a newly built callback that is not rooted yet can
    // equal one already in use. addCallback depends on this to spot duplicates. Targets are
    // compared by pointer: two script objects with the same contents are different targets.
    bool isEqual(const Object *other) const override {
        if (!other || !other->isKindOf(objcClass())) return false;
        const auto *o = static_cast<const ZUVJavaScriptObjCBridgeCallback *>(other);
        return selector == o->selector && target == o->target && hasFunctionName == o->hasFunctionName &&
               functionName == o->functionName && hasTypeEncoding == o->hasTypeEncoding &&
               typeEncoding == o->typeEncoding;
    }
    std::string description() const override {
        // A long function name is cut off at the end of this buffer, since snprintf never writes
        // past the size it is given.
        char text[512];
        std::snprintf(text, sizeof text, "<%s %p, selector: '%s', target: %p, functionName: '%s'>",
                      objcClass()->name().c_str(), static_cast<const void *>(this), selector.name(),
                      static_cast<const void *>(target), functionName.c_str());
        return text;
    }

    // Roots the target on the bridge's script instance for as long as this callback lives.
    ZUVErr root(ZUVPlugInEntry *bridge) {
        ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
        if (!jsPii || !target) return ZUVPLUGIN_PARAM_ERR;
        rootValue_ = JS::ObjectValue(*target).asRawBits();
        // The script instance is given the address of rootValue_, not a copy of the value, so the
        // same address must later go to ZUVJavaScript_removeRoot before this object's memory is
        // freed.
        const ZUVErr err = ZUVJavaScript_addRoot(jsPii, &rootValue_, "callback target");
        if (err != ZUVPLUGIN_NOERR) return err;
        std::lock_guard guard(roots().lock);
        roots().byBridge[bridge].insert(this);
        // Set only after the root was added and recorded. If an earlier step fails it stays null,
        // and the destructor then knows there is no root to remove.
        rootedOn_ = bridge;
        return ZUVPLUGIN_NOERR;
    }
    // Called with the roots' lock held, when the bridge instance goes: the root to remove.
    ZUVJavaScriptValue *forgetRoot() {
        // Clearing this hands the duty of removing the root to the caller: the destructor will no
        // longer do it, so the root is not removed twice. The returned pointer points into this
        // callback.
        rootedOn_ = nullptr;
        return &rootValue_;
    }

  protected:
    ~ZUVJavaScriptObjCBridgeCallback() override {
        // The decision is made under the lock and the removal happens after it. If
        // releaseCallbackRoots got here first, rootedOn_ is null, jsPii stays null and nothing is
        // removed. Using find rather than operator[] avoids creating an empty entry for a bridge
        // that is already gone.
        ZUVPlugInEntry *jsPii = nullptr;
        {
            std::lock_guard guard(roots().lock);
            if (rootedOn_) {
                auto it = roots().byBridge.find(rootedOn_);
                if (it != roots().byBridge.end()) it->second.erase(this);
                jsPii = ZUVJavaScriptObjCBridge_getJSPii(rootedOn_);
            }
        }
        if (jsPii) ZUVJavaScript_removeRoot(jsPii, &rootValue_);
    }

  private:
    ZUVJavaScriptValue rootValue_ = 0;
    ZUVPlugInEntry *rootedOn_ = nullptr;
};

// The native object that scripts hand to native code as target or delegate. It owns a list of
// callbacks, and each message sent to it goes through callbackInvoker to callJSFunction, which
// moves to the script thread and lets callOnScriptThread pick the callback by selector. The script
// methods are added to the shared class, so the list is what tells one object's bindings from
// another's.
class ZUVJavaScriptObjCBridgeCallbackObject : public Object {
  public:
    explicit ZUVJavaScriptObjCBridgeCallbackObject(Class *cls) : Object(cls) {}

    // The bridge instance; null once it is gone (native code may keep a callback object longer).
    ZUVPlugInEntry *bridge() const { return bridge_.load(); }
    // Moves the object from the set of its old bridge to that of the new one. Null only takes it
    // out, which the destructor uses, and setting the same bridge again leaves it registered once.
    // Set and pointer change under one lock, so releaseCallbackRoots can't see one without the
    // other.
    void setBridge(ZUVPlugInEntry *bridge) {
        std::lock_guard guard(roots().lock);
        if (ZUVPlugInEntry *old = bridge_.load()) roots().objects[old].erase(this);
        if (bridge) roots().objects[bridge].insert(this);
        bridge_ = bridge;
    }
    // Called with the roots' lock held, when the bridge instance goes.
    void forgetBridge() { bridge_ = nullptr; }

    std::string description() const override {
        std::string list;
        // The callbacks are joined with commas inside one pair of parentheses; with none, the text
        // ends in "callbacks: ()>".
        for (const ZUVJavaScriptObjCBridgeCallback *c : callbacks_)
            list += (list.empty() ? "" : ", ") + c->description();
        char text[128];
        std::snprintf(text, sizeof text, "<%s %p, bridgePii: %p, callbacks: ", objcClass()->name().c_str(),
                      static_cast<const void *>(this), static_cast<const void *>(bridge()));
        return text + std::string("(") + list + ")>";
    }

    bool addCallback(Selector selector, const char *typeEncoding, JSObject *target, const char *functionName);
    bool addCallback(Selector selector, const zuv::objc::Protocol *protocol, JSObject *target, const char *functionName);
    // Calls the script function bound to the selector; *result receives a buffer in the
    // bridge's managed memory (the caller frees it), or null.
    void callJSFunction(ZUVPlugInEntry *bridge, Selector selector, void **result, void *const *arguments,
                        uint32_t *outSize);

  protected:
    ~ZUVJavaScriptObjCBridgeCallbackObject() override {
        // Leaves the registry first, so that releaseCallbackRoots can no longer reach this object
        // while it is being taken apart. Releasing the callbacks afterwards lets each one drop its
        // own root.
        setBridge(nullptr);
        for (ZUVJavaScriptObjCBridgeCallback *c : callbacks_)
            c->release();
    }

  private:
    ZUVErr callOnScriptThread(ZUVPlugInEntry *bridge, Selector selector, void **result, void *const *arguments,
                              uint32_t *outSize);
    // Atomic because bridge() reads it without the lock on whatever thread sends a message, while
    // releaseCallbackRoots may be setting it to null.
    std::atomic<ZUVPlugInEntry *> bridge_{nullptr};
    // The list owns one reference to each callback, released in the destructor. Order matters: the
    // first entry with a matching selector is the one called.
    std::vector<ZUVJavaScriptObjCBridgeCallback *> callbacks_; // touched on the script thread only
};

Class *callbackClass() {
    // The first lookup's result is kept for the life of the process, so registerClasses must have
    // run before anything calls this. The same holds for callbackObjectClass.
    static Class *cls = zuv::objc::Runtime::shared().classNamed(kCallbackClassName);
    return cls;
}
Class *callbackObjectClass() {
    static Class *cls = zuv::objc::Runtime::shared().classNamed(kCallbackObjectClassName);
    return cls;
}

// The one implementation of every method a script adds: the script's result, as
// many bytes as the method's result type takes, reaches the caller whole.
zuv::objc::MethodInvoker callbackInvoker(Selector selector) {
    // The lambda captures nothing but the selector, because the method belongs to the class and
    // serves every callback object. An object that has no callback for the selector still lands
    // here when another object added the method; callOnScriptThread then reports the selector as
    // unrecognized.
    return [selector](Object *self, Class *, void *const *arguments, void *result) {
        if (!self || !self->isKindOf(callbackObjectClass())) return;
        auto *object = static_cast<ZUVJavaScriptObjCBridgeCallbackObject *>(self);
        ZUVPlugInEntry *bridge = object->bridge();
        void *buffer = nullptr;
        uint32_t size = 0;
        // A sender that wants no result passes null on, and callOnScriptThread then frees whatever
        // value the script produced. A buffer can therefore come back only when result is not
        // null, which the copy below relies on.
        object->callJSFunction(bridge, selector, result ? &buffer : nullptr, arguments, &size);
        if (!buffer) return;
        const zuv::objc::Method *method = self->objcClass()->instanceMethod(selector);
        auto types = method ? zuv::objc::splitMethodTypeEncoding(method->types) : std::nullopt;
        const auto resultSize = types ? zuv::objc::typeEncodingSize((*types)[0]) : std::nullopt;
        // The copy takes the smaller of the method's result size and the reported buffer size: for
        // an 8-byte result and a 4-byte buffer, 4 bytes are copied. If the encoding can't be split
        // or measured, the caller's storage is left untouched, and the buffer is freed all the
        // same.
        if (resultSize) std::memcpy(result, buffer, std::min<size_t>(*resultSize, size));
        ZUVPlugInEngine_memFree(bridge, buffer);
    };
}

bool ZUVJavaScriptObjCBridgeCallbackObject::addCallback(Selector selector, const char *typeEncoding,
                                                        JSObject *target, const char *functionName) {
    ZUVPlugInEntry *bridge = this->bridge();
    // The bridge is needed to root the target, so setBridge must come before the first
    // addCallback. Missing input is refused here with false and no script exception.
    if (selector.isNull() || !typeEncoding || !target || !functionName || !bridge) return false;
    auto *callback = new ZUVJavaScriptObjCBridgeCallback(callbackClass());
    callback->selector = selector;
    callback->target = target;
    callback->setFunctionName(functionName);
    callback->setTypeEncoding(typeEncoding);
    // The candidate is complete before it is compared, so encodings are matched in cleaned form:
    // adding "v16@0:8@16" after "v@:@" with the same selector, target and function counts as the
    // same binding. A repeat is a success that leaves the list and the roots as they were. A
    // callback with the same selector but another function or target is no duplicate; it is
    // appended, and the earlier one keeps answering.
    for (const ZUVJavaScriptObjCBridgeCallback *c : callbacks_)
        if (c->isEqual(callback)) {
            callback->release();
            return true;
        }
    // Rooting comes before the callback joins the list, so a callback whose target could not be
    // rooted never gets called.
    if (callback->root(bridge) != ZUVPLUGIN_NOERR) {
        callback->release();
        return false;
    }
    callbacks_.push_back(callback);
    const long size = callback->returnValueSize();
    // A struct result gives -2 here and an unlisted type -3. The failure is raised as a script
    // exception as well as returned, because the script functions below ignore the return value
    // and look for a pending exception.
    if (size != 0 && size != 4 && size != 8) {
        ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, ZUVPLUGIN_UNKNOWN_ERR,
                                                          "[%s %s] Invalid return value size: %i, aborting",
                                                          objcClass()->name().c_str(),
                                                          "addCallbackForSelector:typeEncoding:target:functionName:",
                                                          int(size));
        return false;
    }
    // The method goes onto the class, not onto this object, with the cleaned encoding as its type.
    // callbackInvoker reads that encoding back when it sizes the result.
    return zuv::objc::Runtime::shared().addMethod(callbackObjectClass(), selector, callback->typeEncoding,
                                                  callbackInvoker(selector));
}

// The type encoding of a selector in a protocol or one it adopts (required methods first); null when none.
const char *GetTypeEncodingForSelectorInProtocol(Selector selector, const zuv::objc::Protocol *protocol) {
    if (!protocol) return nullptr;
    // The protocol's own methods win over those of adopted protocols, which are then searched
    // depth first. For NSTableViewDelegate, "controlTextDidChange:" is not in its own lists and is
    // found in NSControlTextEditingDelegate as "v@:@". The returned pointer belongs to the
    // protocol's description, so callers must not free it.
    for (const auto *list : {&protocol->requiredMethods(), &protocol->optionalMethods()})
        for (const zuv::objc::MethodDescription &d : *list)
            if (d.selector == selector) return d.types.c_str();
    for (const zuv::objc::Protocol *adopted : protocol->protocols())
        if (const char *found = GetTypeEncodingForSelectorInProtocol(selector, adopted)) return found;
    return nullptr;
}

bool ZUVJavaScriptObjCBridgeCallbackObject::addCallback(Selector selector,
                                                        const zuv::objc::Protocol *protocol, JSObject *target,
                                                        const char *functionName) {
    // An unknown selector or a null protocol ends here with false; no script exception is raised
    // for it.
    const char *encoding = GetTypeEncodingForSelectorInProtocol(selector, protocol);
    return encoding && addCallback(selector, encoding, target, functionName);
}

void ZUVJavaScriptObjCBridgeCallbackObject::callJSFunction(ZUVPlugInEntry *bridge, Selector selector,
                                                           void **result, void *const *arguments,
                                                           uint32_t *outSize) {
    // Cleared before any early return, so the caller can take a null buffer as the sign of no
    // result on every failing path.
    if (result) *result = nullptr;
    // A null bridge means the instance has gone while native code still holds the object. The
    // message is then ignored without a log entry, since there is no instance left to log on.
    if (!bridge) return;
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    if (!jsPii) {
        ZUVPlugInEnginePrv_reportError(bridge->m_engine, bridge, ZUVPLUGIN_NOT_AN_INSTANCE_ERR, 0, __FILE__, __LINE__);
        ZUVJavaScriptObjCBridge_setPendingError(bridge, ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
        return;
    }
    // The request lives in this stack frame and points at the caller's argument and result
    // storage. That works because ZUVJavaScript_perform is used as a blocking call: the closure
    // has finished by the time it returns.
    struct Work {
        ZUVJavaScriptObjCBridgeCallbackObject *self;
        ZUVPlugInEntry *bridge;
        Selector selector;
        void **result;
        void *const *arguments;
        uint32_t *size;
    } work{this, bridge, selector, result, arguments, outSize};
    const ZUVErr err = ZUVJavaScript_perform(
        jsPii,
        [](void *closure) -> ZUVErr {
            auto *w = static_cast<Work *>(closure);
            return w->self->callOnScriptThread(w->bridge, w->selector, w->result, w->arguments, w->size);
        },
        &work);
    if (err != ZUVPLUGIN_NOERR && int32_t(err) < 0)
        ZUVPlugInEngine_logPlugInMessageF(bridge, kZUVLogError, "%s Error %i while calling into the script thread",
                                          kCallMethod, int(err));
}

// Does the actual call, and must run on the script thread because it reads callbacks_ and uses the
// script context. It finds the callback, resolves the function, converts the arguments, runs the
// script and converts the result back. Failures are reported through the log and the bridge's
// pending error, since the native sender has no other way to learn of them.
ZUVErr ZUVJavaScriptObjCBridgeCallbackObject::callOnScriptThread(ZUVPlugInEntry *bridge, Selector selector,
                                                                 void **result, void *const *arguments,
                                                                 uint32_t *outSize) {
    ZUVJavaScriptObjCBridgeCallback *callback = nullptr;
    for (ZUVJavaScriptObjCBridgeCallback *c : callbacks_)
        if (c->selector == selector) {
            callback = c;
            break;
        }
    // Records the error on the bridge and passes it through, so a failing step can do both in its
    // return statement.
    auto pending = [&](ZUVErr err) {
        ZUVJavaScriptObjCBridge_setPendingError(bridge, err);
        return err;
    };
    auto log = [&](const char *format, const char *name) {
        ZUVPlugInEngine_logPlugInMessageF(bridge, kZUVLogError, format, kCallMethod, name);
    };
    if (!callback) {
        ZUVPlugInEngine_logPlugInMessageF(bridge, kZUVLogError, "%s: unrecognized selector '%s' sent to %p",
                                          objcClass()->name().c_str(), selector.name(), static_cast<void *>(this));
        return pending(ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR);
    }
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    if (!jsPii) {
        ZUVPlugInEnginePrv_reportError(bridge->m_engine, bridge, ZUVPLUGIN_NOT_AN_INSTANCE_ERR, 0, __FILE__, __LINE__);
        return pending(ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    }
    JSContext *cx = ZUVJavaScript_getContext(jsPii);
    const char *name = callback->functionName.c_str();
    ZUVJavaScriptValue functionBits = 0;
    // The function is looked up by name on the target for every call, so a script that assigns
    // another function to that property after registering gets the new one called.
    ZUVErr err = ZUVJavaScript_functionExists(jsPii, callback->target, name, &functionBits);
    if (err != ZUVPLUGIN_NOERR) {
        ZUVPlugInEnginePrv_reportError(bridge->m_engine, bridge, err, 0, __FILE__, __LINE__);
        return pending(err);
    }
    const std::string &types = callback->typeEncoding;
    // The search covers the whole encoding, not just the result. addCallback checks the result
    // alone, so a method taking a struct argument gets past it and is refused here. The argument
    // loop below depends on this, as it takes one character for one argument.
    if (types.find('{') != std::string::npos) {
        ZUVPlugInEngine_logPlugInMessageF(
            bridge, kZUVLogError,
            "%s Unsupported return type encoding '%c' while executing JS function '%s', aborting", kCallMethod, '{',
            name);
        return pending(ZUVPLUGIN_UNKNOWN_ERR);
    }
    // Function and target are held in rooted variables from here on, because converting arguments
    // and running the script can trigger a garbage collection.
    JS::RootedValue function(cx, JS::Value::fromRawBits(functionBits));
    JS::RootedObject target(cx, callback->target);
    // The first three characters are result, receiver and selector. "v@:@@c" has six characters
    // and so three arguments. The size test keeps the unsigned subtraction from wrapping round on
    // an encoding shorter than three.
    const size_t count = types.size() >= 3 ? types.size() - 3 : 0;
    JS::RootedValueVector values(cx);
    if (!values.resize(count)) {
        log("%s Error while calling ZUVPlugInEngine_memZalloc() while executing JS function '%s', aborting", name);
        return pending(ZUVPLUGIN_MEMALLOC_ERR);
    }
    // Types are offset by three from the arguments: argument 0 is described by types[3], because
    // the argument array leaves out receiver and selector.
    for (size_t i = 0; i < count; ++i) {
        // The lookup takes a C string, so the single type character is given its own terminator.
        const char type[2] = {types[i + 3], 0};
        ZUVJavaScriptObjCBridgeFieldDescription field;
        if (ZUVJavaScriptObjCBridge_getFieldDescriptionForTypeEncoding(bridge, type, &field) != ZUVPLUGIN_NOERR) {
            ZUVPlugInEngine_logPlugInMessageF(bridge, kZUVLogError,
                                              "%s Unknown argument type '%c' while executing JS function '%s', aborting",
                                              kCallMethod, type[0], name);
            return ZUVPLUGIN_NOERR;
        }
        ZUVJavaScriptObjCBridgeValue value;
        // Zeroing first means that a field narrower than the value's storage leaves no stray bytes
        // behind, and the min below keeps a wider one from overrunning it.
        std::memset(&value, 0, sizeof value);
        value.m_kind = field.m_kind;
        std::memcpy(&value.m_value, arguments[i], std::min<size_t>(field.m_size, sizeof value.m_value));
        // Objective-C's BOOL can be encoded as 'c', just like a plain char, so the value decides:
        // 0 and 1 are passed on as flags, while 5 stays a char. A real char that happens to hold 0
        // or 1 therefore also arrives as a flag.
        if (field.m_kind == kZUVJavaScriptObjCBridgeChar && (value.m_value.m_char == 0 || value.m_value.m_char == 1))
            value.m_kind = kZUVJavaScriptObjCBridgeFlag;
        ZUVJavaScriptValue converted = JS::NullValue().asRawBits(); // a nil object stays null
        if ((err = ZUVJavaScriptObjCBridge_getJSValueForObjCValue(bridge, &value, &converted)) != ZUVPLUGIN_NOERR) {
            log("%s Error while calling ZUVJavaScriptObjCBridge_createJSValueForObjCValue() while executing JS "
                "function '%s', aborting",
                name);
            return pending(err);
        }
        // Each converted value goes straight into the rooted vector, so it survives a collection
        // caused by converting the next one.
        values[i].set(JS::Value::fromRawBits(converted));
    }
    ZUVJavaScriptValue outBits = kZUVJavaScriptValueUndefined;
    // The argument array is passed on by reinterpreting its elements, which requires both value
    // types to have the same size.
    static_assert(sizeof(JS::Value) == sizeof(ZUVJavaScriptValue));
    err = ZUVJavaScript_executeFunctionDirectWithJSVals(jsPii, target, function.get().asRawBits(), uint32_t(count),
                                                        reinterpret_cast<const ZUVJavaScriptValue *>(values.begin()),
                                                        &outBits);
    // A failed script call does not end the method. The error is recorded, the result is set to
    // undefined, and the conversion below still runs, so the sender may receive whatever undefined
    // converts to for the result type.
    if (err != ZUVPLUGIN_NOERR) {
        log("%s Error while executing JS function '%s'", name);
        pending(err);
        outBits = kZUVJavaScriptValueUndefined;
    }
    JS::RootedValue out(cx, JS::Value::fromRawBits(outBits));
    ZUVJavaScriptObjCBridgeFieldDescription field;
    if ((err = ZUVJavaScriptObjCBridge_getFieldDescriptionForTypeEncoding(bridge, types.c_str(), &field)) !=
        ZUVPLUGIN_NOERR) {
        log("%s Error while getting field description for return value after calling JS function '%s'", name);
        return pending(err);
    }
    void *buffer = nullptr;
    err = ZUVJavaScriptObjCBridge_createObjCValueForJSValue(bridge, &field, out.get().asRawBits(), &buffer);
    // Freed right after its last use and ahead of the error check, so both outcomes release it.
    // Only a description marked as owned is freed here. The m_size read further down is in field
    // itself, not in the nested description.
    if (field.m_nested && field.m_nested->m_owned == 1) ZUVJavaScriptObjCBridge_freeStructDescription(bridge, field.m_nested);
    if (err != ZUVPLUGIN_NOERR) {
        // The failure is reported to the native side as a pending error. A script exception left
        // behind would surface in whatever script code runs next on this context.
        if (JS_IsExceptionPending(cx)) JS_ClearPendingException(cx);
        log("%s Error while getting Obj-C representation of JS result object after calling JS function '%s'", name);
        return pending(err);
    }
    // Ownership of the buffer passes to the caller along with its size, and it must be freed with
    // ZUVPlugInEngine_memFree. When no result was asked for, it is freed here instead.
    if (result) {
        *result = buffer;
        if (outSize) *outSize = field.m_size;
    } else if (buffer) {
        ZUVPlugInEngine_memFree(bridge, buffer);
    }
    return ZUVPLUGIN_NOERR;
}

// Keeps the bundle's code mapped for the life of the process: the registry's
// classes and methods it registers call into it.
void pinModule() {
    Dl_info info;
    // dladdr finds the path of the image that holds this very function. RTLD_NOLOAD makes dlopen
    // return the image already in memory instead of loading one, and RTLD_NODELETE marks it as
    // never to be unmapped. The handle is not kept, and if either call fails the module simply
    // stays unpinned.
    if (dladdr(reinterpret_cast<void *>(&pinModule), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// ZUVJavaScriptObjCBridge_getForcedProtocols looks these names up, so each needs a matching entry
// in registerProtocols; a name without one is left out of the list.
const char *const kForcedProtocols[] = {"NSApplicationDelegate", "NSNetServiceDelegate", "NSNetServiceBrowserDelegate",
                                        "NSTableViewDelegate", "NSOutlineViewDelegate"};

// The encodings given here are what addCallback uses when a script names a protocol, so they
// decide how arguments and results are converted. For example, "c@:@q" is a char result, receiver,
// selector, an object and a 64-bit integer. Each protocol is committed after the ones it adopts,
// so keep that order when adding more.
void registerProtocols() {
    using zuv::objc::ProtocolBuilder;
    ProtocolBuilder("NSObject").method("isEqual:", "c@:@").method("description", "@@:").commit();
    ProtocolBuilder("NSControlTextEditingDelegate")
        .protocol("NSObject")
        .method("controlTextDidChange:", "v@:@", false)
        .commit();
    ProtocolBuilder("NSApplicationDelegate")
        .protocol("NSObject")
        .method("applicationDidFinishLaunching:", "v@:@", false)
        .method("applicationShouldTerminate:", "Q@:@", false)
        .commit();
    ProtocolBuilder("NSNetServiceDelegate")
        .protocol("NSObject")
        .method("netServiceDidResolveAddress:", "v@:@", false)
        .commit();
    ProtocolBuilder("NSNetServiceBrowserDelegate")
        .protocol("NSObject")
        .method("netServiceBrowser:didFindService:moreComing:", "v@:@@c", false)
        .commit();
    ProtocolBuilder("NSTableViewDelegate")
        .protocol("NSControlTextEditingDelegate")
        .method("tableView:shouldSelectRow:", "c@:@q", false)
        .method("tableViewSelectionDidChange:", "v@:@", false)
        .commit();
    ProtocolBuilder("NSOutlineViewDelegate")
        .protocol("NSControlTextEditingDelegate")
        .method("outlineView:shouldSelectItem:", "c@:@@", false)
        .commit();
}

// Publishes the two C++ classes in the registry, with methods that unpack the raw argument slots
// and forward to the C++ members. The unchecked casts in these lambdas hold because the factories
// create exactly the matching C++ type.
void registerClasses() {
    using zuv::objc::ClassBuilder;
    auto self = [](Object *o) { return static_cast<ZUVJavaScriptObjCBridgeCallback *>(o); };
    ClassBuilder(kCallbackClassName)
        .superclass("NSObject")
        .factory([](Class *cls) -> Object * { return new ZUVJavaScriptObjCBridgeCallback(cls); })
        .instanceMethod("isEqual:", "B@:@",
                        [](Object *o, Class *, void *const *a, void *r) {
                            answer(r, uint8_t(o->isEqual(argumentAt<Object *>(a, 0))));
                        })
        .instanceMethod("description", "@@:",
                        [](Object *o, Class *, void *const *, void *r) {
                            // The string is autoreleased, so the receiver of the message does not
                            // own it and must retain it to keep it past the current pool. The cast
                            // matters because answer copies the pointer's bytes and the reader
                            // expects an Object pointer.
                            answer(r, static_cast<Object *>(zuv::objc::String::create(o->description())->autorelease()));
                        })
        .instanceMethod("functionName", "*@:",
                        [self](Object *o, Class *, void *const *, void *r) {
                            // The pointer leads into the callback's own string, so it is valid
                            // only until the name is set again or the callback goes.
                            answer(r, self(o)->hasFunctionName ? self(o)->functionName.c_str() : nullptr);
                        })
        .instanceMethod("setFunctionName:", "v@:*",
                        [self](Object *o, Class *, void *const *a, void *) {
                            self(o)->setFunctionName(argumentAt<const char *>(a, 0));
                        })
        .instanceMethod("typeEncoding", "*@:",
                        [self](Object *o, Class *, void *const *, void *r) {
                            // This gives back the cleaned encoding rather than the text that was
                            // set: after "v16@0:8@16" it reads "v@:@".
                            answer(r, self(o)->hasTypeEncoding ? self(o)->typeEncoding.c_str() : nullptr);
                        })
        .instanceMethod("setTypeEncoding:", "v@:*",
                        [self](Object *o, Class *, void *const *a, void *) {
                            self(o)->setTypeEncoding(argumentAt<const char *>(a, 0));
                        })
        .instanceMethod("returnValueSize", "q@:",
                        [self](Object *o, Class *, void *const *, void *r) {
                            answer(r, int64_t(self(o)->returnValueSize()));
                        })
        .instanceMethod(
            "selector", ":@:",
            [self](Object *o, Class *, void *const *, void *r) { answer(r, self(o)->selector.name()); })
        .instanceMethod("setSelector:", "v@::",
                        [self](Object *o, Class *, void *const *a, void *) {
                            // Selectors travel through the registry as their name strings. A null
                            // name gives the null selector, which addCallback refuses.
                            const char *name = argumentAt<const char *>(a, 0);
                            self(o)->selector = name ? Selector::named(name) : Selector();
                        })
        .instanceMethod("target", "^v@:",
                        [self](Object *o, Class *, void *const *, void *r) { answer(r, self(o)->target); })
        .instanceMethod("setTarget:", "v@:^v",
                        [self](Object *o, Class *, void *const *a, void *) {
                            // Stores the pointer only. Rooting is a separate step, done by root()
                            // when addCallback sets up a binding.
                            self(o)->target = argumentAt<JSObject *>(a, 0);
                        })
        .property("selector", "T:,Vm_selector")
        .property("target", "T^v,Vm_target")
        .property("functionName", "T*,Vm_functionName")
        .property("typeEncoding", "T*,Vm_typeEncoding")
        .property("returnValueSize", "Tq,R")
        .commit();

    auto object = [](Object *o) { return static_cast<ZUVJavaScriptObjCBridgeCallbackObject *>(o); };
    ClassBuilder(kCallbackObjectClassName)
        .superclass("NSObject")
        .factory([](Class *cls) -> Object * { return new ZUVJavaScriptObjCBridgeCallbackObject(cls); })
        .instanceMethod("init", "@@:", [](Object *o, Class *, void *const *, void *r) { answer(r, o); })
        .instanceMethod("description", "@@:",
                        [](Object *o, Class *, void *const *, void *r) {
                            answer(r, static_cast<Object *>(zuv::objc::String::create(o->description())->autorelease()));
                        })
        .instanceMethod("addCallbackForSelector:typeEncoding:target:functionName:", "c@::*^v*",
                        [object](Object *o, Class *, void *const *a, void *r) {
                            const char *sel = argumentAt<const char *>(a, 0);
                            answer(r, uint8_t(object(o)->addCallback(sel ? Selector::named(sel) : Selector(),
                                                                     argumentAt<const char *>(a, 1),
                                                                     argumentAt<JSObject *>(a, 2),
                                                                     argumentAt<const char *>(a, 3))));
                        })
        .instanceMethod("addCallbackForSelector:inProtocol:target:functionName:", "c@::^v^v*",
                        [object](Object *o, Class *, void *const *a, void *r) {
                            const char *sel = argumentAt<const char *>(a, 0);
                            answer(r, uint8_t(object(o)->addCallback(
                                          sel ? Selector::named(sel) : Selector(),
                                          argumentAt<const zuv::objc::Protocol *>(a, 1), argumentAt<JSObject *>(a, 2),
                                          argumentAt<const char *>(a, 3))));
                        })
        .instanceMethod("addCallbackForIBAction:target:functionName:", "c@::^v*",
                        [object](Object *o, Class *, void *const *a, void *r) {
                            const char *sel = argumentAt<const char *>(a, 0);
                            // Action methods have a fixed shape, no result and one object argument
                            // for the sender, so the script need not supply an encoding.
                            answer(r, uint8_t(object(o)->addCallback(sel ? Selector::named(sel) : Selector(), "v@:@",
                                                                     argumentAt<JSObject *>(a, 1),
                                                                     argumentAt<const char *>(a, 2))));
                        })
        .instanceMethod("callJSFunctionForSelector:result:withArguments:", "v@::^^v^^v",
                        [object](Object *o, Class *, void *const *a, void *) {
                            const char *sel = argumentAt<const char *>(a, 0);
                            uint32_t size = 0;
                            // The buffer goes to the caller's result pointer and becomes the
                            // caller's to free; its size is not passed on by this method.
                            object(o)->callJSFunction(object(o)->bridge(), sel ? Selector::named(sel) : Selector(),
                                                      argumentAt<void **>(a, 1), argumentAt<void *const *>(a, 2), &size);
                        })
        .instanceMethod(
            "bridgePii",
            "^v@:", [object](Object *o, Class *, void *const *, void *r) { answer(r, object(o)->bridge()); })
        .instanceMethod("setBridgePii:", "v@:^v",
                        [object](Object *o, Class *, void *const *a, void *) {
                            object(o)->setBridge(argumentAt<ZUVPlugInEntry *>(a, 0));
                        })
        .property("bridgePii", "T^v,Vm_bridgePii")
        .commit();
}

// ---- script functions ----------------------------------------------------------------------

// The string of a script value, or false (the value is no string).
bool stringOf(JSContext *cx, const JS::Value &value, std::string *out) {
    // Numbers and other values are not converted to strings; they count as wrong arguments. On
    // failure *out keeps its old content. A string with an embedded null character is cut there,
    // because the bytes are copied as a C string.
    if (!value.isString()) return false;
    JS::RootedString string(cx, value.toString());
    JS::UniqueChars bytes = JS_EncodeStringToUTF8(cx, string);
    if (!bytes) return false;
    *out = bytes.get();
    return true;
}

// The callback object a script object stands for; null after raising the function's exception.
ZUVJavaScriptObjCBridgeCallbackObject *callbackObjectOf(ZUVPlugInEntry *bridge, const JS::Value &value,
                                                        const char *name, const char *usage) {
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    if (!value.isObject()) {
        ZUVJavaScript_throwException(jsPii, "%s", usage);
        return nullptr;
    }
    ZUVJavaScriptObjCBridgeObjectPrivate *record = nullptr;
    const ZUVErr err = ZUVJavaScriptObjCBridge_getJSObjectPrivateData(bridge, &value.toObject(), &record);
    if (err == ZUVPLUGIN_BAD_COOKIE_ERR) { // no bridged object at all
        ZUVJavaScript_throwException(jsPii, "%s", usage);
        return nullptr;
    }
    if (err != ZUVPLUGIN_NOERR) {
        ZUVJavaScriptObjCBridge_throwJSExceptionWithError(bridge, err, "%s: unable to get JS object's private data", name);
        return nullptr;
    }
    if (!record->m_objcObject) {
        ZUVJavaScript_throwException(jsPii, "%s: Obj-C object is nil", name);
        return nullptr;
    }
    auto *object = static_cast<Object *>(record->m_objcObject);
    // A prototype object stands for the class itself, so its record holds the class bridge's class
    // in place of an instance. It is turned away before the kind check, since casting it to a
    // callback object would be wrong.
    const bool isPrototype = record->m_classBridge && record->m_objcObject == record->m_classBridge->m_class;
    if (isPrototype || !object->isKindOf(callbackObjectClass())) {
        ZUVJavaScript_throwException(jsPii, "%s", usage);
        return nullptr;
    }
    return static_cast<ZUVJavaScriptObjCBridgeCallbackObject *>(object);
}

bool ZUVJavaScriptObjCBridge_JSNative_createObjCCallbackObject(JSContext *cx, unsigned argc, JS::Value *vp) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSNative_createObjCCallbackObject";
    constexpr const char *kUsage = "createObjCCallbackObject(): call with () or to add an IBAction at the same time "
                                   "call with (selectorName, object, functionName)";
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge) return false;
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    std::string selector, function;
    // Either no arguments or all three are accepted. The string checks also fill in selector and
    // function as they go, so both are ready once the test passes.
    if (args.length() != 0 &&
        (args.length() != 3 || !stringOf(cx, args[0], &selector) || !args[1].isObject() ||
         !stringOf(cx, args[2], &function)))
        return ZUVJavaScript_throwException(jsPii, "%s", kUsage);
    JSObject *made = nullptr;
    ZUVJavaScriptObjCBridgeCallbackObject *object = nullptr;
    ZUVErr err;
    {
        zuv::objc::AutoreleasePool pool;
        object = static_cast<ZUVJavaScriptObjCBridgeCallbackObject *>(callbackObjectClass()->allocate());
        if (!object) return ZUVJavaScript_throwException(jsPii, "%s: unable to create callback object", kName);
        // The bridge must be set before the addCallback further down, which refuses an object
        // without one.
        object->setBridge(bridge);
        err = ZUVJavaScriptObjCBridge_createJSObjectForObjCObject(bridge, object, &made);
        // Drops the reference from allocate(). From here on the script object keeps the callback
        // object alive, and the pointer is still used below on that ground.
        object->release();
    }
    if (err != ZUVPLUGIN_NOERR)
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(
            bridge, err, "%s: unable to create JS representation of callback object", kName);
    // Rooted at once, because addCallback may cause a collection that would otherwise take the new
    // script object, and with it the callback object.
    JS::RootedObject result(cx, made);
    if (args.length() == 3) {
        zuv::objc::AutoreleasePool pool;
        object->addCallback(Selector::named(selector), "v@:@", &args[1].toObject(), function.c_str());
        // Success is judged by the pending exception rather than by addCallback's return value. A
        // refusal that raises nothing therefore still gives the script its callback object.
        if (JS_IsExceptionPending(cx)) return false;
    }
    args.rval().setObject(*result);
    return true;
}

bool ZUVJavaScriptObjCBridge_JSNative_addObjCCallbackForIBAction(JSContext *cx, unsigned argc,
                                                                 JS::Value *vp) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSNative_addObjCCallbackForIBAction";
    constexpr const char *kUsage =
        "addObjCCallbackForIBAction(): call with (callbackObject, selectorName, object, functionName)";
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge) return false;
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    std::string selector, function;
    // Argument shapes are checked before the callback object is resolved, so a wrong count or type
    // gives the usage message first.
    if (args.length() != 4 || !stringOf(cx, args[1], &selector) || !args[2].isObject() ||
        !stringOf(cx, args[3], &function))
        return ZUVJavaScript_throwException(jsPii, "%s", kUsage);
    ZUVJavaScriptObjCBridgeCallbackObject *object = callbackObjectOf(bridge, args[0], kName, kUsage);
    if (!object) return false;
    {
        zuv::objc::AutoreleasePool pool;
        object->addCallback(Selector::named(selector), "v@:@", &args[2].toObject(), function.c_str());
    }
    if (JS_IsExceptionPending(cx)) return false;
    args.rval().setUndefined();
    return true;
}

bool ZUVJavaScriptObjCBridge_JSNative_addObjCCallbackForProtocol(JSContext *cx, unsigned argc,
                                                                 JS::Value *vp) {
    constexpr const char *kName = "ZUVJavaScriptObjCBridge_JSNative_addObjCCallbackForProtocol";
    constexpr const char *kUsage = "addObjCCallbackForProtocol(): call with (callbackObject, selectorName, "
                                   "protocolName, object, functionName)";
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, kName);
    if (!bridge) return false;
    ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge);
    std::string selector, protocolName, function;
    if (args.length() != 5 || !stringOf(cx, args[1], &selector) || !stringOf(cx, args[2], &protocolName) ||
        !args[3].isObject() || !stringOf(cx, args[4], &function))
        return ZUVJavaScript_throwException(jsPii, "%s", kUsage);
    // The protocol is resolved before the callback object, so an unknown protocol name is reported
    // even when the first argument is unsuitable too.
    const zuv::objc::Protocol *protocol = zuv::objc::Runtime::shared().protocolNamed(protocolName);
    if (!protocol)
        return ZUVJavaScript_throwException(jsPii, "addObjCCallbackForProtocol(): unsupported Obj-C protocol name passed: %s",
                                            protocolName.c_str());
    ZUVJavaScriptObjCBridgeCallbackObject *object = callbackObjectOf(bridge, args[0], kName, kUsage);
    if (!object) return false;
    {
        zuv::objc::AutoreleasePool pool;
        // The protocol supplies the encoding here. A selector that it does not declare adds no
        // callback and raises no exception, so the script sees a normal return.
        object->addCallback(Selector::named(selector), protocol, &args[3].toObject(), function.c_str());
    }
    if (JS_IsExceptionPending(cx)) return false;
    args.rval().setUndefined();
    return true;
}

} // namespace

namespace zuv::objcbridge {

// May be called any number of times and from several threads; the first call does the work and the
// others wait for it. Pinning comes first, because once the classes are registered the registry
// holds pointers into this module's code.
void registerCallbackClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        pinModule();
        registerProtocols();
        registerClasses();
    });
}

// Cuts all ties between callbacks and a bridge instance that is going. Callbacks and callback
// objects may live on in native code: their cleared pointers make later messages do nothing and
// keep their destructors from removing a root again. A second call for the same bridge finds no
// entries and removes nothing.
void releaseCallbackRoots(ZUVPlugInEntry *bridge) {
    std::vector<ZUVJavaScriptValue *> rooted;
    {
        std::lock_guard guard(roots().lock);
        auto it = roots().byBridge.find(bridge);
        if (it != roots().byBridge.end()) {
            for (ZUVJavaScriptObjCBridgeCallback *c : it->second)
                rooted.push_back(c->forgetRoot());
            roots().byBridge.erase(it);
        }
        if (auto o = roots().objects.find(bridge); o != roots().objects.end()) {
            for (ZUVJavaScriptObjCBridgeCallbackObject *object : o->second)
                object->forgetBridge();
            roots().objects.erase(o);
        }
    }
    // removed without the lock: a callback going on the script thread may be waiting for it
    if (ZUVPlugInEntry *jsPii = ZUVJavaScriptObjCBridge_getJSPii(bridge))
        for (ZUVJavaScriptValue *value : rooted)
            ZUVJavaScript_removeRoot(jsPii, value);
}

// The first two names are compared and everything else falls through to the protocol function, so
// callers must pass only one of the three script function names.
ZUVJavaScriptNative callbackNative(const char *name) {
    if (std::strcmp(name, "createObjCCallbackObject") == 0)
        return ZUVJavaScriptObjCBridge_JSNative_createObjCCallbackObject;
    if (std::strcmp(name, "addObjCCallbackForIBAction") == 0)
        return ZUVJavaScriptObjCBridge_JSNative_addObjCCallbackForIBAction;
    return ZUVJavaScriptObjCBridge_JSNative_addObjCCallbackForProtocol;
}

} // namespace zuv::objcbridge

extern "C" void **ZUVJavaScriptObjCBridge_getForcedProtocols(void) {
    // Registers on demand, so the lookups below work even when this is the first call into the
    // bundle.
    zuv::objcbridge::registerCallbackClasses();
    constexpr size_t count = sizeof kForcedProtocols / sizeof kForcedProtocols[0];
    // One slot more than there are names, all zeroed, so the list always ends in a null pointer:
    // five names take six slots. The array comes from calloc and is the caller's to free, while
    // the protocols in it still belong to the registry.
    auto **list = static_cast<void **>(std::calloc(count + 1, sizeof(void *)));
    if (!list) return nullptr;
    size_t n = 0;
    // A protocol that can't be found is skipped without leaving a gap, since n moves on only when
    // an entry is stored. A null in the middle would end the list early for its reader.
    for (const char *name : kForcedProtocols)
        if (zuv::objc::Protocol *p = zuv::objc::Runtime::shared().protocolNamed(name)) list[n++] = p;
    return list;
}
