// A byte ring between one producer and one consumer. A store that does not
// fit either overwrites the oldest bytes (mode 0) or is refused (mode 1); the
// history read looks at the most recent bytes without consuming them. The
// record has no lock: its users serialise access.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

enum {
    ZUVCS_RINGBUFFER_OVERWRITE = 0, // a store that does not fit overwrites the oldest data
    ZUVCS_RINGBUFFER_REFUSE = 1,    // such a store is refused
};

#pragma pack(push, 1)
typedef struct ZUVCSRingBuffer {
    uint8_t *buffer_start;         // first byte of the storage
    uint8_t *buffer_end;           // one past the last byte
    uint32_t capacity;             // storage size in bytes, at least 2
    uint8_t *head;                 // the oldest unread byte
    uint8_t *tail;                 // where the next byte is stored
    uint8_t circulatedAtLeastOnce; // the write position has wrapped at least once
    uint8_t circulating;           // unread data runs from head to the end and on from the start to tail
    uint8_t dataLost;              // a store overwrote unread data
    uint32_t opMode;               // ZUVCS_RINGBUFFER_OVERWRITE or ZUVCS_RINGBUFFER_REFUSE
} ZUVCSRingBuffer;
#pragma pack(pop)

ZUV_EXPORT ZUVErr zuvCSRingBuffer_init(ZUVCSRingBuffer *rb, uint32_t capacity);
ZUV_EXPORT ZUVErr zuvCSRingBuffer_dispose(ZUVCSRingBuffer *rb);
ZUV_EXPORT ZUVErr zuvCSRingBuffer_store(ZUVCSRingBuffer *rb, const void *data, uint32_t length);
// Stores, retrying while the ring is full; retryInterval in microseconds (0: at once).
ZUV_EXPORT ZUVErr zuvCSRingBuffer_storeKeepTrying(ZUVCSRingBuffer *rb, const void *data, uint32_t length,
                                                  uint32_t retryInterval);
ZUV_EXPORT ZUVErr zuvCSRingBuffer_fetch(ZUVCSRingBuffer *rb, void *destination, uint32_t length);
ZUV_EXPORT ZUVErr zuvCSRingBuffer_readDataAtOffset(ZUVCSRingBuffer *rb, void *destination, uint32_t length,
                                                   uint32_t offset);
ZUV_EXPORT ZUVErr zuvCSRingBuffer_readOldestData(ZUVCSRingBuffer *rb, void *destination, uint32_t length);
ZUV_EXPORT ZUVErr zuvCSRingBuffer_getFreeBytesAvailable(ZUVCSRingBuffer *rb, uint32_t *outCount);
ZUV_EXPORT ZUVErr zuvCSRingBuffer_getFetchBytesAvailable(ZUVCSRingBuffer *rb, uint32_t *outCount);
ZUV_EXPORT ZUVErr zuvCSRingBuffer_getUtilization(ZUVCSRingBuffer *rb, float *outUtilization);
ZUV_EXPORT ZUVErr zuvCSRingBuffer_resetDataLostIndicator(ZUVCSRingBuffer *rb);
ZUV_EXPORT ZUVErr zuvCSRingBuffer_setOperationMode(ZUVCSRingBuffer *rb, uint32_t mode);
ZUV_EXPORT ZUVErr zuvCSRingBuffer_print(ZUVCSRingBuffer *rb);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(offsetof(ZUVCSRingBuffer, capacity) == 16 && offsetof(ZUVCSRingBuffer, head) == 20 &&
              offsetof(ZUVCSRingBuffer, circulatedAtLeastOnce) == 36 && offsetof(ZUVCSRingBuffer, opMode) == 39 &&
              sizeof(ZUVCSRingBuffer) == 43);
#endif
