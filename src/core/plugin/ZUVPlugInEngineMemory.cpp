// Managed memory of plug-in entries and the engine's memory services, all
// answered by the host through the memory host selectors.
#include "core/plugin/ZUVPlugInEngineMemory.h"

#include "core/plugin/ZUVPlugInEngineServicesPrv.h"

#include <cstring>
#include <vector>

namespace {

enum {
    kFnMemAlloc = 390,
    kFnMemRealloc = 391,
    kFnMemFree = 392,
    kFnMemDump = 393,
    kFnUsedMemory = 394,
    kFnMemServices = 395,
    kFnMemLeak = 396,
};

constexpr uint32_t kHeader = ZUVPLUGIN_MEM_HEADER_SIZE;
constexpr uint32_t kLargestSize = UINT32_MAX - kHeader;

constexpr auto engineOf = ZUVPlugInEnginePrv_engineOf;
constexpr auto askHost = ZUVPlugInEnginePrv_askHost;

void *userAddress(ZUVPlugInMemBlock *block) { return reinterpret_cast<uint8_t *>(block) + kHeader; }

constexpr auto announce = ZUVPlugInEnginePrv_announce;

// The engine's index of listed blocks (header address to owner), read and
// changed under the memory-list lock; none for an entry without engine.
std::unordered_map<uintptr_t, const ZUVPlugInEntry *> *blockIndex(const ZUVPlugInEntry *entry) {
    return entry && entry->m_engine && entry->m_engine->m_shared ? &entry->m_engine->m_shared->memoryBlocks
                                                                : nullptr;
}

// The live block of the entry with this user address. Only blocks listed on
// the entry itself are found, so an address inside a block, of another entry
// or already given back is refused without touching memory the engine does
// not own. Without an engine the entry's own list is read, from both ends.
ZUVPlugInMemBlock *findBlock(ZUVPlugInEntry *entry, const void *address) {
    const uintptr_t wanted = uintptr_t(address) - kHeader;
    if (auto *index = blockIndex(entry)) {
        auto found = index->find(wanted);
        return found != index->end() && found->second == entry ? reinterpret_cast<ZUVPlugInMemBlock *>(wanted)
                                                                : nullptr;
    }
    xplLinkElem *front = entry->m_memory.m_next, *back = entry->m_memory.m_prev;
    while (front && back) {
        if (uintptr_t(front) == wanted) return reinterpret_cast<ZUVPlugInMemBlock *>(front);
        if (uintptr_t(back) == wanted) return reinterpret_cast<ZUVPlugInMemBlock *>(back);
        if (front == back || front->m_next == back) break;
        front = front->m_next;
        back = back->m_prev;
    }
    return nullptr;
}

// Index upkeep, under the memory-list lock.
void indexBlock(ZUVPlugInEntry *entry, const ZUVPlugInMemBlock *block) {
    if (auto *index = blockIndex(entry)) (*index)[uintptr_t(block)] = entry;
}
void unindexBlock(ZUVPlugInEntry *entry, const ZUVPlugInMemBlock *block) {
    if (auto *index = blockIndex(entry)) index->erase(uintptr_t(block));
}

ZUVPlugInMemBlock *managedBlock(ZUVPlugInEntry *entry, const void *address) {
    ZUVPlugInMemBlock *block = findBlock(entry, address);
    return block && block->m_tag == ZUVPLUGIN_MEM_TAG ? block : nullptr;
}

void tag(ZUVPlugInMemBlock *block, uint32_t size, const char *file, uint32_t line) {
    block->m_tag = ZUVPLUGIN_MEM_TAG;
    block->m_size = size;
    block->m_file = file;
    block->m_line = line;
}

// Lists a fresh block from the host and hands out its user address.
ZUVErr adopt(ZUVPlugInEntry *entry, void *memory, uint32_t size, void **outAddress, const char *file, uint32_t line) {
    auto *block = static_cast<ZUVPlugInMemBlock *>(memory);
    std::memset(static_cast<void *>(block), 0, kHeader);
    tag(block, size, file, line);
    {
        ZUVPlugInMemoryListLock lock(entry);
        xplLinkList_appendElem(&entry->m_memory, &block->m_link);
        indexBlock(entry, block);
    }
    announce(entry, kZUVPlugInEventAllocMemory, block);
    *outAddress = userAddress(block);
    return ZUVPLUGIN_NOERR;
}

ZUVErr allocFailed(ZUVPlugInEntry *entry, int32_t function) {
    return ZUV_REPORT(engineOf(entry), entry, ZUVPLUGIN_MEMALLOC_ERR, function);
}

} // namespace

// ---- managed blocks ------------------------------------------------------------------------

ZUVErr ZUVPlugInEnginePrv_memAlloc(ZUVPlugInEntry *entry, uint32_t size, void **outAddress, const char *file,
                                   uint32_t line) {
    if (outAddress) *outAddress = nullptr;
    if (!entry || !outAddress) return ZUV_REPORT(engineOf(entry), entry, ZUVPLUGIN_PARAM_ERR, kFnMemAlloc);
    if (size > kLargestSize) return allocFailed(entry, kFnMemAlloc);
    xplMallocParam request;
    std::memset(&request, 0, sizeof request);
    request.m_size = size + kHeader;
    if (askHost(entry, kZUVHostMalloc, &request) != ZUVPLUGIN_NOERR || !request.m_result)
        return allocFailed(entry, kFnMemAlloc);
    return adopt(entry, request.m_result, size, outAddress, file, line);
}

ZUVErr ZUVPlugInEnginePrv_memZalloc(ZUVPlugInEntry *entry, uint32_t size, void **outAddress, const char *file,
                                    uint32_t line) {
    ZUVErr err = ZUVPlugInEnginePrv_memAlloc(entry, size, outAddress, file, line);
    if (err != ZUVPLUGIN_NOERR) return err;
    if ((err = ZUVPlugInEngine_memZero(entry, *outAddress, size)) != ZUVPLUGIN_NOERR) {
        // a block whose contents are not what was asked for is not handed out
        ZUVPlugInEngine_memFree(entry, *outAddress);
        *outAddress = nullptr;
    }
    return err;
}

ZUVErr ZUVPlugInEnginePrv_memCalloc(ZUVPlugInEntry *entry, uint32_t count, uint32_t size, void **outAddress,
                                    const char *file, uint32_t line) {
    if (outAddress) *outAddress = nullptr;
    if (!entry || !outAddress) return ZUV_REPORT(engineOf(entry), entry, ZUVPLUGIN_PARAM_ERR, kFnMemAlloc);
    const uint64_t total = uint64_t(count) * size;
    if (total > kLargestSize) return allocFailed(entry, kFnMemAlloc);
    // one zero-filled element covering header and bytes
    xplCallocParam request;
    std::memset(&request, 0, sizeof request);
    request.m_count = 1;
    request.m_elem_size = uint32_t(total) + kHeader;
    if (askHost(entry, kZUVHostCalloc, &request) != ZUVPLUGIN_NOERR || !request.m_result)
        return allocFailed(entry, kFnMemAlloc);
    return adopt(entry, request.m_result, uint32_t(total), outAddress, file, line);
}

ZUVErr ZUVPlugInEnginePrv_memRealloc(ZUVPlugInEntry *entry, uint32_t newSize, void *oldAddress, void **outAddress,
                                     const char *file, uint32_t line) {
    if (!entry || !oldAddress || !outAddress)
        return ZUV_REPORT(engineOf(entry), entry, ZUVPLUGIN_PARAM_ERR, kFnMemRealloc);
    // The list is held across the host's answer (the block moves while it is
    // linked); failures are reported and listeners told after it.
    auto relocate = [&]() -> ZUVPlugInMemBlock * {
        ZUVPlugInMemoryListLock lock(entry);
        ZUVPlugInMemBlock *block = managedBlock(entry, oldAddress);
        if (!block) return nullptr;
        *outAddress = nullptr;
        if (newSize > kLargestSize) return block;
        // the neighbours are taken now: the old header may be gone once the host has answered
        xplLinkElem *previous = block->m_link.m_prev, *next = block->m_link.m_next;
        xplReallocParam request;
        std::memset(&request, 0, sizeof request);
        request.m_ptr = block;
        request.m_size = newSize + kHeader;
        if (askHost(entry, kZUVHostRealloc, &request) != ZUVPLUGIN_NOERR || !request.m_result) return block;
        auto *moved = static_cast<ZUVPlugInMemBlock *>(request.m_result);
        unindexBlock(entry, block);
        indexBlock(entry, moved);
        // the block keeps its place in the list at its new address
        (previous ? previous->m_next : entry->m_memory.m_next) = &moved->m_link;
        (next ? next->m_prev : entry->m_memory.m_prev) = &moved->m_link;
        tag(moved, newSize, file, line);
        *outAddress = userAddress(moved);
        return moved;
    };
    ZUVPlugInMemBlock *block = relocate();
    if (!block) return ZUV_REPORT(engineOf(entry), entry, ZUVPLUGIN_MEM_NOT_MANAGED_ERR, kFnMemRealloc);
    if (!*outAddress) return allocFailed(entry, kFnMemRealloc);
    announce(entry, kZUVPlugInEventAllocMemory, block);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_memFree(ZUVPlugInEntry *entry, void *address) {
    if (!entry || !address || !entry->m_engine)
        return ZUV_REPORT(engineOf(entry), entry, ZUVPLUGIN_PARAM_ERR, kFnMemFree);
    // Listeners hear of the release while the block is still listed, but
    // outside the list lock (they may call into the engine); it is looked up
    // again for the unlink, so of two frees of one block only one gets past.
    auto listed = [&] {
        ZUVPlugInMemoryListLock lock(entry);
        return managedBlock(entry, address);
    };
    ZUVPlugInMemBlock *block = listed();
    if (block) announce(entry, kZUVPlugInEventReleaseMemory, block);
    {
        ZUVPlugInMemoryListLock lock(entry);
        if ((block = managedBlock(entry, address))) {
            xplLinkList_removeElem(&entry->m_memory, &block->m_link);
            unindexBlock(entry, block);
            std::memset(&block->m_link, 0, sizeof block->m_link);
            block->m_tag = 0;
        }
    }
    if (!block) return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_MEM_NOT_MANAGED_ERR, kFnMemFree);
    xplFreeParam request;
    std::memset(&request, 0, sizeof request);
    request.m_ptr = block;
    if (askHost(entry, kZUVHostFree, &request) != ZUVPLUGIN_NOERR)
        return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_MMGR_ERR, kFnMemFree);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_memFreeAll(ZUVPlugInEntry *entry) {
    if (!entry) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, kFnMemFree);
    auto firstBlock = [entry](uint32_t *outCount) {
        ZUVPlugInMemoryListLock lock(entry);
        *outCount = entry->m_memory.m_count;
        return reinterpret_cast<ZUVPlugInMemBlock *>(entry->m_memory.m_next);
    };
    uint32_t before = 0, after = 0;
    while (ZUVPlugInMemBlock *first = firstBlock(&before)) {
        ZUVErr err = ZUVPlugInEngine_memFree(entry, userAddress(first));
        firstBlock(&after);
        if (after >= before) return err; // nothing could be freed: stop rather than spin
    }
    return ZUVPLUGIN_NOERR;
}

void ZUVPlugInEnginePrv_forgetMemory(ZUVPlugInEntry *entry) {
    if (!entry) return;
    ZUVPlugInMemoryListLock lock(entry);
    ZUVPlugInEnginePrv_forEach<ZUVPlugInMemBlock>(entry->m_memory,
                                                  [&](ZUVPlugInMemBlock *block) { unindexBlock(entry, block); });
}

ZUVErr ZUVPlugInEngine_memDump(ZUVPlugInEntry *entry) {
    if (!entry) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, kFnMemDump);
    // the lines are made under the list lock and printed after it (the host may call into the engine)
    struct Line {
        const void *address;
        uint32_t size;
        const char *file;
        uint32_t line;
    };
    std::vector<Line> lines;
    {
        ZUVPlugInMemoryListLock lock(entry);
        ZUVPlugInEnginePrv_forEach<ZUVPlugInMemBlock>(entry->m_memory, [&](ZUVPlugInMemBlock *block) {
            lines.push_back({userAddress(block), block->m_size, block->m_file, block->m_line});
        });
    }
    ZUVPlugInEngine_printMessageF(entry, ">> MEMDUMP: plugin instance: %lx\n", (unsigned long)(uintptr_t)entry);
    uint64_t total = 0;
    for (const Line &l : lines) {
        ZUVPlugInEngine_printMessageF(entry, "\t>> block (%lx) size: %ld bytes, allocated at: %s, line: %d\n",
                                      (unsigned long)(uintptr_t)l.address, long(l.size),
                                      l.file ? l.file : "<unknown>", int(l.line));
        total += l.size;
    }
    ZUVPlugInEngine_printMessageF(entry, ">> total allocated: %ld bytes\n", long(total));
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getPlugInInstanceUsedMemory(ZUVPlugInEntry *instance, uint64_t *outTotal) {
    if (!instance || !instance->m_engine || !outTotal)
        return ZUV_REPORT(engineOf(instance), instance, ZUVPLUGIN_PARAM_ERR, kFnUsedMemory);
    ZUVErr err = ZUVPlugInEngine_isPlugInInstance(instance->m_engine, instance);
    if (err != ZUVPLUGIN_NOERR) return ZUV_REPORT(instance->m_engine, instance, err, kFnUsedMemory);
    uint64_t total = 0;
    ZUVPlugInMemoryListLock lock(instance);
    ZUVPlugInEnginePrv_forEach<ZUVPlugInMemBlock>(instance->m_memory,
                                                  [&](ZUVPlugInMemBlock *block) { total += block->m_size; });
    *outTotal = total;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getUsedMemory(ZUVPlugInEngine *engine, uint64_t *outTotal) {
    if (!engine || !outTotal) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, kFnUsedMemory);
    *outTotal = 0;
    ZUVPlugInEngineLockGuard lock(engine);
    for (xplLinkElem *e = engine->m_instances.m_next; e; e = e->m_next) {
        uint64_t used = 0;
        ZUVErr err = ZUVPlugInEngine_getPlugInInstanceUsedMemory(reinterpret_cast<ZUVPlugInEntry *>(e), &used);
        if (err != ZUVPLUGIN_NOERR) return err; // reported by the instance's count
        *outTotal += used;
    }
    return ZUVPLUGIN_NOERR;
}

uint32_t ZUVPlugInEnginePrv_reclaimLeakedMemory(ZUVPlugInEngine *engine, ZUVPlugInEntry *instance) {
    if (!instance) return 0;
    uint32_t leaked = 0;
    {
        ZUVPlugInMemoryListLock lock(instance);
        leaked = instance->m_memory.m_count;
    }
    if (leaked == 0) return 0;
    ZUV_REPORT(engine, instance, ZUVPLUGIN_MEMLEAK_ERR, kFnMemLeak);
    ZUVPlugInEngine_printMessage(instance, "*** plugin engine: memory leaks detected! ***\n");
    ZUVPlugInEngine_memDump(instance);
    ZUVPlugInEngine_printMessage(instance, "*** plugin engine: automatically freeing all memory leaks ***\n");
    ZUVPlugInEngine_memFreeAll(instance);
    return leaked;
}

// ---- copy, compare and fill ---------------------------------------------------------------------

namespace {
ZUVErr memoryService(ZUVPlugInEntry *entry, uint32_t selector, void *request) {
    if (askHost(entry, selector, request) != ZUVPLUGIN_NOERR)
        return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_MMGR_ERR, kFnMemServices);
    return ZUVPLUGIN_NOERR;
}
ZUVErr missing(ZUVPlugInEntry *entry) { return ZUV_REPORT(engineOf(entry), entry, ZUVPLUGIN_PARAM_ERR, kFnMemServices); }
} // namespace

ZUVErr ZUVPlugInEngine_memCpy(ZUVPlugInEntry *entry, void *destination, const void *source, uint32_t length) {
    if (!entry || !destination || !source) return missing(entry);
    xplMemcpyParam request;
    std::memset(&request, 0, sizeof request);
    request.m_dst = destination;
    request.m_src = source;
    request.m_size = length;
    return memoryService(entry, kZUVHostMemcpy, &request);
}

ZUVErr ZUVPlugInEngine_memCmp(ZUVPlugInEntry *entry, const void *first, const void *second, uint32_t length,
                              int32_t *outResult) {
    if (!entry || !first || !second || !outResult) return missing(entry);
    xplMemcmpParam request;
    std::memset(&request, 0, sizeof request);
    request.m_ptr1 = first;
    request.m_ptr2 = second;
    request.m_size = length;
    ZUVErr err = memoryService(entry, kZUVHostMemcmp, &request);
    if (err == ZUVPLUGIN_NOERR) *outResult = request.m_result;
    return err;
}

ZUVErr ZUVPlugInEngine_memSet(ZUVPlugInEntry *entry, void *destination, int32_t value, uint32_t length) {
    if (!entry || !destination) return missing(entry);
    xplMemsetParam request;
    std::memset(&request, 0, sizeof request);
    request.m_ptr = destination;
    request.m_value = value & 0xFF;
    request.m_size = length;
    return memoryService(entry, kZUVHostMemset, &request);
}

ZUVErr ZUVPlugInEngine_memZero(ZUVPlugInEntry *entry, void *destination, uint32_t length) {
    return ZUVPlugInEngine_memSet(entry, destination, 0, length);
}
