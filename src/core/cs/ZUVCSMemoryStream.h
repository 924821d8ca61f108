// A growable byte stream in memory, or a read stream over the caller's bytes.
#pragma once

#include "core/cs/ZUVCSStream.h"

ZUV_EXTERN_C_BEGIN

#pragma pack(push, 1)
typedef struct ZUVCSMemoryStream {
    ZUVCSStream m_genericStream;
    uint8_t *m_buffer;
    uint64_t m_capacity;  // bytes allocated
    uint64_t m_growSize;  // growth step
    int64_t m_position;   // current offset
    int64_t m_size;       // bytes of data: the highest offset written, or the length given
    int32_t m_ownsBuffer; // 1 when the stream allocated m_buffer and frees it on close
} ZUVCSMemoryStream;
#pragma pack(pop)

// Both sizes must be non-zero.
ZUV_EXPORT ZUVErr zuvCSMemoryStream_init(ZUVCSMemoryStream *stream, uint64_t initialSize, uint64_t growSize);
// Reads over the caller's bytes (not copied). Writing within the length changes
// the caller's bytes; writing beyond it is refused with ZUVPLUGIN_PARAM_ERR.
ZUV_EXPORT ZUVErr zuvCSMemoryStream_initWithBytes(ZUVCSMemoryStream *stream, const void *bytes,
                                                  uint64_t length);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSMemoryStream) == 119 && offsetof(ZUVCSMemoryStream, m_ownsBuffer) == 115);
#endif
