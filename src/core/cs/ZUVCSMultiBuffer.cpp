/*
 * Keeps an array of reusable memory blocks and lends them out in turn. An entry is in use exactly
 * while its link is in m_list, which also keeps the lent entries in order of allocation until a
 * resize. Callers hold plain block pointers, and releasing one searches the array for the entry
 * with that address. With the thread-safe option, one recursive mutex covers the array, the list
 * and m_lastIndex, and callers can hold it across several calls with the lock and unlock
 * functions.
 */
#include "core/cs/ZUVCSMultiBuffer.h"

#include "core/cs/ZUVCoreServices.h"

namespace {

// The size in bytes of the block an entry starts with and is cut back to by
// zuvCSMultiBuffer_compact.
constexpr uint32_t kEmptyBlockSize = 4;

// Holds the multi-buffer's lock for a scope when it is thread-safe.
class Locked {
  public:
    explicit Locked(ZUVCSMultiBuffer *mb) : mb_(mb) {
        if (mb_->m_options & ZUVCS_MULTIBUFFER_THREAD_SAFE) zuvCSMutex_lock(&mb_->m_lock);
    }
    // Reads the options again, so they must not change while a Locked is alive.
    ~Locked() {
        if (mb_->m_options & ZUVCS_MULTIBUFFER_THREAD_SAFE) zuvCSMutex_unlock(&mb_->m_lock);
    }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

  private:
    ZUVCSMultiBuffer *mb_;
};

// Relies on m_link standing at the start of the entry.
ZUVCSBufferEntry *entryOf(xplLinkElem *elem) { return reinterpret_cast<ZUVCSBufferEntry *>(elem); }

bool inUse(const ZUVCSBufferEntry &entry) { return entry.m_link.m_list != nullptr; }

// The first free entry with an index in [from, to), or -1.
int64_t findFree(const ZUVCSMultiBuffer *mb, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i)
        if (!inUse(mb->m_buffers[i])) return i;
    return -1;
}

// Matches only the exact start of a block, and looks at free entries as well as those in use.
int64_t findByBlock(const ZUVCSMultiBuffer *mb, const void *block) {
    for (uint32_t i = 0; i < mb->m_count; ++i)
        if (mb->m_buffers[i].m_mem_ptr.m_buffer == block) return i;
    return -1;
}

void freeEntries(ZUVCSBufferEntry *entries, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) zuvCSBufferEntry_free(&entries[i]);
}

// A new array of count entries; entries from `initFrom` on get fresh blocks,
// those before are left for the caller to fill. Null on failure.
ZUVErr newEntries(uint32_t count, uint32_t initFrom, ZUVCSBufferEntry **out) {
    *out = nullptr;
    if (count == 0) return ZUVPLUGIN_NOERR;
    auto *entries = static_cast<ZUVCSBufferEntry *>(xpl_zeromalloc(size_t(count) * sizeof(ZUVCSBufferEntry)));
    if (!entries) return ZUVPLUGIN_MEMALLOC_ERR;
    for (uint32_t i = initFrom; i < count; ++i) {
        ZUVErr err = zuvCSBufferEntry_init(&entries[i]);
        if (ZUV_FAILED(err)) {
            // Only entries from initFrom up to the failed one have blocks from here; the earlier
            // ones are still zero.
            freeEntries(entries, initFrom, i);
            xpl_free(entries);
            return err;
        }
    }
    *out = entries;
    return ZUVPLUGIN_NOERR;
}

} // namespace

ZUVErr zuvCSBufferEntry_init(ZUVCSBufferEntry *entry) {
    ZUVCS_REQUIRE(entry);
    xpl_memzero(entry, sizeof *entry);
    return xplMemPtr_init(&entry->m_mem_ptr, kEmptyBlockSize) == XPL_NOERR ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MEMALLOC_ERR;
}

ZUVErr zuvCSBufferEntry_free(ZUVCSBufferEntry *entry) {
    ZUVCS_REQUIRE(entry);
    // Unlinked first, so that the list never points at an entry whose block is gone.
    xplLinkElem_unlink(&entry->m_link);
    xplMemPtr_free(&entry->m_mem_ptr);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMultiBuffer_init(ZUVCSMultiBuffer *mb, uint32_t count, uint32_t options) {
    ZUVCS_REQUIRE(mb);
    xpl_memzero(mb, sizeof *mb);
    mb->m_options = options;
    if (options & ZUVCS_MULTIBUFFER_THREAD_SAFE) {
        // Recursive because zuvCSMultiBuffer_releaseBuffer calls the find function while holding
        // the lock, and because a caller inside zuvCSMultiBuffer_lock can call the other
        // functions.
        ZUVErr err = zuvCSMutex_init(&mb->m_lock, ZUVCS_MUTEX_RECURSIVE);
        if (ZUV_FAILED(err)) {
            mb->m_options = 0;
            return err;
        }
    }
    mb->m_lastIndex = -1;
    ZUVErr err = newEntries(count, 0, &mb->m_buffers);
    if (ZUV_FAILED(err)) {
        zuvCSMutex_free(&mb->m_lock);
        xpl_memzero(mb, sizeof *mb);
        return err;
    }
    mb->m_count = count;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMultiBuffer_allocateBuffer(ZUVCSMultiBuffer *mb, uint32_t size, void **outBlock) {
    ZUVCS_REQUIRE(mb && outBlock);
    Locked locked(mb);
    // The search begins after the last entry lent, so a block just released is not the first to be
    // reused. With 4 entries and m_lastIndex 2 it tries 3, then 0 to 2; with m_lastIndex 3 it
    // starts over at 0 and one pass covers all.
    uint32_t start = mb->m_lastIndex < 0 ? 0 : uint32_t(mb->m_lastIndex) + 1;
    if (start >= mb->m_count) start = 0;
    int64_t found = findFree(mb, start, mb->m_count);
    if (found < 0 && start > 0) found = findFree(mb, 0, start);
    if (found < 0) {
        mb->m_lastIndex = -1;
        return ZUVPLUGIN_BUFFERS_EXHAUSTED_ERR;
    }
    ZUVCSBufferEntry &entry = mb->m_buffers[found];
    // Resized before it is linked, so on failure the entry stays free and m_lastIndex is
    // unchanged.
    if (xplMemPtr_realloc(&entry.m_mem_ptr, size) != XPL_NOERR) return ZUVPLUGIN_MEMALLOC_ERR;
    mb->m_lastIndex = static_cast<int32_t>(found);
    xplLinkList_appendElem(&mb->m_list, &entry.m_link);
    *outBlock = entry.m_mem_ptr.m_buffer;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMultiBuffer_findEntryByMemPtr(ZUVCSMultiBuffer *mb, void *block, uint32_t *outIndex,
                                          ZUVCSBufferEntry **outEntry) {
    ZUVCS_REQUIRE(mb && block && outEntry);
    Locked locked(mb);
    const int64_t index = findByBlock(mb, block);
    if (index < 0) return ZUVPLUGIN_NO_BUFFER_ERR;
    if (outIndex) *outIndex = static_cast<uint32_t>(index);
    *outEntry = &mb->m_buffers[index];
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMultiBuffer_releaseBuffer(ZUVCSMultiBuffer *mb, void *block, uint32_t *outIndex) {
    ZUVCS_REQUIRE(mb && block);
    Locked locked(mb);
    ZUVCSBufferEntry *entry = nullptr;
    ZUVErr err = zuvCSMultiBuffer_findEntryByMemPtr(mb, block, outIndex, &entry);
    if (ZUV_FAILED(err)) return err;
    // Only the link goes; the block keeps its size for the next allocation until a compact shrinks
    // it.
    xplLinkList_removeElem(&mb->m_list, &entry->m_link);
    return ZUVPLUGIN_NOERR;
}

// The head is the entry lent longest ago, or the lowest index in use just after a resize. Only a
// remove value of exactly 1 takes it off the list. It then counts as free, so another thread can
// be given its block unless the caller holds zuvCSMultiBuffer_lock while reading it.
ZUVErr zuvCSMultiBuffer_getHeadEntry(ZUVCSMultiBuffer *mb, ZUVCSBufferEntry **outEntry, int32_t remove) {
    ZUVCS_REQUIRE(mb && outEntry);
    Locked locked(mb);
    if (!mb->m_list.m_next) return ZUVPLUGIN_NO_BUFFER_ERR;
    ZUVCSBufferEntry *entry = entryOf(mb->m_list.m_next);
    if (remove == 1) xplLinkList_removeElem(&mb->m_list, &entry->m_link);
    *outEntry = entry;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMultiBuffer_getUsedCount(ZUVCSMultiBuffer *mb, uint32_t *outCount) {
    ZUVCS_REQUIRE(mb && outCount);
    Locked locked(mb);
    *outCount = mb->m_list.m_count;
    return ZUVPLUGIN_NOERR;
}

// The share of entries in use, from 0 to 1: 3 of 4 gives 0.75, and an empty array gives 0 without
// dividing.
ZUVErr zuvCSMultiBuffer_getUsage(ZUVCSMultiBuffer *mb, double *outUsage) {
    ZUVCS_REQUIRE(mb && outUsage);
    Locked locked(mb);
    *outUsage = mb->m_count ? double(mb->m_list.m_count) / double(mb->m_count) : 0.0;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMultiBuffer_compact(ZUVCSMultiBuffer *mb) {
    ZUVCS_REQUIRE(mb);
    Locked locked(mb);
    for (uint32_t i = 0; i < mb->m_count; ++i) {
        ZUVCSBufferEntry &entry = mb->m_buffers[i];
        // Blocks in use are left alone, as reallocating could move them away from the pointers
        // callers hold.
        if (inUse(entry) || entry.m_mem_ptr.m_size == kEmptyBlockSize) continue;
        if (xplMemPtr_forceRealloc(&entry.m_mem_ptr, kEmptyBlockSize) != XPL_NOERR) return ZUVPLUGIN_MEMALLOC_ERR;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMultiBuffer_resize(ZUVCSMultiBuffer *mb, uint32_t count) {
    ZUVCS_REQUIRE(mb);
    Locked locked(mb);
    if (count == mb->m_count) return ZUVPLUGIN_NOERR;
    // Going from 8 to 5 carries 5 entries and needs 5 to 7 to be free; going from 4 to 6 carries 4
    // and makes new blocks for 4 and 5.
    const uint32_t carried = count < mb->m_count ? count : mb->m_count;
    // Entries that go must not be in use: their blocks are still the caller's.
    for (uint32_t i = carried; i < mb->m_count; ++i)
        if (inUse(mb->m_buffers[i])) return ZUVPLUGIN_PARAM_ERR;
    ZUVCSBufferEntry *entries = nullptr;
    ZUVErr err = newEntries(count, carried, &entries);
    if (ZUV_FAILED(err)) return err;

    // From here on nothing fails: carry the blocks, rebuild the in-use list
    // in index order, free what is left over.
    ZUVCSBufferEntry *old = mb->m_buffers;
    const uint32_t oldCount = mb->m_count;
    // The old links point into the array about to be freed, so the list restarts empty and is
    // filled from the new entries.
    xpl_memzero(&mb->m_list, sizeof mb->m_list);
    for (uint32_t i = 0; i < carried; ++i) {
        // Ownership of the block moves with this copy, and its address stays the same, so pointers
        // lent to callers remain valid.
        entries[i].m_mem_ptr = old[i].m_mem_ptr;
        if (inUse(old[i])) xplLinkList_appendElem(&mb->m_list, &entries[i].m_link);
    }
    for (uint32_t i = carried; i < oldCount; ++i) xplMemPtr_free(&old[i].m_mem_ptr);
    xpl_free(old);
    mb->m_buffers = entries;
    mb->m_count = count;
    mb->m_lastIndex = -1;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMultiBuffer_lock(ZUVCSMultiBuffer *mb) {
    ZUVCS_REQUIRE(mb);
    return (mb->m_options & ZUVCS_MULTIBUFFER_THREAD_SAFE) ? zuvCSMutex_lock(&mb->m_lock) : ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMultiBuffer_unlock(ZUVCSMultiBuffer *mb) {
    ZUVCS_REQUIRE(mb);
    return (mb->m_options & ZUVCS_MULTIBUFFER_THREAD_SAFE) ? zuvCSMutex_unlock(&mb->m_lock) : ZUVPLUGIN_NOERR;
}

// Blocks until another thread that holds the lock lets go, then returns without keeping it. It
// does not wait when the calling thread is the holder or the buffer is not thread-safe.
ZUVErr zuvCSMultiBuffer_waitUnlock(ZUVCSMultiBuffer *mb) {
    ZUVErr err = zuvCSMultiBuffer_lock(mb);
    if (ZUV_FAILED(err)) return err;
    return zuvCSMultiBuffer_unlock(mb);
}

ZUVErr zuvCSMultiBuffer_free(ZUVCSMultiBuffer *mb) {
    ZUVCS_REQUIRE(mb);
    {
        Locked locked(mb);
        for (uint32_t i = 0; i < mb->m_count; ++i) {
            // Entries still in use are freed too, so no lent block may be touched after this.
            ZUVErr err = zuvCSBufferEntry_free(&mb->m_buffers[i]);
            if (ZUV_FAILED(err)) return err;
        }
        mb->m_lastIndex = -1;
        xplLinkList_free(&mb->m_list);
        xpl_free(mb->m_buffers);
        mb->m_buffers = nullptr;
        mb->m_count = 0;
    }
    // The inner scope has ended, so Locked has released the mutex before it is destroyed and
    // before the options it reads are cleared.
    if (mb->m_options & ZUVCS_MULTIBUFFER_THREAD_SAFE) zuvCSMutex_free(&mb->m_lock);
    xpl_memzero(mb, sizeof *mb);
    return ZUVPLUGIN_NOERR;
}
