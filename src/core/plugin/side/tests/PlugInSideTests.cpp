// The plug-in side library inside a real bundle: its factory and interface
// object through the platform's module, its standard answers through the engine.
#include "core/tests/PlugInTestSupport.h"
#include "platform/base/ZUVPlugInModule.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zuv;
using namespace zuv::test;

namespace {

// This has to be the factory UUID the check bundle is built with, since the module finds the
// factory by it.
const UUIDBytes kFactory = *parseUUID("6A0C1E00-0000-4000-8000-000000000901");
const UUIDBytes kPlugInType = *parseUUID(ZUVPLUGIN_TYPE_UUID_STRING);

// Returns null when the bundle cannot be opened, so each test asserts the module before using it.
std::shared_ptr<PlugInModule> checkModule() {
    auto bundle = Bundle::open(testPlugInsFolder() + "/PlugInSideCheck.bundle");
    return bundle ? PlugInModule::create(bundle) : nullptr;
}

// Both helpers read the object's memory directly, so they may be called only while a reference is
// still held.
ZUVPlugIn_functionTable *tableOf(void *object) { return static_cast<ZUVPlugInInterface *>(object)->m_functionTable; }
uint32_t referencesOf(void *object) { return static_cast<ZUVPlugInInterface *>(object)->m_refCount; }

} // namespace

TEST(PlugInSide, FactoryAnswersOnlyThePlugInTypeAndCountsItsInstances) {
    auto module = checkModule();
    ASSERT_TRUE(module);
    // The factory UUID stands in for the type here. The type check fails before anything is
    // allocated or counted, so the count stays 0.
    EXPECT_EQ(module->createInstance(kFactory, kFactory), nullptr);
    EXPECT_EQ(PlugInFactoryInstances::count(kFactory), 0);

    void *object = module->createInstance(kFactory, kPlugInType);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(referencesOf(object), 1u);
    EXPECT_EQ(PlugInFactoryInstances::count(kFactory), 1);
    EXPECT_EQ(tableOf(object)->_reserved, nullptr);
    // The factory counts objects, not references: going from one reference to two and back leaves
    // its count at 1.
    EXPECT_EQ(tableOf(object)->AddRef(object), 2u);
    EXPECT_EQ(tableOf(object)->Release(object), 1u);
    EXPECT_EQ(PlugInFactoryInstances::count(kFactory), 1);
    EXPECT_EQ(tableOf(object)->Release(object), 0u); // frees it
    EXPECT_EQ(PlugInFactoryInstances::count(kFactory), 0);
}

TEST(PlugInSide, QueryInterfaceAnswersTheInterfaceAndIUnknownOnly) {
    auto module = checkModule();
    ASSERT_TRUE(module);
    void *object = module->createInstance(kFactory, kPlugInType);
    ASSERT_NE(object, nullptr);
    ZUVPlugIn_functionTable *table = tableOf(object);

    const ZUVUUIDBytes interfaceUUID = ZUVPLUGIN_INTERFACE_UUID_BYTES, unknownUUID = ZUVPLUGIN_IUNKNOWN_UUID_BYTES,
                       typeUUID = ZUVPLUGIN_TYPE_UUID_BYTES;
    void *out = nullptr;
    EXPECT_EQ(table->QueryInterface(object, unknownUUID, &out), 0);
    EXPECT_EQ(out, object);
    EXPECT_EQ(referencesOf(object), 2u);
    EXPECT_EQ(table->QueryInterface(object, interfaceUUID, &out), 0);
    EXPECT_EQ(referencesOf(object), 3u);

    // The output starts out non-null so that the failed query can be seen to clear it.
    out = object;
    // The result is a signed 32-bit value and the code has its top bit set, so it is compared as
    // unsigned.
    EXPECT_EQ(uint32_t(table->QueryInterface(object, typeUUID, &out)), 0x80000004u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(referencesOf(object), 3u);
    // Three references are open: the factory's and one from each successful query. Release returns
    // 2, 1 and then 0, and the loop stops there without touching the freed object again.
    while (table->Release(object) > 0) {
    }
    EXPECT_EQ(PlugInFactoryInstances::count(kFactory), 0);
}

TEST(PlugInSide, TheEngineLoadsTheBundleAndGetsTheStandardAnswers) {
    EngineFixture f;
    ASSERT_EQ(f.load({"PlugInSideCheck"}, 1), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry *plugIn = f.plugIn(0);
    ASSERT_NE(plugIn, nullptr);
    // loaded: the engine holds the one reference the factory gave it
    EXPECT_EQ(referencesOf(plugIn->m_interface), 1u);
    EXPECT_EQ(PlugInFactoryInstances::count(kFactory), 1);
    EXPECT_STREQ(plugIn->m_desc.m_name, "PlugInSideCheck");
    // The 8 is the locals size in the check bundle's identifier.
    EXPECT_EQ(copyOf(plugIn->m_desc.m_locals_size), 8u);
    // the selector table: the eight standard rows first, with their names and sizes
    ASSERT_GE(copyOf(plugIn->m_selectorCount), 10u);
    // The order is that of ZUVPLUGIN_STANDARD_SELECTORS. Rows 2 and 3, identify and
    // querySelectors, are the ones whose sizes are checked below.
    const char *names[] = {"init", "free", "identify", "querySelectors", "initInstance", "freeInstance",
                           "instanceIdle", "instanceSelfTest"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(plugIn->m_selectorTable[i].m_name, names[i]);
    EXPECT_EQ(copyOf(plugIn->m_selectorTable[2].m_params_size), 64u);
    EXPECT_EQ(copyOf(plugIn->m_selectorTable[3].m_params_size), 8u);

    // 'tpid' before 'tpin': the zero UUID; after it, the factory UUID's bytes
    ZUVPlugInParams block{};
    // Loading alone has not run init, so identify copies the bundle's identifier with its UUID
    // still at zero.
    ASSERT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, plugIn, kZUVPlugInSelectorIdentify, &block),
              ZUVPLUGIN_NOERR);
    ZUVPlugInDescription d;
    std::memcpy(&d, block.m_params, sizeof d);
    EXPECT_EQ(UUIDBytes{}, [&] { UUIDBytes u; std::memcpy(u.data(), d.m_uuid, 16); return u; }());

    ZUVPlugInEntry *instance = nullptr;
    // Making the first instance has the engine send init, which fills the UUID in the bundle's
    // identifier. The next identify goes to the same plug-in entry and copies the filled version.
    ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&f.engine, "PlugInSideCheck", &instance), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, plugIn, kZUVPlugInSelectorIdentify, &block),
              ZUVPLUGIN_NOERR);
    std::memcpy(&d, block.m_params, sizeof d);
    UUIDBytes filled;
    std::memcpy(filled.data(), d.m_uuid, 16);
    EXPECT_EQ(filled, kFactory);

    // an own selector at its packed offsets; a stamped failure; one the switch does not know
    uint8_t add[12 + 16] = {};
    // The terms are chosen so that their sum, 4000000000, exceeds the 32-bit maximum of
    // 2147483647. It comes out right only if the handler widens before it adds.
    const int32_t a = 2000000000, b = 2000000000;
    // Parameters start after a 12-byte header and are packed: m_a at 12, m_b at 16 and m_sum at
    // 20, which fills the 28 bytes exactly.
    std::memcpy(add + 12, &a, 4);
    std::memcpy(add + 16, &b, 4);
    ASSERT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, instance, ZUV_FOURCC('a', 'd', 'd', ' '),
                                                 reinterpret_cast<ZUVPlugInParams *>(add)),
              ZUVPLUGIN_NOERR);
    int64_t sum = 0;
    std::memcpy(&sum, add + 20, 8);
    EXPECT_EQ(sum, 4000000000LL);
    // The dispatch stamps the block before the handler runs, so an error from a handler still
    // counts as an answer and reaches the caller unchanged.
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, instance, ZUV_FOURCC('f', 'a', 'i', 'l'), &block),
              ZUVPLUGIN_DEVICE_FAILED_ERR);
    EXPECT_EQ(block.m_stamp, ZUVPLUGIN_STAMP);
    // The block still carries the stamp of the call before. The result shows that an old stamp
    // does not pass for an answer to a new call.
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, instance, ZUV_FOURCC('n', 'o', 'n', 'e'), &block),
              ZUVPLUGIN_NO_ANSWER_ERR);
    // a selector the dispatch answers without a table row reaches it directly
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, instance, ZUV_FOURCC('h', 'i', 'd', 'n'), &block),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&f.engine, instance), ZUVPLUGIN_NOERR);
}

TEST(PlugInSide, TheDispatchStampsWhatTheBundleAnswersAndLeavesTheRestUnanswered) {
    EngineFixture f;
    ASSERT_EQ(f.load({"PlugInSideCheck"}, 1), ZUVPLUGIN_NOERR);
    ZUVPlugInEntry *instance = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(&f.engine, "PlugInSideCheck", &instance),
              ZUVPLUGIN_NOERR);

    // a row of the table without a route goes to the bundle's own answer, stamped
    uint8_t twice[12 + 4] = {};
    const int32_t value = 21;
    std::memcpy(twice + 12, &value, 4);
    // 'twic' is in the table but has no route, so the dispatch stamps the block and calls
    // answerOwn, which reads the value at offset 12 and writes it back doubled.
    ASSERT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, instance, ZUV_FOURCC('t', 'w', 'i', 'c'),
                                                 reinterpret_cast<ZUVPlugInParams *>(twice)),
              ZUVPLUGIN_NOERR);
    int32_t doubled = 0;
    std::memcpy(&doubled, twice + 12, 4);
    EXPECT_EQ(doubled, 42);
    uint32_t stamp = 0;
    std::memcpy(&stamp, twice, 4);
    EXPECT_EQ(stamp, ZUVPLUGIN_STAMP);

    // the table's size for it is its record's
    uint32_t size = 0;
    ASSERT_EQ(ZUVPlugInEngine_getPlugInSelectorParamSize(&f.engine, instance, ZUV_FOURCC('t', 'w', 'i', 'c'),
                                                         &size),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(size, 4u);

    // neither routed nor in the table: nobody answers, and the block stays unstamped
    ZUVPlugInParams block{};
    // The standard dispatch returns no error for a selector it does not know; the engine reports
    // the missing answer because the stamp is absent.
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&f.engine, instance, ZUV_FOURCC('n', 'o', 'n', 'e'), &block),
              ZUVPLUGIN_NO_ANSWER_ERR);
    EXPECT_NE(block.m_stamp, ZUVPLUGIN_STAMP);
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&f.engine, instance), ZUVPLUGIN_NOERR);
}
