// Lookups, bundle strings, iterators, descriptor checks, listeners, user
// stores and selector profiles, against real plug-in bundles.
#include "core/tests/PlugInTestSupport.h"

#include "platform/base/ZUVBundle.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>

using namespace zuv;
using namespace zuv::test;

namespace {

constexpr uint32_t kTest = ZUV_FOURCC('T', 'E', 'S', 'T');

struct Three : EngineFixture {
    // enumerated in name order: TestGood, TestOther, TestScript
    Three() { EXPECT_EQ(load({"TestGood", "TestOther", "TestScript"}, 1), ZUVPLUGIN_NOERR); }
    ZUVPlugInEntry *instanceOf(uint32_t index) {
        ZUVPlugInEntry *out = nullptr;
        EXPECT_EQ(ZUVPlugInEngine_createPlugInInstance(&engine, plugIn(index), &out), ZUVPLUGIN_NOERR);
        return out;
    }
};

ZUVStringRef text(const char *s) { return ZUVStringCreateWithUTF8(s, (size_t)-1); }

} // namespace

// ---- iterators ---------------------------------------------------------------------------------------

TEST(PlugInIterators, WalkForwardAndBackward) {
    Three f;
    ZUVPlugInIterator it{};
    ZUVPlugInEntry *entry = nullptr;
    ASSERT_EQ(ZUVPlugInIterator_init(&it, &f.engine, 0), ZUVPLUGIN_NOERR);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(ZUVPlugInIterator_next(&it, &entry), ZUVPLUGIN_NOERR);
        EXPECT_EQ(entry, f.plugIn(i));
    }
    EXPECT_EQ(ZUVPlugInIterator_next(&it, &entry), ZUVPLUGIN_ITERATOR_DONE);
    ASSERT_EQ(ZUVPlugInIterator_init(&it, &f.engine, 2), ZUVPLUGIN_NOERR);
    for (int i = 2; i >= 0; --i) {
        ASSERT_EQ(ZUVPlugInIterator_prev(&it, &entry), ZUVPLUGIN_NOERR);
        EXPECT_EQ(entry, f.plugIn(uint32_t(i)));
    }
    EXPECT_EQ(ZUVPlugInIterator_prev(&it, &entry), ZUVPLUGIN_ITERATOR_DONE);
    EXPECT_EQ(ZUVPlugInIterator_init(&it, &f.engine, 3), ZUVPLUGIN_BAD_INDEX_ERR);

    ZUVPlugInEntry *a = f.instanceOf(0), *b = f.instanceOf(2);
    ZUVPlugInInstanceIterator instances{};
    ASSERT_EQ(ZUVPlugInInstanceIterator_init(&instances, &f.engine, 0), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInInstanceIterator_next(&instances, &entry), ZUVPLUGIN_NOERR);
    EXPECT_EQ(entry, a);
    ASSERT_EQ(ZUVPlugInInstanceIterator_next(&instances, &entry), ZUVPLUGIN_NOERR);
    EXPECT_EQ(entry, b);
    reportedErrors().clear();
    EXPECT_EQ(ZUVPlugInInstanceIterator_next(&instances, &entry), ZUVPLUGIN_ITERATOR_DONE);
    EXPECT_TRUE(wasReported(ZUVPLUGIN_BAD_INDEX_ERR));

    EngineFixture empty;
    ASSERT_EQ(empty.init(), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInIterator_init(&it, &empty.engine, 0), ZUVPLUGIN_BAD_INDEX_ERR);
}

// ---- descriptors and selector lookups -------------------------------------------------------------

TEST(PlugInDescriptors, TheCheckGivesOffsetsAndRefusesBadLists) {
    EngineFixture f;
    ASSERT_EQ(f.init(), ZUVPLUGIN_NOERR);
    auto check = [&](std::vector<ZUVPlugInParamDesc> list, uint32_t declared, ZUVPlugInParamDesc *out = nullptr) {
        list.push_back({});
        ZUVPlugInSelector row = {kEcho, "echo", list.data(), declared, nullptr, 0, 0};
        ZUVErr err = ZUVPlugInEnginePrv_initSelectorParams(&f.engine, &row);
        if (out) std::copy(list.begin(), list.end() - 1, out);
        return err;
    };
    auto d = [](uint32_t type, uint32_t size, const char *name = "m_x") {
        return ZUVPlugInParamDesc{ZUV_FOURCC('p', 'a', 'r', 'm'), name, type, size, 0, nullptr, 0, 0};
    };
    ZUVPlugInParamDesc out[3];
    EXPECT_EQ(check({d(kZUVPlugInVarInt32, 4), d(kZUVPlugInVarString, 8), d(kZUVPlugInVarArray, 16)}, 28, out),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(out[0].m_offset), 12u);
    EXPECT_EQ(copyOf(out[1].m_offset), 16u);
    EXPECT_EQ(copyOf(out[2].m_offset), 24u);
    struct Case {
        std::vector<ZUVPlugInParamDesc> list;
        uint32_t declared;
        ZUVErr code;
    } cases[] = {
        {{d(kZUVPlugInVarInt32, 4), d(kZUVPlugInVarString, 8), d(kZUVPlugInVarArray, 16)}, 24,
         ZUVPLUGIN_SELECTOR_PARAMS_MISMATCH_ERR},
        {{d(kZUVPlugInVarInt16, 2)}, 2, ZUVPLUGIN_SELECTOR_PARAM_SIZE_ERR},
        {{d(kZUVPlugInVarString, 4)}, 4, ZUVPLUGIN_SELECTOR_PARAM_SIZE_ERR},
        {{d(kZUVPlugInVarFloatRect, 16), d(kZUVPlugInVarTimecode, 8)}, 24, ZUVPLUGIN_NOERR},
        {{d(ZUV_FOURCC('v', 'x', 'x', 'x'), 4)}, 4, ZUVPLUGIN_SELECTOR_PARAMS_ERR},
        {{d(kZUVPlugInVarInt32, 4, nullptr)}, 4, ZUVPLUGIN_SELECTOR_PARAMS_ERR},
        {{d(kZUVPlugInVarArgs, 0)}, 0, ZUVPLUGIN_SELECTOR_PARAMS_ERR},
    };
    for (const auto &c : cases) EXPECT_EQ(check(c.list, c.declared), c.code) << c.declared;
    ZUVPlugInSelector noList = {kEcho, "echo", nullptr, 0, nullptr, 0, 0};
    EXPECT_EQ(ZUVPlugInEnginePrv_initSelectorParams(&f.engine, &noList), ZUVPLUGIN_SELECTOR_PARAMS_ERR);
}

TEST(PlugInDescriptors, ParametersAreFoundInABlock) {
    Three f;
    ZUVPlugInEntry *good = f.plugIn(0);
    uint8_t block[76] = {0};
    void *address = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_getPlugInSelectorParamPtr(&f.engine, good, kEcho, ZUV_FOURCC('t', 'e', 'x', 't'),
                                                        reinterpret_cast<ZUVPlugInParams *>(block), &address),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(address, block + 16);
    reportedErrors().clear();
    EXPECT_EQ(ZUVPlugInEngine_getPlugInSelectorParamPtr(&f.engine, good, kEcho, ZUV_FOURCC('n', 'o', 'n', 'e'),
                                                        reinterpret_cast<ZUVPlugInParams *>(block), &address),
              ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR);
    EXPECT_TRUE(reportedErrors().empty());
    uint32_t value = 0;
    EXPECT_EQ(ZUVPlugInEngine_getPlugInSelectorParamSize(&f.engine, good, kEcho, &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(value, 28u);
    EXPECT_EQ(ZUVPlugInEngine_countPlugInSelectorParams(good, kEcho, &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(ZUVPlugInEngine_countPlugInSelectors(good, &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(value, 14u);
    EXPECT_EQ(ZUVPlugInEngine_findPlugInSelectorByName(&f.engine, good, "raw", &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(ZUVPlugInEngine_findSelector(good, ZUV_FOURCC('n', 'o', 'n', 'e'), &value),
              ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR);
    ZUVPlugInEntry bare{};
    bare.m_engine = &f.engine;
    EXPECT_EQ(ZUVPlugInEngine_getPlugInSelectorParamSize(&f.engine, &bare, kEcho, &value),
              ZUVPLUGIN_BAD_SELECTOR_TABLE_ERR);
    EXPECT_EQ(ZUVPlugInEngine_countPlugInSelectors(&bare, &value), ZUVPLUGIN_BAD_SELECTOR_TABLE_ERR);
}

TEST(PlugInIdentifiers, FindByIDAndProtocols) {
    Three f;
    ZUVPlugInEntry *out = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByID(&f.engine, "plugin 1", &out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, f.plugIn(1));
    EXPECT_EQ(ZUVPlugInEngine_findPlugInByID(&f.engine, "plugin 9", &out), ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(out, nullptr);
    ZUVPlugInEntry *a = f.instanceOf(1);
    ASSERT_EQ(ZUVPlugInEngine_findInstanceInByID(&f.engine, "instance 1", &out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, a);
    const char *id = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_getPlugInID(a, &id), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(id, "instance 1");

    EXPECT_EQ(ZUVPlugInEngine_isPlugInImplementingProtocol(f.plugIn(0), ZUV_FOURCC('p', 'r', 'o', '2')), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_isPlugInImplementingProtocol(f.plugIn(0), ZUV_FOURCC('x', 'x', 'x', 'x')),
              ZUVPLUGIN_PROTOCOL_NOT_IMPL_ERR);
    ZUVPlugInEntry *found[3] = {};
    EXPECT_EQ(ZUVPlugInEngine_getPlugInsImplementingProtocol(&f.engine, ZUV_FOURCC('p', 'r', 'o', '1'), found, nullptr),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(found[2], f.plugIn(2));
    EXPECT_EQ(ZUVPlugInEngine_getPlugInsImplementingProtocol(&f.engine, ZUV_FOURCC('x', 'x', 'x', 'x'), found, nullptr),
              ZUVPLUGIN_PROTOCOL_NOT_IMPL_ERR);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInsImplementingProtocol(&f.engine, ZUV_FOURCC('p', 'r', 'o', '1'), nullptr, nullptr),
              ZUVPLUGIN_PARAM_ERR);
}

// ---- lookups ------------------------------------------------------------------------------------------

TEST(PlugInLookups, ByNameUUIDTypeAndSubtype) {
    EngineFixture f;
    ASSERT_EQ(f.load({"TestGood", "TestGoodTwin", "TestOther"}, 1), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry *out = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&f.engine, "Test PlugIn", &out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, f.plugIn(0)); // the one enumerated first
    const uint8_t twin[16] = {0x5A, 0x11, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x22};
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByUUID(&f.engine, twin, &out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, f.plugIn(1));
    const uint8_t nobody[16] = {9};
    EXPECT_EQ(ZUVPlugInEngine_findPlugInByUUID(&f.engine, nobody, &out), ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(out, nullptr);

    uint32_t count = 0;
    EXPECT_EQ(ZUVPlugInEngine_getPlugInCountOfType(&f.engine, kTest, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 3u);
    reportedErrors().clear();
    EXPECT_EQ(ZUVPlugInEngine_getPlugInCountOfType(&f.engine, ZUV_FOURCC('N', 'O', 'N', 'E'), &count),
              ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_TRUE(reportedErrors().empty());
    EXPECT_EQ(ZUVPlugInEngine_getPlugInsOfType(&f.engine, ZUV_FOURCC('N', 'O', 'N', 'E'), nullptr, &count),
              ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_TRUE(wasReported(ZUVPLUGIN_NOT_FOUND_ERR));
    ZUVPlugInEntry *all[3] = {};
    EXPECT_EQ(ZUVPlugInEngine_getPlugInsOfType(&f.engine, kTest, all, nullptr), ZUVPLUGIN_NOERR);
    EXPECT_EQ(all[1], f.plugIn(1));
    EXPECT_EQ(ZUVPlugInEngine_getPlugInsOfType(&f.engine, kTest, nullptr, nullptr), ZUVPLUGIN_PARAM_ERR);
    const uint32_t other = ZUV_FOURCC('o', 't', 'h', 'r');
    EXPECT_EQ(ZUVPlugInEngine_getPlugInCountOfTypeSubType(&f.engine, kTest, other, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(ZUVPlugInEngine_getPlugInOfTypeSubType(&f.engine, kTest, other, &out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, f.plugIn(2));
    EXPECT_EQ(ZUVPlugInEngine_getPlugInOfTypeSubType(&f.engine, kTest, 0, &out), ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInCountOfType(&f.engine, 0, &count), ZUVPLUGIN_PARAM_ERR);

    ZUVPlugInEntry *instance = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_createPlugInInstance(&f.engine, f.plugIn(2), &instance), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInInstanceCountOfType(&f.engine, kTest, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInInstanceCountOfTypeSubType(&f.engine, kTest, other, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInInstancesOfTypeSubType(&f.engine, kTest, other, all, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(all[0], instance);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInInstancesOfType(&f.engine, kTest, all, &count), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_getPlugInInstanceOfTypeSubType(&f.engine, kTest, other, &out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, instance);
    EXPECT_EQ(ZUVPlugInEngine_isPlugInOfTypeSubType(instance, kTest, other), ZUVPLUGIN_NOERR); // answers for its plug-in
    EXPECT_EQ(ZUVPlugInEngine_isInstanceOfTypeSubType(instance, kTest, other), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_isInstanceOfTypeSubType(f.plugIn(2), kTest, other), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    EXPECT_EQ(ZUVPlugInEngine_isPlugInOfTypeSubType(f.plugIn(0), kTest, other), ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(ZUVPlugInEngine_isScriptingPlugInOfSubType(f.plugIn(0), other), ZUVPLUGIN_NOT_FOUND_ERR);
    ASSERT_EQ(ZUVPlugInEngine_getFirstPlugInInstance(&f.engine, f.plugIn(2), &out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, instance);
    EXPECT_EQ(ZUVPlugInEngine_getFirstPlugInInstance(&f.engine, f.plugIn(0), &out), ZUVPLUGIN_NO_INSTANCE_ERR);
}

TEST(PlugInLookups, BySelectorAndSelectorName) {
    Three f;
    uint32_t count = 0;
    EXPECT_EQ(ZUVPlugInEngine_getPlugInsImplementingSelector(&f.engine, kEcho, nullptr, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInsImplementingSelector(&f.engine, kEcho, nullptr, nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInsImplementingSelector(&f.engine, ZUV_FOURCC('n', 'o', 'n', 'e'), nullptr, &count),
              ZUVPLUGIN_NOT_FOUND_ERR);
    ZUVPlugInEntry *all[3] = {};
    EXPECT_EQ(ZUVPlugInEngine_getPlugInsImplementingNamedSelector(&f.engine, "identify", all, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(all[2], f.plugIn(2));
    EXPECT_EQ(ZUVPlugInEngine_getPlugInsImplementingNamedSelector(&f.engine, "nothing", nullptr, &count),
              ZUVPLUGIN_NOT_FOUND_ERR);
    ZUVPlugInEntry *i = f.instanceOf(0);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInInstancesImplementingSelector(&f.engine, kEcho, all, &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(all[0], i);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInInstancesImplementingNamedSelector(&f.engine, "echo", nullptr, &count),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, 1u);
}

TEST(PlugInLookups, BundleAndBundleStrings) {
    Three f;
    ZUVPlugInEntry *good = f.plugIn(0);
    ZUVBundleRef bundle = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_getPlugInBundle(good, &bundle), ZUVPLUGIN_NOERR);
    EXPECT_EQ(reinterpret_cast<Bundle *>(bundle)->path(), f.folder.file("TestGood.bundle"));
    ZUVStringRef identifier = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_getPlugInBundleIdentifier(good, &identifier), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(ZUVStringGetUTF8(identifier), "com.quorvane.test.good");

    char buffer[64];
    char *out = buffer;
    ZUVStringRef greeting = text("greeting"), missing = text("no such key");
    ASSERT_EQ(ZUVPlugInEngine_getPlugInString(&f.engine, good, greeting, &out, sizeof buffer), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buffer, "hello from the plug-in");
    ASSERT_EQ(ZUVPlugInEngine_getPlugInString(&f.engine, good, missing, &out, sizeof buffer), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buffer, "no such key"); // a missing key is its own text
    EXPECT_EQ(ZUVPlugInEngine_getPlugInString(&f.engine, good, greeting, &out, 5), ZUVPLUGIN_STRVAR_TRUNC);
    EXPECT_STREQ(buffer, "hell");
    ASSERT_EQ(ZUVPlugInEngine_getPlugInErrorString(&f.engine, good, ZUVPLUGIN_PARAM_ERR, &out, sizeof buffer),
              ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buffer, "a parameter is missing");
    ASSERT_EQ(ZUVPlugInEngine_getPlugInErrorString(&f.engine, good, ZUVPLUGIN_UUID_ERR, &out, sizeof buffer),
              ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buffer, "ZUVPLUGIN_UUID_ERR");
    EXPECT_EQ(ZUVPlugInEngine_getPlugInErrorString(&f.engine, good, 0x8000002Fu, &out, sizeof buffer),
              ZUVPLUGIN_RESOURCE_NOT_FOUND_ERR);
    // the application's own table: no "ZUVPlugInError" table there, the key is the text
    ASSERT_EQ(ZUVPlugInEngine_getKeyValueStringFromFile(&f.engine, good, nullptr, ZUVPLUGIN_PARAM_ERR,
                                                        g_ZUVPlugInErrorTable, &out, sizeof buffer),
              ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buffer, "ZUVPLUGIN_PARAM_ERR");

    // A null out text: length + 1 bytes of the entry's managed memory, whatever the size says.
    struct Lookup {
        const char *what;
        std::function<ZUVErr(char **)> call;
        const char *expected;
    } lookups[] = {
        {"plug-in string", [&](char **o) { return ZUVPlugInEngine_getPlugInString(&f.engine, good, greeting, o, 0); },
         "hello from the plug-in"},
        {"plug-in string from file",
         [&](char **o) { return ZUVPlugInEngine_getPlugInStringFromFile(&f.engine, good, nullptr, greeting, o, 1); },
         "hello from the plug-in"},
        {"error string",
         [&](char **o) { return ZUVPlugInEngine_getPlugInErrorString(&f.engine, good, ZUVPLUGIN_PARAM_ERR, o, 0); },
         "a parameter is missing"},
        {"application string",
         [&](char **o) { return ZUVPlugInEngine_getStringFromFile(&f.engine, good, nullptr, missing, o, 0); },
         "no such key"},
    };
    for (const auto &l : lookups) {
        char *allocated = nullptr;
        ASSERT_EQ(l.call(&allocated), ZUVPLUGIN_NOERR) << l.what;
        ASSERT_NE(allocated, nullptr) << l.what;
        EXPECT_STREQ(allocated, l.expected) << l.what;
        // only a block on the entry's own managed list is freed
        EXPECT_EQ(ZUVPlugInEngine_memFree(good, allocated), ZUVPLUGIN_NOERR) << l.what;
    }
    char *none = nullptr;
    EXPECT_EQ(ZUVPlugInEngine_getStringFromFile(&f.engine, nullptr, nullptr, greeting, &none, 0), ZUVPLUGIN_PARAM_ERR)
        << "without an entry there is no managed memory";
    EXPECT_EQ(none, nullptr);
    ZUVStringRelease(greeting);
    ZUVStringRelease(missing);

    ZUVPlugInEntry unloaded{};
    unloaded.m_engine = &f.engine;
    EXPECT_EQ(ZUVPlugInEngine_getPlugInBundle(&unloaded, &bundle), ZUVPLUGIN_NOT_LOADED_ERR);
}

// ---- listeners, user data, values and flags ------------------------------------------------------------

TEST(PlugInListeners, OrderUserValuesAndRemoval) {
    Three f;
    ZUVPlugInEntry *i = f.instanceOf(0);
    ZUVPlugInParams params;
    ZUVPlugInParams_reset(&params);
    EventLog first, second;
    ZUVPlugInListener *l1 = nullptr, *l2 = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_addListener(&f.engine, EventLog::listener, uintptr_t(&first), &l1), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_addListener(&f.engine, EventLog::listener, uintptr_t(&second), &l2), ZUVPLUGIN_NOERR);
    ZUVPlugInEngine_callPlugInSelector(&f.engine, i, kEcho, &params);
    ZUVPlugInEngine_broadcastChange(&f.engine, i, ZUV_FOURCC('j', 's', 'p', 'm'), 42);
    auto expected = std::vector<std::pair<uint32_t, uintptr_t>>{{kZUVPlugInEventCallSelector, kEcho},
                                                                {ZUV_FOURCC('j', 's', 'p', 'm'), 42}};
    EXPECT_EQ(first.events, expected);
    EXPECT_EQ(second.events, expected);

    EngineFixture other;
    ASSERT_EQ(other.init(), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_removeListener(&other.engine, l1), ZUVPLUGIN_LISTENER_NOT_FOUND_ERR);
    EXPECT_EQ(f.engine.m_listeners.m_count, 2u);
    EXPECT_EQ(other.engine.m_listeners.m_count, 0u);
    EXPECT_EQ(ZUVPlugInEngine_removeListener(&f.engine, l1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_removeListener(&f.engine, l2), ZUVPLUGIN_NOERR);
    ZUVPlugInEngine_callPlugInSelector(&f.engine, i, kEcho, &params);
    EXPECT_EQ(first.events.size(), 2u); // nothing once no listener is left
    ZUVPlugInListener *none = nullptr;
    EXPECT_EQ(ZUVPlugInEngine_addListener(&f.engine, nullptr, 0, &none), ZUVPLUGIN_PARAM_ERR);
}

TEST(PlugInUserStores, ValuesDataAndFlags) {
    Three f;
    uintptr_t value = 99;
    ASSERT_EQ(ZUVPlugInEngine_setUserValue(&f.engine, ZUV_FOURCC('c', 'g', 'l', 'c'), 1), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_setUserValue(&f.engine, ZUV_FOURCC('c', 'g', 'l', 'c'), 2), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.engine.m_userValues.m_count, 1u);
    ASSERT_EQ(ZUVPlugInEngine_getUserValue(&f.engine, ZUV_FOURCC('c', 'g', 'l', 'c'), &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(ZUVPlugInEngine_removeUserValue(&f.engine, ZUV_FOURCC('c', 'g', 'l', 'c'), &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(ZUVPlugInEngine_removeUserValue(&f.engine, ZUV_FOURCC('c', 'g', 'l', 'c'), &value), ZUVPLUGIN_NOT_FOUND_ERR);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(ZUVPlugInEngine_getUserValue(&f.engine, 1, nullptr), ZUVPLUGIN_PARAM_ERR);

    ZUVPlugInEntry *i = f.instanceOf(0);
    ASSERT_EQ(ZUVPlugInEngine_setPlugInUserValue(i, ZUV_FOURCC('o', 'g', 'l', 'p'), 7), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_setPlugInUserValue(i, ZUV_FOURCC('o', 'g', 'l', 'p'), 8), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_getPlugInUserValue(i, ZUV_FOURCC('o', 'g', 'l', 'p'), &value), ZUVPLUGIN_NOERR);
    EXPECT_EQ(value, 8u);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInUserValue(i, 5, &value), ZUVPLUGIN_NOT_FOUND_ERR);
    // freed with the instance (the sanitizer run sees a leak otherwise)
    ASSERT_EQ(ZUVPlugInEngine_setPlugInUserValue(f.plugIn(1), 1, 1), ZUVPLUGIN_NOERR);

    uint32_t data = 0;
    ASSERT_EQ(ZUVPlugInEngine_setPlugInUserData(i, 0xABCD), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_getPlugInUserData(i, &data), ZUVPLUGIN_NOERR);
    EXPECT_EQ(data, 0xABCDu);

    uint32_t flags = 0;
    ZUVPlugInEntry *plugIn = f.plugIn(0);
    EXPECT_EQ(ZUVPlugInEngine_setPlugInUserFlags(plugIn, 0x8000), ZUVPLUGIN_PARAM_ERR);
    ASSERT_EQ(ZUVPlugInEngine_setPlugInUserFlags(plugIn, 0x10000), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_getPlugInUserFlags(plugIn, &flags), ZUVPLUGIN_NOERR);
    EXPECT_EQ(flags, 0x10000u); // the engine's bits are masked off
    EXPECT_TRUE(plugIn->m_flags & kZUVPlugInFlagLoaded);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInUserFlags(i, &flags), ZUVPLUGIN_NOT_A_MASTER_PLUGIN_ERR);
    ASSERT_EQ(ZUVPlugInEngine_setPlugInInstanceUserFlags(i, 0x20000), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_getPlugInInstanceUserFlags(i, &flags), ZUVPLUGIN_NOERR);
    EXPECT_EQ(flags, 0x20000u);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInInstanceUserFlags(plugIn, &flags), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
}

// ---- selector profiles -------------------------------------------------------------------------------------

TEST(PlugInProfiles, TheUpdateRule) {
    ZUVPlugInSelectorProfile p;
    ZUVPlugInEnginePrv_initSelectorProfile(&p);
    EXPECT_EQ(copyOf(p.m_min), FLT_MAX);
    ZUVPlugInEnginePrv_updateSelectorProfile(&p, 0.5f, 10000);
    EXPECT_EQ(copyOf(p.m_calls), 1u);
    EXPECT_EQ(copyOf(p.m_min), 0.5f);
    EXPECT_EQ(copyOf(p.m_max), 0.5f);
    EXPECT_EQ(copyOf(p.m_sum), 0.5f);
    EXPECT_EQ(copyOf(p.m_average), 0.5f);
    EXPECT_EQ(copyOf(p.m_window), 1u);
    ZUVPlugInEnginePrv_updateSelectorProfile(&p, 1.5f, 10000);
    EXPECT_EQ(copyOf(p.m_calls), 2u);
    EXPECT_EQ(copyOf(p.m_min), 0.5f);
    EXPECT_EQ(copyOf(p.m_max), 1.5f);
    EXPECT_EQ(copyOf(p.m_sum), 2.0f);
    EXPECT_EQ(copyOf(p.m_average), 1.0f);
    EXPECT_EQ(copyOf(p.m_window), 2u);
    for (int n = 3; n < 10000; ++n) ZUVPlugInEnginePrv_updateSelectorProfile(&p, 0.25f, 10000);
    EXPECT_EQ(copyOf(p.m_window), 9999u);
    ZUVPlugInEnginePrv_updateSelectorProfile(&p, 0.25f, 10000); // the 10000th
    EXPECT_EQ(copyOf(p.m_window), 1u);
    EXPECT_EQ(copyOf(p.m_sum), copyOf(p.m_average));
    EXPECT_EQ(copyOf(p.m_calls), 10000u);
}

TEST(PlugInProfiles, TimedCallsNeedBothSwitchesAndAreAnnounced) {
    Three f;
    ZUVPlugInEntry *i = f.instanceOf(0);
    ZUVPlugInParams params;
    ZUVPlugInParams_reset(&params);
    ZUVPlugInSelectorProfile *profile = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_getPlugInSelectorProfile(i, kEcho, &profile), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_setPlugInProfileEnable(i, 1), ZUVPLUGIN_NOERR);
    ZUVPlugInEngine_callPlugInSelector(&f.engine, i, kEcho, &params);
    EXPECT_EQ(copyOf(profile->m_calls), 0u); // the engine switch is off

    EventLog log;
    ZUVPlugInListener *listener = nullptr;
    ZUVPlugInEngine_addListener(&f.engine, EventLog::listener, uintptr_t(&log), &listener);
    ASSERT_EQ(ZUVPlugInEngine_setProfileEnable(&f.engine, 1), ZUVPLUGIN_NOERR);
    int32_t on = 0;
    ZUVPlugInEngine_getProfileEnable(&f.engine, &on);
    EXPECT_EQ(on, 1);
    ASSERT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, i, kEcho, &params), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(profile->m_calls), 1u);
    EXPECT_EQ(copyOf(profile->m_window), 1u);
    EXPECT_GE(copyOf(profile->m_max), copyOf(profile->m_min));
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0], std::make_pair(uint32_t(kZUVPlugInEventCallSelector), uintptr_t(kEcho)));
    EXPECT_EQ(log.events[1], std::make_pair(uint32_t(kZUVPlugInEventSelectorProfile), uintptr_t(profile)));

    // timing on: a selector outside the table is refused before the plug-in runs
    log.events.clear();
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, i, ZUV_FOURCC('z', 'z', 'z', 'z'), &params),
              ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInSelectorProfile(i, ZUV_FOURCC('z', 'z', 'z', 'z'), &profile),
              ZUVPLUGIN_SELECTOR_NOT_FOUND_ERR);
    ASSERT_EQ(ZUVPlugInEngine_getPlugInSelectorProfile(i, kEcho, &profile), ZUVPLUGIN_NOERR);

    ZUVPlugInSelectorProfile *all[14] = {};
    ASSERT_EQ(ZUVPlugInEngine_getPlugInInstanceProfiles(i, all), ZUVPLUGIN_NOERR);
    EXPECT_EQ(all[8], profile);
    ASSERT_EQ(ZUVPlugInEngine_resetPlugInSelectorProfile(i, kEcho), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(profile->m_calls), 0u);
    ZUVPlugInEngine_callPlugInSelector(&f.engine, i, kEcho, &params);
    ASSERT_EQ(ZUVPlugInEngine_resetPlugInProfiles(i), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(profile->m_calls), 0u);

    ZUVPlugInEntry *j = f.instanceOf(1);
    ASSERT_EQ(ZUVPlugInEngine_enableProfileForAllInstances(&f.engine, 1), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(j->m_flags & kZUVPlugInFlagProfiling);
    EXPECT_FALSE(f.plugIn(1)->m_flags & kZUVPlugInFlagProfiling);
    ZUVPlugInEngine_enableProfileForAllInstances(&f.engine, 0);
    ZUVPlugInEngine_getPlugInProfileEnable(i, &on);
    EXPECT_EQ(on, 0);
    ZUVPlugInEntry bare{};
    bare.m_engine = &f.engine;
    EXPECT_EQ(ZUVPlugInEngine_resetPlugInProfiles(&bare), ZUVPLUGIN_PROFILE_ERR);
    ZUVPlugInEngine_removeListener(&f.engine, listener);
}
