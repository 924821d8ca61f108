// Classes, objects, properties, property lists and array conversions of the
// script plug-in, through the facade, on real SpiderMonkey.
#include "scripting/tests/plugin/JavaScriptPlugInFixture.h"
#include "platform/base/ZUVValueRef.h"

#include <js/CallArgs.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

JSObject *objectOf(ZUVJavaScriptValue bits) {
    const JS::Value v = valueOf(bits);
    return v.isObject() ? &v.toObject() : nullptr;
}

// ---- a host class: constructor with one argument, a tiny-id property, a prototype function -----

const JSClass probeClass = {"Probe", JSCLASS_HAS_RESERVED_SLOTS(1), nullptr, nullptr, nullptr, nullptr};
int32_t seenTinyId = -1;
int probeData = 0;

bool constructProbe(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedObject object(cx, JS_NewObjectForConstructor(cx, &probeClass, args));
    if (!object) return false;
    ZUVPlugInEntry *instance = ZUVJavaScript_getInstance(cx);
    if (ZUVJavaScript_setObjectPrivate(instance, object, &probeData) != ZUVPLUGIN_NOERR) return false;
    probeData = args.length() > 0 && args[0].isInt32() ? args[0].toInt32() : -1;
    args.rval().setObject(*object);
    return true;
}

bool getTiny(JSContext *, JSObject *, ZUVJavaScriptValue id, ZUVJavaScriptValue *value) {
    seenTinyId = valueOf(id).isInt32() ? valueOf(id).toInt32() : -1;
    *value = JS::Int32Value(seenTinyId * 10).asRawBits();
    return true;
}

// describe(): the number the private pointer leads to.
bool describeProbe(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedObject self(cx);
    if (!args.computeThis(cx, &self)) return false;
    void *data = nullptr;
    if (ZUVJavaScript_getObjectPrivate(ZUVJavaScript_getInstance(cx), self, &data) != ZUVPLUGIN_NOERR || !data)
        return ZUVJavaScript_throwException(ZUVJavaScript_getInstance(cx), "no private data");
    args.rval().setInt32(*static_cast<int *>(data));
    return true;
}

bool getByName(JSContext *, JSObject *, ZUVJavaScriptValue id, ZUVJavaScriptValue *value) {
    *value = id; // the name the property was defined with
    return true;
}

std::string longMessage;
bool throwLong(JSContext *cx, unsigned, JS::Value *) {
    return ZUVJavaScript_throwException(ZUVJavaScript_getInstance(cx), "%s", longMessage.c_str());
}

// The plists of this and of the local scope while a native runs.
zuv::Value seenThis, seenScope;
bool capturePlists(JSContext *cx, unsigned argc, JS::Value *vp) {
    ZUVPlugInEntry *instance = ZUVJavaScript_getInstance(cx);
    ZUVValueRef thisPlist = nullptr, scopePlist = nullptr;
    if (ZUVJavaScript_createPlistFromThis(instance, &thisPlist) != ZUVPLUGIN_NOERR ||
        ZUVJavaScript_createPlistFromLocalScope(instance, &scopePlist) != ZUVPLUGIN_NOERR)
        return false;
    seenThis = *zuv::valueOf(thisPlist);
    seenScope = *zuv::valueOf(scopePlist);
    ZUVValueRelease(thisPlist);
    ZUVValueRelease(scopePlist);
    JS::CallArgsFromVp(argc, vp).rval().setUndefined();
    return true;
}

} // namespace

TEST_F(JavaScriptPlugIn, AHostClassIsBuiltUsedFromAScriptAndKeepsItsPrivateData) {
    static const ZUVJavaScriptPropertySpec properties[] = {
        {"tiny", 7, kZUVJavaScriptPropEnumerate | kZUVJavaScriptPropShared, getTiny, nullptr},
        {nullptr, 0, 0, nullptr, nullptr}};
    static const ZUVJavaScriptFunctionSpec functions[] = {{"describe", describeProbe, 0, 0},
                                                          {nullptr, nullptr, 0, 0}};
    EXPECT_EQ(ZUVJavaScript_isClassInitialized(instance, &probeClass), 0u);
    JSObject *prototype = nullptr;
    ASSERT_EQ(ZUVJavaScript_initClass(instance, nullptr, &probeClass, constructProbe, 1, properties, functions,
                                      nullptr, nullptr, &prototype),
              ZUVPLUGIN_NOERR);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(ZUVJavaScript_isClassInitialized(instance, &probeClass), 1u);

    const ZUVJavaScriptValue made = eval("var p = new Probe(42); p");
    EXPECT_EQ(probeData, 42) << "new ran the constructor with its argument";
    EXPECT_EQ(valueOf(eval("p.tiny")).toInt32(), 70);
    EXPECT_EQ(seenTinyId, 7) << "the getter sees the tiny id";
    EXPECT_EQ(valueOf(eval("p.describe()")).toInt32(), 42);
    EXPECT_EQ(text(eval("p instanceof Probe && Object.keys(p).length === 0 && 'tiny' in p")), "true");

    JSObject *object = objectOf(made);
    const JSClass *jsClass = nullptr;
    ASSERT_EQ(ZUVJavaScript_getClassOfObject(instance, object, &jsClass), ZUVPLUGIN_NOERR);
    EXPECT_EQ(jsClass, &probeClass);
    int other = 5;
    ASSERT_EQ(ZUVJavaScript_setObjectPrivate(instance, object, &other), ZUVPLUGIN_NOERR);
    void *data = nullptr;
    ASSERT_EQ(ZUVJavaScript_getObjectPrivate(instance, object, &data), ZUVPLUGIN_NOERR);
    EXPECT_EQ(data, &other) << "the pointer the host set comes back";
    EXPECT_EQ(valueOf(eval("p.describe()")).toInt32(), 5);

    // A function added to the prototype later reaches every object of the class.
    ASSERT_EQ(ZUVJavaScript_defineNativeFunctionOnClassPrototype(instance, &probeClass, describeProbe, "again"),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(eval("p.again()")).toInt32(), 5);
    // An object of the class made by the host has the class's prototype.
    JSObject *hostMade = nullptr;
    ASSERT_EQ(ZUVJavaScript_newObject(instance, &probeClass, nullptr, nullptr, 0, &hostMade), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_getClassOfObject(instance, hostMade, &jsClass), ZUVPLUGIN_NOERR);
    EXPECT_EQ(jsClass, &probeClass);
    ZUVJavaScriptValue described = 0, describe = 0;
    ASSERT_EQ(ZUVJavaScript_getPropertyValue(instance, hostMade, "describe", &describe), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_setObjectPrivate(instance, hostMade, &other), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_executeFunctionDirectWithJSVals(instance, hostMade, describe, 0, nullptr, &described),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(described).toInt32(), 5);
}

TEST_F(JavaScriptPlugIn, PrivateDataBelongsToObjectsWithASlotForIt) {
    JSObject *plain = nullptr;
    ASSERT_EQ(ZUVJavaScript_newObject(instance, nullptr, nullptr, nullptr, 0, &plain), ZUVPLUGIN_NOERR);
    int data = 1;
    ASSERT_EQ(ZUVJavaScript_setObjectPrivate(instance, plain, &data), ZUVPLUGIN_NOERR);
    void *back = nullptr;
    ASSERT_EQ(ZUVJavaScript_getObjectPrivate(instance, plain, &back), ZUVPLUGIN_NOERR);
    EXPECT_EQ(back, &data);
    // scripts see an ordinary object
    ZUVJavaScriptValue plainValue = JS::ObjectValue(*plain).asRawBits();
    ASSERT_EQ(ZUVJavaScript_addRoot(instance, &plainValue, "plain"), ZUVPLUGIN_NOERR);
    ZUVJavaScriptValue isObject = 0, function = 0;
    eval("function kind(o) { return Object.prototype.toString.call(o) + Object.keys(o).length; }");
    ASSERT_EQ(ZUVJavaScript_functionExists(instance, nullptr, "kind", &function), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_executeFunctionDirectWithJSVals(instance, nullptr, function, 1, &plainValue, &isObject),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(isObject), "[object Object]0");
    EXPECT_EQ(ZUVJavaScript_removeRoot(instance, &plainValue), ZUVPLUGIN_NOERR);

    back = &data;
    EXPECT_EQ(ZUVJavaScript_getObjectPrivate(instance, objectOf(eval("({})")), &back), ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(ZUVJavaScript_setObjectPrivate(instance, objectOf(eval("[]")), &data), ZUVPLUGIN_NOT_FOUND_ERR);
}

TEST_F(JavaScriptPlugIn, PropertiesAreDefinedReadAndDeleted) {
    JSObject *object = objectOf(eval("var o = {}; o"));
    ASSERT_EQ(ZUVJavaScript_defineProperty(instance, object, "fixed", JS::Int32Value(3).asRawBits(), nullptr,
                                           nullptr, kZUVJavaScriptPropEnumerate | kZUVJavaScriptPropReadOnly),
              ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_defineProperty(instance, object, "named", 0, getByName, nullptr,
                                           kZUVJavaScriptPropEnumerate),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(eval("o.fixed = 9; o.fixed + ' ' + o.named + ' ' + Object.keys(o)")), "3 named fixed,named");
    ZUVJavaScriptValue value = 0;
    ASSERT_EQ(ZUVJavaScript_getPropertyValue(instance, object, "fixed", &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(valueOf(value).toInt32(), 3);
    ASSERT_EQ(ZUVJavaScript_deleteProperty(instance, object, "named"), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(eval("'named' in o")), "false");
    JSObject *date = objectOf(eval("new Date(Date.UTC(2020, 0, 2, 3, 4, 5, 600))"));
    EXPECT_EQ(ZUVJavaScript_getDateObjectMsec(instance, date), 1577934245600.0);
    EXPECT_TRUE(std::isnan(ZUVJavaScript_getDateObjectMsec(instance, object)));
    JSObject *array = nullptr;
    const ZUVJavaScriptValue items[] = {JS::Int32Value(4).asRawBits(), JS::TrueValue().asRawBits()};
    ASSERT_EQ(ZUVJavaScript_newArrayObject(instance, 2, items, &array), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(JS::ObjectValue(*array).asRawBits()), "4,true");
}

TEST_F(JavaScriptPlugIn, ArrayConversionsTable) {
    JSContext *cx = ZUVJavaScript_getContext(instance);
    ASSERT_NE(cx, nullptr);
    eval("var four = [1, 2, 3, 4], mixed = [1, 2.5, 3], ints = [1, -2, 3], plain = {a: 1}, "
         "halves = [0.5, -1.5], target = [9, 9]");
    auto array = [&](const char *name) { return objectOf(eval(name)); };
    struct IntCase {
        const char *array;
        uint32_t count;
        ZUVErr status;
        std::vector<int32_t> expected; // out after the call (starting from 77s)
    } cases[] = {
        {"four", 3, ZUVPLUGIN_BUFFER_TOO_SMALL_ERR, {77, 77, 77}},
        {"mixed", 3, ZUVPLUGIN_PARAM_ERR, {1, 77, 77}},
        {"ints", 3, ZUVPLUGIN_NOERR, {1, -2, 3}},
        {"plain", 3, ZUVPLUGIN_PARAM_ERR, {77, 77, 77}},
        {"ints", 5, ZUVPLUGIN_NOERR, {1, -2, 3, 77, 77}},
    };
    for (const auto &c : cases) {
        std::vector<int32_t> out(c.count, 77);
        EXPECT_EQ(ZUVJavaScript_getArrayInts(cx, array(c.array), out.data(), c.count), c.status) << c.array;
        EXPECT_EQ(out, c.expected) << c.array;
    }
    ZUVJavaScriptValue values[3] = {};
    EXPECT_EQ(ZUVJavaScript_getArrayValues(cx, array("four"), values, 3), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    EXPECT_EQ(values[0], 0u) << "nothing converted";
    EXPECT_EQ(ZUVJavaScript_getArrayValues(cx, nullptr, values, 3), ZUVPLUGIN_PARAM_ERR);

    float floats[2] = {};
    ASSERT_EQ(ZUVJavaScript_getArrayFloats(cx, array("halves"), floats, 2), ZUVPLUGIN_NOERR);
    EXPECT_EQ(floats[0], 0.5f);
    EXPECT_EQ(floats[1], -1.5f);
    int16_t shorts[1] = {-1};
    ASSERT_EQ(ZUVJavaScript_setArrayShorts(cx, array("target"), shorts, 1), ZUVPLUGIN_NOERR);
    uint8_t bytes[1] = {255};
    ASSERT_EQ(ZUVJavaScript_setArrayBytes(cx, array("target"), bytes, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(eval("target")), "255,9");
    ASSERT_EQ(ZUVJavaScript_setArrayShorts(cx, array("target"), shorts, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(eval("target")), "-1,9");
    const int32_t wide[2] = {INT32_MAX, INT32_MIN};
    ASSERT_EQ(ZUVJavaScript_setArrayInts(cx, array("target"), wide, 2), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(eval("target")), "2147483647,-2147483648") << "int32 values keep their value";
    EXPECT_EQ(ZUVJavaScript_setArrayValues(cx, array("target"), values, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(eval("target.length")), "2");

    // More values than the stack holds go on the heap.
    std::vector<double> many(5000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = double(i) + 0.25;
    JSObject *big = array("var big = []; big");
    ASSERT_EQ(ZUVJavaScript_setArrayDoubles(cx, big, many.data(), uint32_t(many.size())), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text(eval("big.length + ' ' + big[4999]")), "5000 4999.25");
    std::vector<double> back(many.size());
    ASSERT_EQ(ZUVJavaScript_getArrayDoubles(cx, big, back.data(), uint32_t(back.size())), ZUVPLUGIN_NOERR);
    EXPECT_EQ(back, many);
}

TEST_F(JavaScriptPlugIn, AThrownMessageIsCutAt1023BytesOnACharacterBoundary) {
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, throwLong, "throwLong"), ZUVPLUGIN_NOERR);
    struct {
        std::string message;
        size_t length;
    } cases[] = {
        {std::string(2000, 'x'), 1023},
        {std::string(1022, 'a') + "\xC3\xA9" + "tail", 1022}, // the two-byte character would straddle the cut
        {"short", 5},
    };
    for (const auto &c : cases) {
        longMessage = c.message;
        const std::string got = text(eval("var m; try { throwLong(); } catch (e) { m = e.message; } m"));
        EXPECT_EQ(got, c.message.substr(0, c.length));
    }
}

TEST_F(JavaScriptPlugIn, PropertyListsRoundTripAndASelfReferringObjectConverts) {
    zuv::Value::Dictionary inner{{"b", zuv::Value("x")}, {"deep", zuv::Value(zuv::Value::Array{1, 2})}};
    const zuv::Value original(zuv::Value::Dictionary{
        {"list", zuv::Value(zuv::Value::Array{zuv::Value(1), zuv::Value(2.5), zuv::Value(inner)})},
        {"when", zuv::Value(zuv::Value::Date{600000000.5})},
        {"real", zuv::Value(0.25)},
        {"none", zuv::Value()},
        {"yes", zuv::Value(true)},
        {"text", zuv::Value("caf\xC3\xA9")},
    });
    ZUVValueRef ref = zuv::createValueRef(original);
    ZUVJavaScriptValue value = 0;
    ASSERT_EQ(ZUVJavaScript_createJSValueFromPlist(instance, ref, &value), ZUVPLUGIN_NOERR);
    ZUVValueRelease(ref);
    ASSERT_EQ(ZUVJavaScript_addRoot(instance, &value, "plist"), ZUVPLUGIN_NOERR);
    ZUVValueRef back = nullptr;
    ASSERT_EQ(ZUVJavaScript_createPlistFromJSValue(instance, value, &back), ZUVPLUGIN_NOERR);
    EXPECT_EQ(*zuv::valueOf(back), original);
    ZUVValueRelease(back);
    EXPECT_EQ(ZUVJavaScript_removeRoot(instance, &value), ZUVPLUGIN_NOERR);

    const ZUVJavaScriptValue selfish =
        eval("var s = {name: 's', list: [1]}; s.self = s; s.list.push(s); s.f = function () {}; s");
    ASSERT_EQ(ZUVJavaScript_createPlistFromJSValue(instance, selfish, &back), ZUVPLUGIN_NOERR);
    EXPECT_EQ(*zuv::valueOf(back), zuv::Value(zuv::Value::Dictionary{
                                       {"name", zuv::Value("s")},
                                       {"list", zuv::Value(zuv::Value::Array{zuv::Value(1), zuv::Value()})}}))
        << "what leads back is left out, an element keeps its place; functions are left out";
    ZUVValueRelease(back);

    // Nesting stops at the depth: twenty levels are kept, the rest is left out.
    const ZUVJavaScriptValue deep = eval("var d = {}; for (var i = 0, c = d; i < 30; ++i) c = c.n = {}; d");
    ASSERT_EQ(ZUVJavaScript_createPlistFromJSValue(instance, deep, &back), ZUVPLUGIN_NOERR);
    int levels = 0;
    for (const zuv::Value *v = zuv::valueOf(back); v && v->isDictionary(); v = v->find("n"))
        ++levels;
    EXPECT_EQ(levels, 20);
    ZUVValueRelease(back);
}

TEST_F(JavaScriptPlugIn, ThisAndTheLocalScopeAreThoseOfTheRunningNative) {
    ASSERT_EQ(ZUVJavaScript_defineNativeFunction(instance, capturePlists, "capture"), ZUVPLUGIN_NOERR);
    eval("var holder = {id: 4, capture: capture}; holder.capture('a', 2)");
    EXPECT_EQ(seenThis.find("id") ? seenThis.find("id")->toInteger() : -1, 4);
    const zuv::Value *arguments = seenScope.find("arguments");
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(*arguments, zuv::Value(zuv::Value::Array{zuv::Value("a"), zuv::Value(2)}));
    // Without a native running: the global object and an empty dictionary.
    ZUVValueRef global = nullptr, scope = nullptr;
    ASSERT_EQ(ZUVJavaScript_createPlistFromThis(instance, &global), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVJavaScript_createPlistFromLocalScope(instance, &scope), ZUVPLUGIN_NOERR);
    EXPECT_NE(zuv::valueOf(global)->find("holder"), nullptr);
    EXPECT_EQ(*zuv::valueOf(scope), zuv::Value(zuv::Value::Dictionary{}));
    ZUVValueRelease(global);
    ZUVValueRelease(scope);
}

TEST_F(JavaScriptPlugIn, ArrayConversionsFromSeveralThreadsAreEachServedOnTheScriptThread) {
    JSContext *cx = ZUVJavaScript_getContext(instance);
    eval("var shared = [];");
    JSObject *shared = JS::Value::fromRawBits(eval("shared")).toObjectOrNull();
    ASSERT_NE(shared, nullptr);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            JSObject *own = nullptr;
            if (ZUVJavaScript_newArrayObject(instance, 0, nullptr, &own) != ZUVPLUGIN_NOERR) ++failures;
            ZUVJavaScriptValue rooted = JS::ObjectValue(*own).asRawBits();
            ZUVJavaScript_addRoot(instance, &rooted, "own");
            for (int i = 0; i < 200; ++i) {
                const int32_t in[3] = {t, i, -i};
                int32_t out[3] = {};
                if (ZUVJavaScript_setArrayInts(cx, own, in, 3) != ZUVPLUGIN_NOERR ||
                    ZUVJavaScript_getArrayInts(cx, own, out, 3) != ZUVPLUGIN_NOERR || out[0] != t || out[1] != i ||
                    out[2] != -i)
                    ++failures;
                if (ZUVJavaScript_setArrayInts(cx, shared, in, 1) != ZUVPLUGIN_NOERR) ++failures;
            }
            ZUVJavaScript_removeRoot(instance, &rooted);
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(text(eval("shared.length")), "1");
}
