// Block buffers: reference-counted runs of bytes made of one or more memory
// blocks. A buffer of one block is contiguous; appending further blocks makes
// ranges that span them non-contiguous.
#pragma once

#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVBlockBuffer *ZUVBlockBufferRef;
typedef void (*ZUVBlockBufferFreeCallback)(void *context, void *memory, size_t length);

enum : int32_t {
    ZUVBlockBufferSuccess = 0,
    ZUVBlockBufferInvalidArgument = -1,
    ZUVBlockBufferOutOfRange = -2,
};

// A buffer over the memory (freed with freeCallback, may be null, when the
// buffer goes), or over a new zeroed block of length bytes when memory is null.
ZUV_EXPORT int32_t ZUVBlockBufferCreateWithMemoryBlock(void *memory, size_t length,
                                                       ZUVBlockBufferFreeCallback freeCallback,
                                                       void *freeContext, ZUVBlockBufferRef *outBuffer);
// Appends a block of the same kind to the end.
ZUV_EXPORT int32_t ZUVBlockBufferAppendMemoryBlock(ZUVBlockBufferRef buffer, void *memory, size_t length,
                                                   ZUVBlockBufferFreeCallback freeCallback,
                                                   void *freeContext);
ZUV_EXPORT ZUVBlockBufferRef ZUVBlockBufferRetain(ZUVBlockBufferRef buffer);
ZUV_EXPORT void ZUVBlockBufferRelease(ZUVBlockBufferRef buffer);

ZUV_EXPORT size_t ZUVBlockBufferGetDataLength(ZUVBlockBufferRef buffer);
// True when the bytes offset..offset+length lie in one block (length 0: up to the end).
ZUV_EXPORT int ZUVBlockBufferIsRangeContiguous(ZUVBlockBufferRef buffer, size_t offset, size_t length);
// The bytes at offset: the length left in that block, the total length and the pointer.
ZUV_EXPORT int32_t ZUVBlockBufferGetDataPointer(ZUVBlockBufferRef buffer, size_t offset,
                                                size_t *outLengthAtOffset, size_t *outTotalLength,
                                                char **outDataPointer);
// Copies length bytes from offset into destination, across blocks.
ZUV_EXPORT int32_t ZUVBlockBufferCopyDataBytes(ZUVBlockBufferRef buffer, size_t offset, size_t length,
                                               void *destination);

ZUV_EXTERN_C_END
