/*
 * Moves bytes through a fixed block used as a ring: stores advance tail, fetches advance head, and
 * both go on at buffer_start after reaching buffer_end. Since head equals tail both in an empty
 * and in a full ring, the circulating flag tells the two apart, and freeBytes turns it into the
 * count that storing, fetching and the fill queries rely on. A fetch leaves circulatedAtLeastOnce
 * set, so the history reads can still return bytes already consumed. A record needs
 * zuvCSRingBuffer_init before any data call.
 */
#include "core/cs/ZUVCSRingBuffer.h"

#include "core/cs/ZUVCoreServices.h"

#include <cstdio>
#include <unistd.h>

namespace {

uint32_t freeBytes(const ZUVCSRingBuffer *rb) {
    // While circulating, the free space is the single gap from tail up to head, which is 0 when
    // they meet (full). Otherwise it is the two outer pieces: with capacity 8, head at 2 and tail
    // at 5 that gives 2 + 3 = 5 free, and head equal to tail gives all 8 (empty).
    if (rb->circulating) return static_cast<uint32_t>(rb->head - rb->tail);
    return static_cast<uint32_t>((rb->head - rb->buffer_start) + (rb->buffer_end - rb->tail));
}

// Copies length bytes out of the ring from `from` on, continuing at the start
// when the end is reached.
void copyOut(const ZUVCSRingBuffer *rb, const uint8_t *from, void *destination, uint32_t length) {
    const auto room = static_cast<uint32_t>(rb->buffer_end - from);
    auto *dst = static_cast<uint8_t *>(destination);
    if (room >= length) {
        xpl_memcpy(dst, from, length);
    } else {
        xpl_memcpy(dst, from, room);
        xpl_memcpy(dst + room, rb->buffer_start, length - room);
    }
}

} // namespace

ZUVErr zuvCSRingBuffer_init(ZUVCSRingBuffer *rb, uint32_t capacity) {
    ZUVCS_REQUIRE(rb);
    if (capacity < 2) return ZUVPLUGIN_PARAM_ERR;
    // The old contents are wiped unread, so a record that still owns storage must be disposed of
    // first.
    xpl_memzero(rb, sizeof *rb);
    rb->buffer_start = static_cast<uint8_t *>(xpl_zeromalloc(capacity));
    if (!rb->buffer_start) return ZUVPLUGIN_MEMALLOC_ERR;
    rb->buffer_end = rb->buffer_start + capacity;
    rb->capacity = capacity;
    rb->head = rb->tail = rb->buffer_start;
    rb->opMode = ZUVCS_RINGBUFFER_OVERWRITE;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSRingBuffer_dispose(ZUVCSRingBuffer *rb) {
    ZUVCS_REQUIRE(rb);
    xpl_free(rb->buffer_start);
    // Clearing buffer_start makes later store, fetch and read calls fail their precondition
    // instead of touching freed memory.
    xpl_memzero(rb, sizeof *rb);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSRingBuffer_store(ZUVCSRingBuffer *rb, const void *data, uint32_t length) {
    ZUVCS_REQUIRE(rb && rb->buffer_start);
    ZUVCS_REQUIRE(data || length == 0);
    // Longer data is refused in both modes, so one store wraps at most once and the two copies
    // below are enough.
    if (length > rb->capacity) return ZUVPLUGIN_PARAM_ERR;
    // Taken before tail moves, because the checks at the end compare length with the space there
    // was before this store.
    const uint32_t available = freeBytes(rb);
    if (available < length && rb->opMode == ZUVCS_RINGBUFFER_REFUSE) return ZUVPLUGIN_BUFFER_FULL_ERR_ERR;

    const auto *src = static_cast<const uint8_t *>(data);
    // Tail stays below buffer_end between calls, so room is at least 1. With capacity 8, tail at 6
    // and length 5, room is 2: two bytes go to the end, three to the start, and tail becomes 3.
    const auto room = static_cast<uint32_t>(rb->buffer_end - rb->tail);
    if (room < length) {
        xpl_memcpy(rb->tail, src, room);
        xpl_memcpy(rb->buffer_start, src + room, length - room);
        rb->tail = rb->buffer_start + (length - room);
        rb->circulating = rb->circulatedAtLeastOnce = 1;
    } else {
        xpl_memcpy(rb->tail, src, length);
        rb->tail += length;
        // An exact fit wraps at once, which keeps tail on a valid byte and sets circulating,
        // without which a ring filled from empty would count as empty.
        if (rb->tail == rb->buffer_end) {
            rb->tail = rb->buffer_start;
            rb->circulating = rb->circulatedAtLeastOnce = 1;
        }
    }
    // Filled up (or overrun): the ring holds the most recent capacity bytes.
    if (length >= available) rb->head = rb->tail;
    // An exact fill loses nothing, hence the strict comparison. The flag stays set until
    // zuvCSRingBuffer_resetDataLostIndicator or a dispose.
    if (length > available) rb->dataLost = 1;
    return ZUVPLUGIN_NOERR;
}

// Only a full ring in refuse mode leads to another try; success and other errors return at once.
// There is no limit on the tries, so the call ends only when fetches make room or the mode is
// changed meanwhile.
ZUVErr zuvCSRingBuffer_storeKeepTrying(ZUVCSRingBuffer *rb, const void *data, uint32_t length, uint32_t retryInterval) {
    for (;;) {
        ZUVErr err = zuvCSRingBuffer_store(rb, data, length);
        if (err != ZUVPLUGIN_BUFFER_FULL_ERR_ERR) return err;
        if (retryInterval) {
            std::printf("zuvCSRingBuffer_store failed with ZUVPLUGIN_BUFFER_FULL_ERR, retrying in [%lu]us...",
                        static_cast<unsigned long>(retryInterval));
            std::fflush(stdout);
            usleep(retryInterval);
        }
    }
}

ZUVErr zuvCSRingBuffer_fetch(ZUVCSRingBuffer *rb, void *destination, uint32_t length) {
    ZUVCS_REQUIRE(rb && rb->buffer_start);
    ZUVCS_REQUIRE(destination || length == 0);
    if (length > rb->capacity) return ZUVPLUGIN_PARAM_ERR;
    // Nothing is copied or consumed unless the whole length is there; partial fetches do not
    // happen.
    if (rb->capacity - freeBytes(rb) < length) return ZUVPLUGIN_NOT_ENOUGH_DATA_ERR;
    copyOut(rb, rb->head, destination, length);
    const auto room = static_cast<uint32_t>(rb->buffer_end - rb->head);
    if (room > length) {
        rb->head += length;
    } else {
        // Head reaches the end only when unread data wraps, since otherwise it stops at tail. From
        // here the data is one run again, so circulating is cleared; a ring emptied this way has
        // head equal to tail and counts as empty.
        rb->head = rb->buffer_start + (length - room);
        rb->circulating = 0;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSRingBuffer_readDataAtOffset(ZUVCSRingBuffer *rb, void *destination, uint32_t length, uint32_t offset) {
    ZUVCS_REQUIRE(rb && rb->buffer_start);
    ZUVCS_REQUIRE(destination || length == 0);
    // The sum is formed in 64 bits so that a large offset cannot wrap around and pass the check.
    if (uint64_t(length) + offset > rb->capacity) return ZUVPLUGIN_PARAM_ERR;
    const uint8_t *from;
    if (rb->circulatedAtLeastOnce) {
        from = rb->tail; // the history of the last capacity bytes written
    } else {
        from = rb->head;
        // Before the first wrap only the bytes from head to tail can be read, so fetched bytes are
        // out of reach. After it the start is tail, the oldest byte stored, and the offset counts
        // from there whether or not the bytes were fetched.
        if (uint64_t(rb->tail - rb->head) < uint64_t(offset) + length) return ZUVPLUGIN_NOT_ENOUGH_DATA_ERR;
    }
    const auto room = static_cast<uint32_t>(rb->buffer_end - from);
    // With capacity 8, tail at 6 and offset 3, room is 2 and reading starts at index 1. Head is
    // not moved, so the read consumes nothing.
    from = offset < room ? from + offset : rb->buffer_start + (offset - room);
    copyOut(rb, from, destination, length);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSRingBuffer_readOldestData(ZUVCSRingBuffer *rb, void *destination, uint32_t length) {
    return zuvCSRingBuffer_readDataAtOffset(rb, destination, length, 0);
}

ZUVErr zuvCSRingBuffer_getFreeBytesAvailable(ZUVCSRingBuffer *rb, uint32_t *outCount) {
    ZUVCS_REQUIRE(rb && rb->buffer_start && outCount);
    *outCount = freeBytes(rb);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSRingBuffer_getFetchBytesAvailable(ZUVCSRingBuffer *rb, uint32_t *outCount) {
    ZUVCS_REQUIRE(rb && rb->buffer_start && outCount);
    *outCount = rb->capacity - freeBytes(rb);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSRingBuffer_getUtilization(ZUVCSRingBuffer *rb, float *outUtilization) {
    ZUVCS_REQUIRE(rb && rb->buffer_start && outUtilization);
    *outUtilization = static_cast<float>(rb->capacity - freeBytes(rb)) / static_cast<float>(rb->capacity);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSRingBuffer_resetDataLostIndicator(ZUVCSRingBuffer *rb) {
    ZUVCS_REQUIRE(rb);
    rb->dataLost = 0;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSRingBuffer_setOperationMode(ZUVCSRingBuffer *rb, uint32_t mode) {
    ZUVCS_REQUIRE(rb);
    // Takes effect from the next store; the stored bytes and the dataLost flag stay as they are.
    rb->opMode = mode;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSRingBuffer_print(ZUVCSRingBuffer *rb) {
    ZUVCS_REQUIRE(rb);
    std::printf("\n===\nbuffer_end[%p]\ncapacity[%lu]\nhead[%p]\ntail[%p]\ncirculatedAtLeastOnce[%d]\ncirculating[%d]\n"
                "dataLost[%d]\nopMode[%u]\n",
                static_cast<void *>(rb->buffer_end), static_cast<unsigned long>(rb->capacity),
                static_cast<void *>(rb->head), static_cast<void *>(rb->tail), rb->circulatedAtLeastOnce,
                rb->circulating, rb->dataLost, rb->opMode);
    return ZUVPLUGIN_NOERR;
}
