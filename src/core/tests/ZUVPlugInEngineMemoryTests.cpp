// Managed memory of plug-in entries: blocks, their list and events, refused
// addresses, failures of the host, leak reports, and the memory services.
#include "core/tests/PlugInServicesTestSupport.h"

#include <gtest/gtest.h>

using namespace zuv::test;

namespace {

constexpr uint32_t kAlloc = kZUVPlugInEventAllocMemory, kRelease = kZUVPlugInEventReleaseMemory;

ZUVPlugInMemBlock *headerOf(void *address) {
    return reinterpret_cast<ZUVPlugInMemBlock *>(static_cast<uint8_t *>(address) - ZUVPLUGIN_MEM_HEADER_SIZE);
}

std::vector<void *> userAddresses(ZUVPlugInEntry *entry) {
    std::vector<void *> out;
    for (xplLinkElem *e = entry->m_memory.m_next; e; e = e->m_next)
        out.push_back(reinterpret_cast<uint8_t *>(e) + ZUVPLUGIN_MEM_HEADER_SIZE);
    return out;
}

uint64_t usedBy(ZUVPlugInEntry *instance) {
    uint64_t used = ~0ull;
    EXPECT_EQ(ZUVPlugInEngine_getPlugInInstanceUsedMemory(instance, &used), ZUVPLUGIN_NOERR);
    return used;
}

} // namespace

TEST(PlugInMemory, BlocksAreTaggedListedAndSixteenByteAligned) {
    ServicesFixture f;
    const uint32_t sizes[] = {0, 1, 10, 33};
    std::vector<void *> blocks;
    for (uint32_t size : sizes) {
        void *p = nullptr;
        ASSERT_EQ(ZUVPlugInEnginePrv_memAlloc(f.instance, size, &p, "caller.cpp", 40 + size), ZUVPLUGIN_NOERR);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << "size " << size;
        EXPECT_EQ(copyOf(headerOf(p)->m_tag), ZUVPLUGIN_MEM_TAG);
        EXPECT_EQ(copyOf(headerOf(p)->m_size), size);
        blocks.push_back(p);
    }
    EXPECT_EQ(userAddresses(f.instance), blocks);
    EXPECT_EQ(usedBy(f.instance), 44u);
    // every allocation was announced with its header's address
    std::vector<uintptr_t> headers;
    for (void *p : blocks) headers.push_back(reinterpret_cast<uintptr_t>(headerOf(p)));
    EXPECT_EQ(f.valuesOf(kAlloc), headers);

    // the block of size 0 is in the dump like any other
    ASSERT_EQ(ZUVPlugInEngine_memDump(f.instance), ZUVPLUGIN_NOERR);
    char line[160];
    std::snprintf(line, sizeof line, "\t>> block (%lx) size: 0 bytes, allocated at: caller.cpp, line: 40\n",
                  (unsigned long)reinterpret_cast<uintptr_t>(blocks[0]));
    EXPECT_NE(hostRecord().printed.find(line), std::string::npos) << hostRecord().printed;
    EXPECT_NE(hostRecord().printed.find(">> total allocated: 44 bytes\n"), std::string::npos);

    ASSERT_EQ(ZUVPlugInEngine_memFreeAll(f.instance), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.instance->m_memory.m_count, 0u);
    EXPECT_EQ(f.valuesOf(kRelease).size(), 4u);
}

TEST(PlugInMemory, ZeroedBlocksComeZeroFilled) {
    ServicesFixture f;
    void *z = nullptr, *c = nullptr;
    ASSERT_EQ(ZUVPlugInEnginePrv_memZalloc(f.instance, 100, &z, __FILE__, __LINE__), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEnginePrv_memCalloc(f.instance, 7, 9, &c, __FILE__, __LINE__), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(headerOf(c)->m_size), 63u);
    EXPECT_EQ(std::string(static_cast<char *>(z), 100), std::string(100, '\0'));
    EXPECT_EQ(std::string(static_cast<char *>(c), 63), std::string(63, '\0'));
    EXPECT_EQ(hostRecord().count(kZUVHostCalloc), 1u);
    EXPECT_EQ(ZUVPlugInEngine_memFreeAll(f.instance), ZUVPLUGIN_NOERR);
}

TEST(PlugInMemory, AddressesThatAreNotLiveBlocksAreRefusedAndNothingIsFreed) {
    ServicesFixture f;
    void *p = nullptr, *other = nullptr;
    ASSERT_EQ(ZUVPlugInEnginePrv_memAlloc(f.instance, 128, &p, __FILE__, __LINE__), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEnginePrv_memAlloc(f.master, 16, &other, __FILE__, __LINE__), ZUVPLUGIN_NOERR);
    const size_t freesBefore = hostRecord().count(kZUVHostFree);
    reportedErrors().clear();
    uint8_t outside[128] = {};

    struct Case {
        const char *what;
        ZUVPlugInEntry *entry;
        void *address;
    } cases[] = {
        {"64 bytes into a block", f.instance, static_cast<uint8_t *>(p) + 64},
        {"a block of another entry", f.instance, other},
        {"memory the engine never handed out", f.instance, outside + 64},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZUVPlugInEngine_memFree(c.entry, c.address), ZUVPLUGIN_MEM_NOT_MANAGED_ERR) << c.what;
        void *moved = nullptr;
        EXPECT_EQ(ZUVPlugInEnginePrv_memRealloc(c.entry, 8, c.address, &moved, __FILE__, __LINE__),
                  ZUVPLUGIN_MEM_NOT_MANAGED_ERR)
            << c.what;
    }
    EXPECT_TRUE(wasReported(ZUVPLUGIN_MEM_NOT_MANAGED_ERR));
    EXPECT_EQ(hostRecord().count(kZUVHostFree), freesBefore);
    EXPECT_TRUE(f.valuesOf(kRelease).empty());
    EXPECT_EQ(usedBy(f.instance), 128u);
    EXPECT_EQ(copyOf(headerOf(p)->m_tag), ZUVPLUGIN_MEM_TAG);

    // a block freed twice is refused the second time instead of being given back again
    ASSERT_EQ(ZUVPlugInEngine_memFree(f.instance, p), ZUVPLUGIN_NOERR);
    reportedErrors().clear();
    EXPECT_EQ(ZUVPlugInEngine_memFree(f.instance, p), ZUVPLUGIN_MEM_NOT_MANAGED_ERR);
    EXPECT_TRUE(wasReported(ZUVPLUGIN_MEM_NOT_MANAGED_ERR));
    EXPECT_EQ(hostRecord().count(kZUVHostFree), freesBefore + 1);
    EXPECT_EQ(f.valuesOf(kRelease).size(), 1u);
    EXPECT_EQ(ZUVPlugInEngine_memFree(f.master, other), ZUVPLUGIN_NOERR);
}

TEST(PlugInMemory, ReallocatedBlockKeepsItsPlaceAndContents) {
    ServicesFixture f;
    void *a = nullptr, *b = nullptr, *c = nullptr, *grown = nullptr;
    ASSERT_EQ(ZUVPlugInEnginePrv_memAlloc(f.instance, 8, &a, __FILE__, __LINE__), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEnginePrv_memAlloc(f.instance, 8, &b, __FILE__, __LINE__), ZUVPLUGIN_NOERR);
    ASSERT_EQ(ZUVPlugInEnginePrv_memAlloc(f.instance, 8, &c, __FILE__, __LINE__), ZUVPLUGIN_NOERR);
    std::memcpy(b, "middle!", 8);
    ASSERT_EQ(ZUVPlugInEnginePrv_memRealloc(f.instance, 4096, b, &grown, "grow.cpp", 7), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(static_cast<char *>(grown)), "middle!");
    EXPECT_EQ(userAddresses(f.instance), (std::vector<void *>{a, grown, c}));
    EXPECT_TRUE(xplLinkList_checkValid(&f.instance->m_memory));
    EXPECT_EQ(copyOf(headerOf(grown)->m_line), 7u);
    EXPECT_EQ(usedBy(f.instance), 4112u);
    for (void *p : {a, grown, c}) EXPECT_EQ(ZUVPlugInEngine_memFree(f.instance, p), ZUVPLUGIN_NOERR);
    EXPECT_EQ(f.instance->m_memory.m_count, 0u);
    EXPECT_EQ(f.valuesOf(kAlloc).size(), 4u);
    EXPECT_EQ(f.valuesOf(kRelease).size(), 3u);
}

TEST(PlugInMemory, HostFailuresLeaveTheListAsItWas) {
    ServicesFixture f;
    void *kept = nullptr;
    ASSERT_EQ(ZUVPlugInEnginePrv_memAlloc(f.instance, 24, &kept, __FILE__, __LINE__), ZUVPLUGIN_NOERR);
    std::memcpy(kept, "still here", 11);

    hostRecord().refuse = kZUVHostMalloc;
    void *p = &kept;
    EXPECT_EQ(ZUVPlugInEnginePrv_memAlloc(f.instance, 10, &p, __FILE__, __LINE__), ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(p, nullptr);
    hostRecord().refuse = kZUVHostRealloc;
    p = &kept;
    EXPECT_EQ(ZUVPlugInEnginePrv_memRealloc(f.instance, 64, kept, &p, __FILE__, __LINE__), ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(userAddresses(f.instance), std::vector<void *>{kept});
    EXPECT_EQ(std::string(static_cast<char *>(kept)), "still here");
    // sizes that cannot carry a header are refused before the host is asked
    hostRecord().refuse = 0;
    const size_t asked = hostRecord().count(kZUVHostMalloc);
    EXPECT_EQ(ZUVPlugInEnginePrv_memAlloc(f.instance, UINT32_MAX - 8, &p, __FILE__, __LINE__), ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(ZUVPlugInEnginePrv_memCalloc(f.instance, 0x10000, 0x10000, &p, __FILE__, __LINE__),
              ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(hostRecord().count(kZUVHostMalloc), asked);
    EXPECT_EQ(f.instance->m_memory.m_count, 1u);
    EXPECT_EQ(ZUVPlugInEngine_memFree(f.instance, kept), ZUVPLUGIN_NOERR);
}

TEST(PlugInMemory, LeaksOfAFreedInstanceAreReportedListedAndReclaimed) {
    ServicesFixture f;
    void *first = nullptr;
    ASSERT_EQ(f.services(kTestServicesLeak, nullptr, &first, nullptr), ZUVPLUGIN_NOERR);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(usedBy(f.instance), 30u);
    uint64_t total = 0;
    ASSERT_EQ(ZUVPlugInEngine_getUsedMemory(&f.engine, &total), ZUVPLUGIN_NOERR);
    EXPECT_EQ(total, 30u);

    // the instance's used memory as the engine sees it at every release
    static std::vector<uint64_t> usedAtRelease;
    usedAtRelease.clear();
    ZUVPlugInListener *watcher = nullptr;
    ZUVPlugInEngine_addListener(
        &f.engine,
        [](ZUVPlugInEngine *, ZUVPlugInEntry *entry, uint32_t event, uintptr_t, uintptr_t) {
            if (event != kRelease) return;
            uint64_t sum = 0;
            for (xplLinkElem *e = entry->m_memory.m_next; e; e = e->m_next)
                sum += reinterpret_cast<ZUVPlugInMemBlock *>(e)->m_size;
            usedAtRelease.push_back(sum);
        },
        0, &watcher);

    hostRecord().printed.clear();
    reportedErrors().clear();
    ZUVPlugInEntry *instance = f.instance;
    ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&f.engine, instance), ZUVPLUGIN_NOERR);
    ASSERT_FALSE(reportedErrors().empty());
    EXPECT_EQ(reportedErrors().front().code, ZUVPLUGIN_MEMLEAK_ERR);
    EXPECT_EQ(reportedErrors().front().entry, instance);

    const std::string &printed = hostRecord().printed;
    const size_t detected = printed.find("*** plugin engine: memory leaks detected! ***\n");
    char header[64];
    std::snprintf(header, sizeof header, ">> MEMDUMP: plugin instance: %lx\n",
                  (unsigned long)reinterpret_cast<uintptr_t>(instance));
    const size_t dump = printed.find(header);
    const size_t block10 = printed.find("size: 10 bytes, allocated at: ");
    const size_t block20 = printed.find("size: 20 bytes, allocated at: ");
    const size_t totalLine = printed.find(">> total allocated: 30 bytes\n");
    const size_t freeing = printed.find("*** plugin engine: automatically freeing all memory leaks ***\n");
    for (size_t at : {detected, dump, block10, block20, totalLine, freeing}) ASSERT_NE(at, std::string::npos) << printed;
    EXPECT_TRUE(detected < dump && dump < block10 && block10 < block20 && block20 < totalLine && totalLine < freeing);
    EXPECT_NE(printed.find("TestPlugInServices.cpp"), std::string::npos) << "blocks carry the plug-in's source position";

    // both blocks went back through the host, and none remain
    EXPECT_EQ(f.valuesOf(kRelease).size(), 2u);
    EXPECT_EQ(usedAtRelease, (std::vector<uint64_t>{30, 20}));
    ASSERT_EQ(ZUVPlugInEngine_getUsedMemory(&f.engine, &total), ZUVPLUGIN_NOERR);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(f.engine.m_instances.m_count, 0u);
}

TEST(PlugInMemory, UsedMemoryIsCountedForInstancesOnly) {
    ServicesFixture f;
    void *p = nullptr;
    ASSERT_EQ(ZUVPlugInEnginePrv_memAlloc(f.master, 50, &p, __FILE__, __LINE__), ZUVPLUGIN_NOERR);
    uint64_t used = 0;
    EXPECT_EQ(ZUVPlugInEngine_getPlugInInstanceUsedMemory(f.master, &used), ZUVPLUGIN_NOT_AN_INSTANCE_ERR);
    EXPECT_EQ(ZUVPlugInEngine_getUsedMemory(&f.engine, &used), ZUVPLUGIN_NOERR);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(ZUVPlugInEngine_getPlugInInstanceUsedMemory(f.instance, nullptr), ZUVPLUGIN_PARAM_ERR);
    // the master's block is given back when the plug-in is freed (checked by the leak sanitizer)
}

TEST(PlugInMemory, CopyCompareAndFillGoThroughTheHost) {
    ServicesFixture f;
    char a[8] = "abcdefg", b[8] = "abcxefg";
    int32_t order = 0;
    EXPECT_EQ(ZUVPlugInEngine_memCmp(f.instance, a, b, 8, &order), ZUVPLUGIN_NOERR);
    EXPECT_LT(order, 0);
    EXPECT_EQ(ZUVPlugInEngine_memCmp(f.instance, a, b, 3, &order), ZUVPLUGIN_NOERR);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(ZUVPlugInEngine_memSet(f.instance, a, 0x141, 3), ZUVPLUGIN_NOERR); // the low byte only
    EXPECT_EQ(std::string(a), "AAAdefg");
    EXPECT_EQ(ZUVPlugInEngine_memCpy(f.instance, b, a, 4), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(b), "AAAdefg");
    EXPECT_EQ(ZUVPlugInEngine_memZero(f.instance, b, 2), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(b + 2), "Adefg");
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(hostRecord().count(kZUVHostMemset), 2u);
    EXPECT_EQ(hostRecord().count(kZUVHostMemcpy), 1u);

    EXPECT_EQ(ZUVPlugInEngine_memCpy(f.instance, nullptr, a, 1), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEngine_memCmp(f.instance, a, b, 1, nullptr), ZUVPLUGIN_PARAM_ERR);
    hostRecord().refuse = kZUVHostMemcpy;
    EXPECT_EQ(ZUVPlugInEngine_memCpy(f.instance, b, a, 1), ZUVPLUGIN_MMGR_ERR);
}
