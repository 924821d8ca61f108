/*
 * Checks a byte ring buffer, a set of reusable memory blocks and a pool of fixed-size objects
 * through their C functions, looking at return codes as well as at the fields left behind. The
 * ring tests cover the overwrite and refuse modes and the history that stays readable after a
 * fetch, finishing with random traffic compared with a simple model. The multi-buffer tests follow
 * which entry the cyclic search picks next and how the list of used entries changes with release,
 * removal and resize. The pool tests cover exhaustion, the order of reuse and the callbacks. Each
 * structure is initialised before use and released at the end of its test.
 */
#include "core/cs/ZUVCSMemoryPool.h"
#include "core/cs/ZUVCSMultiBuffer.h"
#include "core/cs/ZUVCSRingBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds a rising run that makes lost or reordered bytes visible: bytes(2, 8) is 2 to 9. Values
// wrap from 255 to 0.
std::vector<uint8_t> bytes(uint8_t first, uint32_t count) {
    std::vector<uint8_t> v(count);
    for (uint32_t i = 0; i < count; ++i) v[i] = uint8_t(first + i);
    return v;
}

uint32_t freeBytes(ZUVCSRingBuffer *rb) {
    uint32_t n = 0;
    EXPECT_EQ(zuvCSRingBuffer_getFreeBytesAvailable(rb, &n), ZUVPLUGIN_NOERR);
    return n;
}

uint32_t fetchBytes(ZUVCSRingBuffer *rb) {
    uint32_t n = 0;
    EXPECT_EQ(zuvCSRingBuffer_getFetchBytesAvailable(rb, &n), ZUVPLUGIN_NOERR);
    return n;
}

} // namespace

// ---- ring buffer -----------------------------------------------------------------------

TEST(zuvCSRingBuffer, OverflowInBothModes) {
    for (uint32_t mode : {uint32_t(ZUVCS_RINGBUFFER_OVERWRITE), uint32_t(ZUVCS_RINGBUFFER_REFUSE)}) {
        ZUVCSRingBuffer rb;
        ASSERT_EQ(zuvCSRingBuffer_init(&rb, 8), ZUVPLUGIN_NOERR);
        zuvCSRingBuffer_setOperationMode(&rb, mode);
        auto first = bytes(1, 8);
        // Fills the ring completely: all 8 bytes of the capacity are usable, with no slot kept
        // empty.
        ASSERT_EQ(zuvCSRingBuffer_store(&rb, first.data(), 8), ZUVPLUGIN_NOERR);
        EXPECT_EQ(fetchBytes(&rb), 8u);
        EXPECT_EQ(freeBytes(&rb), 0u);
        EXPECT_EQ(rb.dataLost, 0) << "a store of exactly the free bytes loses nothing";

        uint8_t extra = 9;
        std::vector<uint8_t> out(8);
        if (mode == ZUVCS_RINGBUFFER_OVERWRITE) {
            // The store succeeds by dropping the oldest unread byte: 1 to 8 plus 9 leaves 2 to 9.
            // The only sign of the loss is dataLost.
            ASSERT_EQ(zuvCSRingBuffer_store(&rb, &extra, 1), ZUVPLUGIN_NOERR);
            EXPECT_EQ(rb.dataLost, 1);
            ASSERT_EQ(zuvCSRingBuffer_fetch(&rb, out.data(), 8), ZUVPLUGIN_NOERR);
            EXPECT_EQ(out, bytes(2, 8)) << "the last 8 bytes, in order";
            // The flag is not cleared by the fetch above; it takes an explicit reset.
            zuvCSRingBuffer_resetDataLostIndicator(&rb);
            EXPECT_EQ(rb.dataLost, 0);
        } else {
            // In this mode a store that does not fit is refused as a whole, so no data is lost and
            // the flag stays 0.
            EXPECT_EQ(zuvCSRingBuffer_store(&rb, &extra, 1), ZUVPLUGIN_BUFFER_FULL_ERR_ERR);
            EXPECT_EQ(rb.dataLost, 0);
            ASSERT_EQ(zuvCSRingBuffer_fetch(&rb, out.data(), 8), ZUVPLUGIN_NOERR);
            EXPECT_EQ(out, first) << "nothing was stored";
        }
        EXPECT_EQ(fetchBytes(&rb), 0u);
        zuvCSRingBuffer_dispose(&rb);
    }
}

TEST(zuvCSRingBuffer, LengthChecks) {
    ZUVCSRingBuffer rb;
    EXPECT_EQ(zuvCSRingBuffer_init(&rb, 1), ZUVPLUGIN_PARAM_ERR);
    ASSERT_EQ(zuvCSRingBuffer_init(&rb, 8), ZUVPLUGIN_NOERR);
    std::vector<uint8_t> big(9), out(9);
    // A length above the capacity could never be served, so it is a parameter error whatever the
    // ring holds. Asking for more than is unread, as below, is a different error that more data
    // can cure.
    EXPECT_EQ(zuvCSRingBuffer_store(&rb, big.data(), 9), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSRingBuffer_fetch(&rb, out.data(), 9), ZUVPLUGIN_PARAM_ERR);
    auto three = bytes(1, 3);
    zuvCSRingBuffer_store(&rb, three.data(), 3);
    EXPECT_EQ(zuvCSRingBuffer_fetch(&rb, out.data(), 4), ZUVPLUGIN_NOT_ENOUGH_DATA_ERR);
    EXPECT_EQ(fetchBytes(&rb), 3u) << "a refused fetch consumes nothing";
    // The arguments are length, then offset. Offset 2 plus length 2 needs 4 bytes and only 3 are
    // stored; with offset 1 the read ends exactly at the last byte.
    EXPECT_EQ(zuvCSRingBuffer_readDataAtOffset(&rb, out.data(), 2, 2), ZUVPLUGIN_NOT_ENOUGH_DATA_ERR);
    EXPECT_EQ(zuvCSRingBuffer_readDataAtOffset(&rb, out.data(), 2, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    // Offset 4 plus length 5 is 9, beyond the capacity of 8, so this is a parameter error and not
    // a lack of data.
    EXPECT_EQ(zuvCSRingBuffer_readDataAtOffset(&rb, out.data(), 5, 4), ZUVPLUGIN_PARAM_ERR);
    float use = 0;
    EXPECT_EQ(zuvCSRingBuffer_getUtilization(&rb, &use), ZUVPLUGIN_NOERR);
    EXPECT_FLOAT_EQ(use, 3.0f / 8.0f);
    zuvCSRingBuffer_dispose(&rb);
}

TEST(zuvCSRingBuffer, HistoryAfterWrapShowsTheLastBytesWrittenEvenAfterFetches) {
    ZUVCSRingBuffer rb;
    ASSERT_EQ(zuvCSRingBuffer_init(&rb, 8), ZUVPLUGIN_NOERR);
    auto a = bytes(1, 6), b = bytes(7, 5);
    std::vector<uint8_t> out(8);
    zuvCSRingBuffer_store(&rb, a.data(), 6);
    // Leaves 5 and 6 unread, so the 5 bytes stored next make 7 unread. The ring wraps without
    // overwriting anything unread.
    zuvCSRingBuffer_fetch(&rb, out.data(), 4);
    zuvCSRingBuffer_store(&rb, b.data(), 5); // wraps
    EXPECT_EQ(rb.circulatedAtLeastOnce, 1);
    zuvCSRingBuffer_fetch(&rb, out.data(), 7);
    EXPECT_EQ(fetchBytes(&rb), 0u);
    // Once the ring has wrapped, the history is the last 8 bytes written, read or not. Of the 11
    // bytes written these are 4 to 11.
    ASSERT_EQ(zuvCSRingBuffer_readOldestData(&rb, out.data(), 8), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, bytes(4, 8));
    std::vector<uint8_t> tail(3);
    // Offsets count from the oldest byte of the history: 4 is at offset 0, so offset 5 starts at
    // 9.
    ASSERT_EQ(zuvCSRingBuffer_readDataAtOffset(&rb, tail.data(), 3, 5), ZUVPLUGIN_NOERR);
    EXPECT_EQ(tail, bytes(9, 3));
    zuvCSRingBuffer_dispose(&rb);
}

// Random stores, fetches and history reads against a plain model of the ring.
TEST(zuvCSRingBuffer, MatchesAModelUnderRandomTraffic) {
    // The fixed seed repeats the same sequence on every run, so the step number in a failure
    // message can be reproduced.
    std::mt19937 rng(7);
    for (uint32_t mode : {uint32_t(ZUVCS_RINGBUFFER_OVERWRITE), uint32_t(ZUVCS_RINGBUFFER_REFUSE)}) {
        const uint32_t cap = 13;
        ZUVCSRingBuffer rb;
        ASSERT_EQ(zuvCSRingBuffer_init(&rb, cap), ZUVPLUGIN_NOERR);
        zuvCSRingBuffer_setOperationMode(&rb, mode);
        // The model keeps two views: unread is what a fetch can still take, at most cap bytes,
        // while written keeps everything stored so that the history can be checked after fetches.
        std::deque<uint8_t> unread;
        std::vector<uint8_t> written;
        bool lost = false;
        uint8_t next = 0;
        for (int step = 0; step < 3000; ++step) {
            // Ranges from 0 to cap, so empty and full-size operations are covered and the length
            // itself is never out of range.
            const uint32_t len = rng() % (cap + 1);
            const uint32_t room = cap - uint32_t(unread.size());
            std::vector<uint8_t> buf(cap);
            switch (rng() % 3) {
            case 0: {
                for (uint32_t i = 0; i < len; ++i) buf[i] = next++;
                ZUVErr err = zuvCSRingBuffer_store(&rb, buf.data(), len);
                if (mode == ZUVCS_RINGBUFFER_REFUSE && len > room) {
                    ASSERT_EQ(err, ZUVPLUGIN_BUFFER_FULL_ERR_ERR);
                    // Takes back the values of the refused store, so the bytes that do get stored
                    // stay consecutive.
                    next = uint8_t(next - len);
                    // Leaves only the switch; the checks at the end of the step still run and
                    // confirm that the refusal changed nothing.
                    break;
                }
                ASSERT_EQ(err, ZUVPLUGIN_NOERR);
                // Sticky, like dataLost, which is never reset in this test. In refuse mode it
                // stays false, because a store larger than the room has already left the switch.
                lost = lost || len > room;
                for (uint32_t i = 0; i < len; ++i) {
                    unread.push_back(buf[i]);
                    written.push_back(buf[i]);
                }
                while (unread.size() > cap) unread.pop_front();
                break;
            }
            case 1: {
                ZUVErr err = zuvCSRingBuffer_fetch(&rb, buf.data(), len);
                if (len > unread.size()) {
                    ASSERT_EQ(err, ZUVPLUGIN_NOT_ENOUGH_DATA_ERR);
                    break;
                }
                ASSERT_EQ(err, ZUVPLUGIN_NOERR);
                for (uint32_t i = 0; i < len; ++i, unread.pop_front()) ASSERT_EQ(buf[i], unread.front()) << step;
                break;
            }
            default: {
                // Keeps offset plus length within cap, so a parameter error cannot occur. A length
                // of 13 leaves only offset 0.
                const uint32_t offset = rng() % (cap - len + 1);
                ZUVErr err = zuvCSRingBuffer_readDataAtOffset(&rb, buf.data(), len, offset);
                // The flag is set as soon as cap bytes have been written in total, so exactly 13
                // is enough.
                ASSERT_EQ(rb.circulatedAtLeastOnce != 0, written.size() >= cap) << step;
                if (rb.circulatedAtLeastOnce) {
                    ASSERT_EQ(err, ZUVPLUGIN_NOERR);
                    // The history begins cap bytes before the end of written. With 20 bytes
                    // written and offset 2, the first byte compared is written[20 - 13 + 2], which
                    // is written[9]. The index cannot go below zero, as the check above ensures at
                    // least cap bytes.
                    for (uint32_t i = 0; i < len; ++i) ASSERT_EQ(buf[i], written[written.size() - cap + offset + i]);
                } else if (offset + len > unread.size()) {
                    ASSERT_EQ(err, ZUVPLUGIN_NOT_ENOUGH_DATA_ERR);
                } else {
                    ASSERT_EQ(err, ZUVPLUGIN_NOERR);
                    // Before the ring has filled once, offsets count from the oldest unread byte
                    // and fetched bytes are no longer reachable.
                    for (uint32_t i = 0; i < len; ++i) ASSERT_EQ(buf[i], unread[offset + i]);
                }
            }
            }
            ASSERT_EQ(fetchBytes(&rb), unread.size()) << step;
            ASSERT_EQ(rb.dataLost, lost ? 1 : 0) << step;
        }
        zuvCSRingBuffer_dispose(&rb);
    }
}

TEST(zuvCSRingBuffer, PrintShowsTheFields) {
    ZUVCSRingBuffer rb;
    ASSERT_EQ(zuvCSRingBuffer_init(&rb, 16), ZUVPLUGIN_NOERR);
    testing::internal::CaptureStdout();
    zuvCSRingBuffer_print(&rb);
    std::string text = testing::internal::GetCapturedStdout();
    // Only fixed pieces of the output are compared; the values printed for buffer_end and head are
    // left out.
    EXPECT_NE(text.find("\n===\nbuffer_end["), std::string::npos);
    EXPECT_NE(text.find("]\ncapacity[16]\nhead["), std::string::npos);
    EXPECT_NE(text.find("circulatedAtLeastOnce[0]\ncirculating[0]\ndataLost[0]\nopMode[0]\n"), std::string::npos);
    uint8_t b[4] = {};
    EXPECT_EQ(zuvCSRingBuffer_storeKeepTrying(&rb, b, 4, 1000), ZUVPLUGIN_NOERR);
    // 17 bytes can never fit into 16, so the call refuses at once and does not keep trying.
    EXPECT_EQ(zuvCSRingBuffer_storeKeepTrying(&rb, b, 17, 1000), ZUVPLUGIN_PARAM_ERR);
    zuvCSRingBuffer_dispose(&rb);
}

// ---- multi-buffer ----------------------------------------------------------------------

TEST(zuvCSMultiBuffer, CyclicAllocationReleaseAndExhaustion) {
    ZUVCSMultiBuffer mb;
    ASSERT_EQ(zuvCSMultiBuffer_init(&mb, 3, 0), ZUVPLUGIN_NOERR);
    void *block[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(zuvCSMultiBuffer_allocateBuffer(&mb, 16, &block[i]), ZUVPLUGIN_NOERR);
        EXPECT_EQ(block[i], mb.m_buffers[i].m_mem_ptr.m_buffer) << i;
    }
    // Starts at a value that is no valid index, so the check shows that the release wrote it.
    uint32_t index = 99;
    ASSERT_EQ(zuvCSMultiBuffer_releaseBuffer(&mb, block[1], &index), ZUVPLUGIN_NOERR);
    EXPECT_EQ(index, 1u);
    void *again = nullptr;
    // The last allocation was entry 2, so the search wraps round, passes entry 0, still in use,
    // and takes entry 1.
    ASSERT_EQ(zuvCSMultiBuffer_allocateBuffer(&mb, 16, &again), ZUVPLUGIN_NOERR);
    EXPECT_EQ(again, block[1]);
    EXPECT_EQ(mb.m_lastIndex, 1);
    void *none = nullptr;
    EXPECT_EQ(zuvCSMultiBuffer_allocateBuffer(&mb, 16, &none), ZUVPLUGIN_BUFFERS_EXHAUSTED_ERR);
    EXPECT_EQ(mb.m_lastIndex, -1) << "the next search starts at index 0";
    // Entries 2 and 0 are now both free. A search going on from entry 1 would take 2; entry 0
    // comes back because the failed allocation reset the start.
    ASSERT_EQ(zuvCSMultiBuffer_releaseBuffer(&mb, block[2], nullptr), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSMultiBuffer_releaseBuffer(&mb, block[0], nullptr), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSMultiBuffer_allocateBuffer(&mb, 16, &again), ZUVPLUGIN_NOERR);
    EXPECT_EQ(again, block[0]);

    int stranger;
    EXPECT_EQ(zuvCSMultiBuffer_releaseBuffer(&mb, &stranger, nullptr), ZUVPLUGIN_NO_BUFFER_ERR);
    // Entries 0 and 1 are still allocated here; freeing the whole set does not require them to be
    // released first.
    EXPECT_EQ(zuvCSMultiBuffer_free(&mb), ZUVPLUGIN_NOERR);
    EXPECT_EQ(mb.m_buffers, nullptr);
}

TEST(zuvCSMultiBuffer, HeadEntriesComeInAllocationOrderAndBlocksGrowAndCompact) {
    ZUVCSMultiBuffer mb;
    ASSERT_EQ(zuvCSMultiBuffer_init(&mb, 4, ZUVCS_MULTIBUFFER_THREAD_SAFE), ZUVPLUGIN_NOERR);
    // An entry has a small block of 4 bytes even before its first allocation; allocating more
    // makes it grow.
    EXPECT_EQ(mb.m_buffers[0].m_mem_ptr.m_size, 4u);
    void *a, *b, *c;
    zuvCSMultiBuffer_allocateBuffer(&mb, 1000, &a);
    zuvCSMultiBuffer_allocateBuffer(&mb, 10, &b);
    std::memset(a, 0xAB, 1000);
    zuvCSMultiBuffer_releaseBuffer(&mb, a, nullptr);
    zuvCSMultiBuffer_allocateBuffer(&mb, 10, &c); // entry 2: the search goes on after the last one
    uint32_t used = 0;
    double usage = 0;
    zuvCSMultiBuffer_getUsedCount(&mb, &used);
    zuvCSMultiBuffer_getUsage(&mb, &usage);
    EXPECT_EQ(used, 2u);
    EXPECT_DOUBLE_EQ(usage, 0.5);

    // The last argument decides whether the head entry is only looked at (0) or also taken off the
    // list (1), so b comes up twice. The released entry of a is no longer on the list.
    ZUVCSBufferEntry *head = nullptr;
    ASSERT_EQ(zuvCSMultiBuffer_getHeadEntry(&mb, &head, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(head->m_mem_ptr.m_buffer, b);
    ASSERT_EQ(zuvCSMultiBuffer_getHeadEntry(&mb, &head, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(head->m_mem_ptr.m_buffer, b);
    ASSERT_EQ(zuvCSMultiBuffer_getHeadEntry(&mb, &head, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(head->m_mem_ptr.m_buffer, c);
    // The list is empty although b and c were never released: taking an entry off the list is not
    // a release.
    EXPECT_EQ(zuvCSMultiBuffer_getHeadEntry(&mb, &head, 1), ZUVPLUGIN_NO_BUFFER_ERR);

    uint32_t index = 0;
    ZUVCSBufferEntry *entry = nullptr;
    // The lookup also finds free entries: a was released above and its block is still attached to
    // entry 0.
    ASSERT_EQ(zuvCSMultiBuffer_findEntryByMemPtr(&mb, a, &index, &entry), ZUVPLUGIN_NOERR);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(entry->m_mem_ptr.m_size, 1000u) << "the block stays with its entry";
    // Compacting shrinks the block of the free entry 0 from 1000 bytes back to the initial 4.
    EXPECT_EQ(zuvCSMultiBuffer_compact(&mb), ZUVPLUGIN_NOERR);
    EXPECT_EQ(mb.m_buffers[0].m_mem_ptr.m_size, 4u);
    EXPECT_EQ(zuvCSMultiBuffer_waitUnlock(&mb), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSMultiBuffer_free(&mb), ZUVPLUGIN_NOERR);
}

TEST(zuvCSMultiBuffer, ResizeCarriesEntriesAndRefusesToDropOnesInUse) {
    ZUVCSMultiBuffer mb;
    ASSERT_EQ(zuvCSMultiBuffer_init(&mb, 3, 0), ZUVPLUGIN_NOERR);
    void *blocks[3];
    for (auto &b : blocks) zuvCSMultiBuffer_allocateBuffer(&mb, 8, &b);
    // Marks the content of block 2, to show below that resizing keeps both the block's address and
    // its bytes.
    std::strcpy(static_cast<char *>(blocks[2]), "clip");
    zuvCSMultiBuffer_releaseBuffer(&mb, blocks[0], nullptr);

    ASSERT_EQ(zuvCSMultiBuffer_resize(&mb, 5), ZUVPLUGIN_NOERR);
    EXPECT_EQ(mb.m_count, 5u);
    // Growing restarts the search at index 0, which is why the next allocation takes entry 0 and
    // not one of the new entries.
    EXPECT_EQ(mb.m_lastIndex, -1);
    EXPECT_EQ(mb.m_list.m_count, 2u);
    uint32_t index = 0;
    ZUVCSBufferEntry *entry = nullptr;
    ASSERT_EQ(zuvCSMultiBuffer_findEntryByMemPtr(&mb, blocks[2], &index, &entry), ZUVPLUGIN_NOERR);
    EXPECT_EQ(index, 2u);
    EXPECT_STREQ(static_cast<char *>(entry->m_mem_ptr.m_buffer), "clip");
    // Each entry's link points back to its list, so entries carried over have to be linked to the
    // list of the resized set.
    EXPECT_EQ(entry->m_link.m_list, &mb.m_list);
    void *fresh = nullptr;
    ASSERT_EQ(zuvCSMultiBuffer_allocateBuffer(&mb, 8, &fresh), ZUVPLUGIN_NOERR);
    EXPECT_EQ(fresh, blocks[0]) << "entry 0 was free and is found first";

    // Shrinking to 2 would drop entries 2 to 4. With one of them in use the call refuses and
    // leaves the count at 5.
    EXPECT_EQ(zuvCSMultiBuffer_resize(&mb, 2), ZUVPLUGIN_PARAM_ERR) << "entry 2 is in use";
    EXPECT_EQ(mb.m_count, 5u);
    zuvCSMultiBuffer_releaseBuffer(&mb, blocks[2], nullptr);
    ASSERT_EQ(zuvCSMultiBuffer_resize(&mb, 2), ZUVPLUGIN_NOERR);
    EXPECT_EQ(mb.m_count, 2u);
    ZUVCSBufferEntry *head = nullptr;
    // By allocation order entry 1 would be the head, since entry 0 was allocated again later.
    // Resizing rebuilds the list by index and so puts entry 0 first.
    ASSERT_EQ(zuvCSMultiBuffer_getHeadEntry(&mb, &head, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(head, &mb.m_buffers[0]) << "rebuilt in index order";
    EXPECT_EQ(zuvCSMultiBuffer_resize(&mb, 0), ZUVPLUGIN_PARAM_ERR);
    zuvCSMultiBuffer_free(&mb);
}

TEST(zuvCSMultiBuffer, ThreadSafeBufferServesSeveralThreads) {
    ZUVCSMultiBuffer mb;
    ASSERT_EQ(zuvCSMultiBuffer_init(&mb, 4, ZUVCS_MULTIBUFFER_THREAD_SAFE), ZUVPLUGIN_NOERR);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop variable changes while the threads
    // run. It also gives each thread its own block size and fill value.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&mb, t] {
            for (int i = 0; i < 2000; ++i) {
                void *block = nullptr;
                // A failed allocation only skips the round: there is no block to release then, and
                // the final count is unaffected.
                if (zuvCSMultiBuffer_allocateBuffer(&mb, 16 + t, &block) != ZUVPLUGIN_NOERR) continue;
                std::memset(block, t, 16 + t);
                EXPECT_EQ(zuvCSMultiBuffer_releaseBuffer(&mb, block, nullptr), ZUVPLUGIN_NOERR);
            }
        });
    // All threads must have ended before the count is read; every successful allocation was paired
    // with a release, so it has to be 0.
    for (auto &t : threads) t.join();
    uint32_t used = 99;
    zuvCSMultiBuffer_getUsedCount(&mb, &used);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(zuvCSMultiBuffer_free(&mb), ZUVPLUGIN_NOERR);
}

// ---- memory pool -----------------------------------------------------------------------

namespace {
struct Clip {
    xplLinkElem link; // room for the pool's link while the object is free
    uint32_t frames;
    char name[20];
};
// The callbacks are plain functions, so they count in globals, which the test using them has to
// reset first.
int g_allocated = 0, g_freed = 0;
ZUVErr failingSetUp(void *) {
    ++g_allocated;
    return ZUVPLUGIN_GENERIC_ERR;
}
void countTearDown(void *) { ++g_freed; }
} // namespace

TEST(zuvCSMemoryPool, ExhaustionAndHeapOverflow) {
    // The pool holds two objects, so the third request decides: without external objects it fails,
    // with them it comes from outside the pool.
    for (int32_t allowExternal : {0, 1}) {
        ZUVCSMemoryPool pool;
        ASSERT_EQ(zuvCSMemoryPool_init(&pool, 2, sizeof(Clip), allowExternal, nullptr, nullptr), ZUVPLUGIN_NOERR);
        void *a = nullptr, *b = nullptr, *c = nullptr;
        ASSERT_EQ(zuvCSMemoryPool_allocObject(&pool, &a), ZUVPLUGIN_NOERR);
        ASSERT_EQ(zuvCSMemoryPool_allocObject(&pool, &b), ZUVPLUGIN_NOERR);
        if (!allowExternal) {
            EXPECT_EQ(zuvCSMemoryPool_allocObject(&pool, &c), ZUVPLUGIN_MEMALLOC_ERR);
        } else {
            ASSERT_EQ(zuvCSMemoryPool_allocObject(&pool, &c), ZUVPLUGIN_NOERR);
            EXPECT_EQ(pool.m_externalObjects, 1u);
            // The external object goes through the same free function; the count shows that the
            // pool tells it from its own.
            EXPECT_EQ(zuvCSMemoryPool_freeObject(&pool, c), ZUVPLUGIN_NOERR);
            EXPECT_EQ(pool.m_externalObjects, 0u);
        }
        zuvCSMemoryPool_freeObject(&pool, a);
        zuvCSMemoryPool_freeObject(&pool, b);
        EXPECT_EQ(zuvCSMemoryPool_free(&pool), ZUVPLUGIN_NOERR);
    }
}

TEST(zuvCSMemoryPool, FreedObjectsComeBackLastAndZeroed) {
    ZUVCSMemoryPool pool;
    ASSERT_EQ(zuvCSMemoryPool_init(&pool, 3, sizeof(Clip), 0, nullptr, nullptr), ZUVPLUGIN_NOERR);
    void *a, *b, *c, *d;
    zuvCSMemoryPool_allocObject(&pool, &a);
    zuvCSMemoryPool_allocObject(&pool, &b);
    EXPECT_EQ(static_cast<uint8_t *>(b) - static_cast<uint8_t *>(a), ptrdiff_t(sizeof(Clip))) << "address order";
    std::strcpy(static_cast<Clip *>(a)->name, "promo");
    // A freed object goes to the end of the free list, behind the third object, which was never
    // handed out. The next allocation therefore takes the third and the one after that takes a
    // again.
    zuvCSMemoryPool_freeObject(&pool, a);
    zuvCSMemoryPool_allocObject(&pool, &c);
    EXPECT_NE(c, a) << "an object that was free already comes first";
    zuvCSMemoryPool_allocObject(&pool, &d);
    EXPECT_EQ(d, a);
    const Clip zero{};
    // Compares the whole object, so both the old name and the link the pool kept in it while it
    // was free must have been cleared.
    EXPECT_EQ(std::memcmp(d, &zero, sizeof zero), 0);

    // Points into the pool but not at the start of an object, so it is refused and b stays
    // allocated.
    EXPECT_EQ(zuvCSMemoryPool_freeObject(&pool, static_cast<uint8_t *>(b) + 1), ZUVPLUGIN_PARAM_ERR);
#ifdef NDEBUG
    // All three objects are out at this point. The refusal leaves the pool intact, so they can
    // still be returned below.
    EXPECT_EQ(zuvCSMemoryPool_free(&pool), ZUVPLUGIN_PARAM_ERR) << "objects are still out";
    EXPECT_NE(pool.m_poolStart, nullptr);
#endif
    // a is missing from the list because d is the same object; freeing both would return it twice.
    for (void *o : {b, c, d}) zuvCSMemoryPool_freeObject(&pool, o);
    EXPECT_EQ(zuvCSMemoryPool_free(&pool), ZUVPLUGIN_NOERR);
    EXPECT_EQ(pool.m_poolStart, nullptr);
}

TEST(zuvCSMemoryPool, CallbacksAndArgumentChecks) {
    ZUVCSMemoryPool pool;
    // A free object must have room for the pool's link, so one byte less than the link is refused.
    EXPECT_EQ(zuvCSMemoryPool_init(&pool, 2, sizeof(xplLinkElem) - 1, 0, nullptr, nullptr), ZUVPLUGIN_PARAM_ERR);
#ifdef NDEBUG
    EXPECT_EQ(zuvCSMemoryPool_init(&pool, 0, sizeof(Clip), 0, nullptr, nullptr), ZUVPLUGIN_PARAM_ERR);
#else
    // Without NDEBUG a pool size of zero hits an assertion instead of returning an error, so the
    // two builds need different checks.
    EXPECT_DEATH(zuvCSMemoryPool_init(&pool, 0, sizeof(Clip), 0, nullptr, nullptr), "poolSize > 0");
#endif
    g_allocated = g_freed = 0;
    ASSERT_EQ(zuvCSMemoryPool_init(&pool, 1, sizeof(Clip), 1, failingSetUp, countTearDown), ZUVPLUGIN_NOERR);
    void *object = nullptr;
    // The error of the set-up callback is passed on, but the object is handed out nevertheless.
    // The caller therefore still has to free it, or the pool could not be freed.
    EXPECT_EQ(zuvCSMemoryPool_allocObject(&pool, &object), ZUVPLUGIN_GENERIC_ERR);
    ASSERT_NE(object, nullptr) << "handed out all the same";
    // A count of 1 shows that set-up runs when an object is allocated and not also when the pool
    // is created.
    EXPECT_EQ(g_allocated, 1);
    zuvCSMemoryPool_freeObject(&pool, object);
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(zuvCSMemoryPool_free(&pool), ZUVPLUGIN_NOERR);
}
