// The class registry: registration, lookups, invocations with argument and
// result buffers, methods added at run time, the Foundation classes,
// autorelease pools and frameworks that register classes as they load.
#include "platform/objc/ZUVObjCFoundation.h"
#include "platform/objc/ZUVObjCTypeEncoding.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace zuv::objc;

namespace {

Selector sel(const char *name) {
    return Selector::named(name);
}

// Calls a method through an Invocation with the arguments' bytes, answering the result's.
template <typename R, typename... A> R call(Invocation &&invocation, A... arguments) {
    EXPECT_TRUE(invocation.ok());
    unsigned index = 2;
    bool set = true;
    ((set = invocation.setArgument(index++, &arguments) && set), ...);
    EXPECT_TRUE(set);
    EXPECT_TRUE(invocation.invoke());
    if constexpr (!std::is_void_v<R>) {
        R result{};
        EXPECT_EQ(invocation.returnSize(), sizeof(R));
        invocation.getReturnValue(&result);
        return result;
    }
}
template <typename R, typename... A> R send(Object *target, const char *selector, A... arguments) {
    return call<R>(Invocation(target, sel(selector)), arguments...);
}
template <typename R, typename... A> R sendClass(const char *cls, const char *selector, A... arguments) {
    return call<R>(Invocation(Runtime::shared().classNamed(cls), sel(selector)), arguments...);
}

// A counter object that knows when it goes.
std::atomic<int> g_freed{0};
class Counted : public Object {
  public:
    explicit Counted(Class *cls) : Object(cls) {}
    ~Counted() override { ++g_freed; }
};

Class *registerCalculator() {
    if (Class *existing = Runtime::shared().classNamed("ZUVTestCalculator")) return existing;
    return ClassBuilder("ZUVTestCalculator", "calculator-image")
        .superclass("NSObject")
        .factory([](Class *cls) -> Object * { return new Counted(cls); })
        .instanceMethod("scale:by:label:", "d@:id@",
                        [](Object *, Class *, void *const *a, void *result) {
                            int32_t i;
                            double d;
                            Object *label;
                            std::memcpy(&i, a[0], 4);
                            std::memcpy(&d, a[1], 8);
                            std::memcpy(&label, a[2], 8);
                            const double length = label ? double(static_cast<String *>(label)->text().size()) : -1;
                            const double value = i * d + length;
                            std::memcpy(result, &value, 8);
                        })
        .classMethod("answer", "i@:",
                     [](Object *self, Class *, void *const *, void *result) {
                         const int32_t value = self ? -1 : 42;
                         std::memcpy(result, &value, 4);
                     })
        .property("label", "T@\"NSString\",R,Glabel")
        .commit();
}

TEST(ObjCRuntime, RegisteredClassIsFoundByNameAndAmongItsImageClasses) {
    Class *cls = registerCalculator();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(Runtime::shared().classNamed("ZUVTestCalculator"), cls);
    EXPECT_EQ(cls->superclass(), Runtime::shared().classNamed("NSObject"));
    EXPECT_EQ(Runtime::shared().classNamesForImage("calculator-image"), std::vector<std::string>{"ZUVTestCalculator"});
    auto list = Runtime::shared().classList();
    EXPECT_NE(std::find(list.begin(), list.end(), cls), list.end());
    auto properties = Runtime::shared().propertyList(cls);
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(properties[0].name, "label");
    EXPECT_EQ(properties[0].attributes, "T@\"NSString\",R,Glabel");
    EXPECT_EQ(Runtime::shared().methodList(cls).size(), 1u);
    EXPECT_EQ(Runtime::shared().methodList(cls, true).size(), 1u);
    // a second class of the same name is refused
    EXPECT_EQ(ClassBuilder("ZUVTestCalculator").superclass("NSObject").commit(), nullptr);
    EXPECT_EQ(Runtime::shared().classNamed("NoSuchClass"), nullptr);
}

TEST(ObjCRuntime, BuilderRefusesUnknownSuperclassAndMismatchedEncodings) {
    auto noop = [](Object *, Class *, void *const *, void *) {};
    EXPECT_EQ(ClassBuilder("ZUVTestOrphan").superclass("NoSuchBase").commit(), nullptr);
    EXPECT_EQ(ClassBuilder("ZUVTestBadTypes").instanceMethod("set:", "v@:", noop).commit(), nullptr);
    EXPECT_EQ(ClassBuilder("ZUVTestBadTypes2").instanceMethod("go", "v", noop).commit(), nullptr);
    EXPECT_EQ(ClassBuilder("ZUVTestBadProtocol").protocol("NoSuchProtocol").commit(), nullptr);
    EXPECT_EQ(Runtime::shared().classNamed("ZUVTestBadTypes"), nullptr);
}

TEST(ObjCRuntime, InvocationWithIntDoubleAndObjectArgumentsAnswersTheResult) {
    registerCalculator();
    AutoreleasePool pool;
    Object *calculator = sendClass<Object *>("ZUVTestCalculator", "alloc");
    ASSERT_NE(calculator, nullptr);
    EXPECT_EQ(calculator->retainCount(), 1u);
    Object *label = sendClass<Object *>("NSString", "stringWithUTF8String:", "four");
    EXPECT_DOUBLE_EQ((send<double>(calculator, "scale:by:label:", int32_t(3), 2.5, label)), 3 * 2.5 + 4);
    EXPECT_DOUBLE_EQ((send<double>(calculator, "scale:by:label:", int32_t(-2), 0.5, static_cast<Object *>(nullptr))),
                     -2.0);
    EXPECT_EQ(sendClass<int32_t>("ZUVTestCalculator", "answer"), 42);
    // an instance does not answer a class method, and the reverse
    EXPECT_FALSE(Invocation(calculator, sel("answer")).ok());
    EXPECT_FALSE(Invocation(Runtime::shared().classNamed("ZUVTestCalculator"), sel("scale:by:label:")).ok());
    Invocation invocation(calculator, sel("scale:by:label:"));
    EXPECT_FALSE(invocation.setArgument(5, &label));
    EXPECT_FALSE(invocation.setArgument(1, &label));
    EXPECT_EQ(invocation.types(), (std::vector<std::string>{"d", "i", "d", "@"}));
    const int before = g_freed;
    calculator->release();
    EXPECT_EQ(g_freed, before + 1);
}

TEST(ObjCRuntime, MethodAddedAtRunTimeIsFoundAndASecondAddIsRefused) {
    Class *cls = registerCalculator();
    auto answerSeven = [](Object *, Class *, void *const *, void *result) {
        const int32_t seven = 7;
        std::memcpy(result, &seven, 4);
    };
    auto answerEight = [](Object *, Class *, void *const *, void *result) {
        const int32_t eight = 8;
        std::memcpy(result, &eight, 4);
    };
    const bool added = Runtime::shared().addMethod(cls, sel("seven"), "i@:", answerSeven);
    EXPECT_TRUE(added || cls->instanceMethod(sel("seven"))); // the test may run again in one process
    EXPECT_FALSE(Runtime::shared().addMethod(cls, sel("seven"), "i@:", answerEight));
    // mismatched encodings are refused too
    EXPECT_FALSE(Runtime::shared().addMethod(cls, sel("eight:"), "i@:", answerEight));
    Object *calculator = cls->allocate();
    EXPECT_EQ(send<int32_t>(calculator, "seven"), 7);
    // a subclass may add its own method for an inherited selector
    Class *sub = Runtime::shared().classNamed("ZUVTestSubCalculator");
    if (!sub) sub = ClassBuilder("ZUVTestSubCalculator").superclass("ZUVTestCalculator").commit();
    ASSERT_NE(sub, nullptr);
    Object *derived = sub->allocate();
    EXPECT_EQ(send<int32_t>(derived, "seven"), 7);
    Runtime::shared().addMethod(sub, sel("seven"), "i@:", answerEight);
    EXPECT_EQ(send<int32_t>(derived, "seven"), 8);
    calculator->release();
    derived->release();
}

TEST(ObjCRuntime, FoundationClassesAnswerTheirMethods) {
    AutoreleasePool pool;
    Object *text = sendClass<Object *>("NSString", "stringWithUTF8String:", "héllo");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(send<const char *>(text, "UTF8String"), "héllo");
    EXPECT_EQ(send<uint64_t>(text, "length"), 6u); // bytes of the UTF-8 text
    EXPECT_EQ(sendClass<Object *>("NSString", "stringWithUTF8String:", static_cast<const char *>(nullptr)), nullptr);

    Object *n = sendClass<Object *>("NSNumber", "numberWithInt:", int32_t(-12));
    EXPECT_EQ(send<int32_t>(n, "intValue"), -12);
    EXPECT_DOUBLE_EQ(send<double>(n, "doubleValue"), -12.0);
    EXPECT_EQ(send<uint8_t>(n, "boolValue"), 1);
    Object *b = sendClass<Object *>("NSNumber", "numberWithBool:", uint8_t(0));
    EXPECT_EQ(send<uint8_t>(b, "boolValue"), 0);
    Object *d = sendClass<Object *>("NSNumber", "numberWithDouble:", 2.75);
    EXPECT_DOUBLE_EQ(send<double>(d, "doubleValue"), 2.75);
    EXPECT_EQ(send<int32_t>(d, "intValue"), 2);
    Object *big = sendClass<Object *>("NSNumber", "numberWithDouble:", 1e300);
    EXPECT_EQ(send<int32_t>(big, "intValue"), INT32_MAX);

    Object *date = sendClass<Object *>("NSDate", "dateWithTimeIntervalSince1970:", 1234.5);
    EXPECT_DOUBLE_EQ(send<double>(date, "timeIntervalSince1970"), 1234.5);

    Object *array = sendClass<Object *>("NSMutableArray", "array");
    send<void>(array, "addObject:", text);
    send<void>(array, "addObject:", n);
    EXPECT_EQ(send<uint64_t>(array, "count"), 2u);
    EXPECT_EQ(send<Object *>(array, "objectAtIndex:", uint64_t(1)), n);
    EXPECT_EQ(send<Object *>(array, "objectAtIndex:", uint64_t(2)), nullptr);
    EXPECT_EQ(text->retainCount(), 2u); // the pool's and the array's

    Object *plain = sendClass<Object *>("NSObject", "alloc");
    EXPECT_EQ(send<Object *>(plain, "init"), plain);
    EXPECT_EQ(send<uint8_t>(plain, "isEqual:", plain), 1);
    EXPECT_EQ(send<uint8_t>(plain, "isEqual:", text), 0);
    Object *description = send<Object *>(plain, "description");
    EXPECT_EQ(std::string(send<const char *>(description, "UTF8String")).rfind("<NSObject: 0x", 0), 0u);
    Object *same = sendClass<Object *>("NSString", "stringWithUTF8String:", "héllo");
    EXPECT_EQ(send<uint8_t>(text, "isEqual:", same), 1);
    // an immutable array takes nothing
    Array *fixed = Array::create({text});
    EXPECT_FALSE(fixed->add(n));
    EXPECT_EQ(fixed->count(), 1u);
    EXPECT_FALSE(Invocation(fixed, sel("addObject:")).ok());
    fixed->release();
    plain->release();

    // only the listed methods exist
    EXPECT_FALSE(Invocation(text, sel("uppercaseString")).ok());
    EXPECT_EQ(Runtime::shared().classNamed("NSDictionary"), nullptr);
}

TEST(ObjCRuntime, AutoreleasePoolsNestAndReleaseTheirObjects) {
    Class *cls = registerCalculator();
    const int before = g_freed;
    {
        AutoreleasePool outer;
        Object *kept = cls->allocate()->autorelease();
        {
            AutoreleasePool inner;
            EXPECT_EQ(AutoreleasePool::depth(), 2u);
            cls->allocate()->autorelease();
            kept->retain()->autorelease();
        }
        EXPECT_EQ(g_freed, before + 1);
        EXPECT_EQ(kept->retainCount(), 1u);
    }
    EXPECT_EQ(g_freed, before + 2);
    // with no pool open, the thread releases what it was given when it ends
    std::thread([cls] { cls->allocate()->autorelease(); }).join();
    EXPECT_EQ(g_freed, before + 3);
}

TEST(ObjCRuntime, ObjectsAreSharedSafelyBetweenThreads) {
    Class *cls = registerCalculator();
    const int before = g_freed;
    Object *shared = cls->allocate();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([shared] {
            for (int i = 0; i < 1000; ++i) {
                AutoreleasePool pool;
                shared->retain()->autorelease();
                Selector::named("scale:by:label:");
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(shared->retainCount(), 1u);
    shared->release();
    EXPECT_EQ(g_freed, before + 1);
}

TEST(ObjCRuntime, ProtocolsAdoptedByClassesAndProtocols) {
    Protocol *base = Runtime::shared().protocolNamed("ZUVTestBase");
    if (!base) base = ProtocolBuilder("ZUVTestBase").method("start", "v@:").commit();
    ASSERT_NE(base, nullptr);
    Protocol *derived = Runtime::shared().protocolNamed("ZUVTestDerived");
    if (!derived)
        derived = ProtocolBuilder("ZUVTestDerived")
                      .protocol("ZUVTestBase")
                      .method("stop:", "v@:i", false)
                      .commit();
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->optionalMethods().size(), 1u);
    EXPECT_EQ(base->requiredMethods()[0].selector, sel("start"));
    Class *cls = Runtime::shared().classNamed("ZUVTestAdopter");
    if (!cls) cls = ClassBuilder("ZUVTestAdopter").superclass("NSObject").protocol("ZUVTestDerived").commit();
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->conformsTo(base));
    EXPECT_TRUE(cls->conformsTo(derived));
    EXPECT_FALSE(Runtime::shared().classNamed("NSObject")->conformsTo(base));
}

TEST(ObjCRuntime, FrameworkRegistersItsClassesAsItLoads) {
    namespace fs = std::filesystem;
    zuv::test::TempFolder folder;
    const char *binary = std::getenv("ZUV_TEST_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    const fs::path to = fs::path(folder.path()) / "ZUVTestWidgets.framework";
    fs::copy(fs::path(binary) / "test-frameworks/ZUVTestWidgets.framework", to, fs::copy_options::recursive);
    for (const auto &item : fs::recursive_directory_iterator(to))
        fs::permissions(item.path(), item.is_directory() || item.path().extension() == ".so" ? fs::perms(0755)
                                                                                               : fs::perms(0644));
    fs::permissions(to, fs::perms(0755));
    fs::permissions(folder.path(), fs::perms(0755));

    Runtime &runtime = Runtime::shared();
    std::string error;
    EXPECT_EQ(runtime.loadFramework("ZUVTestWidgets", &error), "") << "not yet in a search folder";
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(runtime.loadFramework("../ZUVTestWidgets", &error), "");
    runtime.addFrameworkSearchFolder(folder.path());
    const std::string path = runtime.loadFramework("ZUVTestWidgets", &error);
    ASSERT_FALSE(path.empty()) << error;
    EXPECT_EQ(runtime.loadFramework(to.string()), path);
    Class *widget = runtime.classNamed("ZUVTestWidget");
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->image(), path + "/Contents/Linux/ZUVTestWidgets.so");
    EXPECT_EQ(runtime.classNamesForImage(widget->image()), std::vector<std::string>{"ZUVTestWidget"});
    EXPECT_EQ(widget->property("title")->attributes, "T@\"NSString\",&,Ntitle");
    EXPECT_NE(widget->property("description"), nullptr); // inherited from NSObject

    AutoreleasePool pool;
    Object *object = widget->allocate();
    Object *title = String::create("News at ten")->autorelease();
    send<void>(object, "setTitle:", title);
    EXPECT_EQ(send<Object *>(object, "title"), title);
    object->release();

    // a framework that others can change is not loaded
    zuv::test::TempFolder other;
    const fs::path open = fs::path(other.path()) / "Open.framework";
    fs::copy(to, open, fs::copy_options::recursive);
    fs::permissions(open, fs::perms(0777));
    EXPECT_EQ(runtime.loadFramework(open.string(), &error), "");
}

TEST(ObjCTypeEncoding, SizesAreThoseOfThe64BitRuntimeWithPackedStructures) {
    struct Case {
        const char *type;
        std::optional<size_t> size;
    } cases[] = {
        {"c", 1}, {"C", 1}, {"s", 2}, {"S", 2}, {"i", 4}, {"I", 4}, {"l", 4}, {"L", 4}, {"q", 8}, {"Q", 8},
        {"f", 4}, {"d", 8}, {"B", 1}, {"v", 0}, {"*", 8}, {"@", 8}, {"#", 8}, {":", 8}, {"^v", 8},
        {"r*", 8}, {"{?=ifd}", 16}, {"{_NSRect={_NSPoint=dd}{_NSSize=dd}}", 32}, {"{?=ci}", 5},
        {"[4c]", std::nullopt}, {"(?=ic)", std::nullopt}, {"{Opaque}", std::nullopt}, {"{?=i", std::nullopt},
        {"x", std::nullopt}, {"", std::nullopt}, {"ii", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(typeEncodingSize(c.type), c.size) << c.type;
    EXPECT_EQ(splitMethodTypeEncoding("v24@0:8@16"), (std::vector<std::string>{"v", "@", ":", "@"}));
    EXPECT_EQ(splitMethodTypeEncoding("r*@:{?=ii}"), (std::vector<std::string>{"*", "@", ":", "{?=ii}"}));
    EXPECT_EQ(splitMethodTypeEncoding("v@"), std::nullopt);
    EXPECT_EQ(splitMethodTypeEncoding("v@:{?=i"), std::nullopt);
    // deep nesting is refused rather than followed
    std::string deep = "i";
    for (int i = 0; i < 40; ++i)
        deep = "{?=" + deep + "}";
    EXPECT_EQ(typeEncodingSize(deep), std::nullopt);
}

} // namespace
