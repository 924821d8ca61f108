// Byte streams: one record of operations that every concrete stream begins
// with, the generic functions that dispatch through it, a bit reader and
// length-prefixed UTF-8 strings. Concrete streams: ZUVCSMemoryStream.h,
// ZUVCSFileStream.h, ZUVCSPipeStream.h.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVCSStream ZUVCSStream;

// Seek modes.
typedef enum ZUVCSStreamPosition {
    ZUVCSStreamPosition_START = 0,
    ZUVCSStreamPosition_CURRENT = 1,
    ZUVCSStreamPosition_END = 2,
    ZUVCSStreamPosition_MAX = 3,
} ZUVCSStreamPosition;

// The operations; each receives the concrete record (which begins with ZUVCSStream).
typedef ZUVErr (*ZUVCSStreamWriteBytesProc)(ZUVCSStream *stream, const void *bytes, uint64_t length,
                                            uint64_t *outCount);
typedef ZUVErr (*ZUVCSStreamReadBytesProc)(ZUVCSStream *stream, void *buffer, uint64_t length,
                                           uint64_t *outCount);
typedef ZUVErr (*ZUVCSStreamGetSizeProc)(ZUVCSStream *stream, uint64_t *outSize);
typedef ZUVErr (*ZUVCSStreamSetPositionProc)(ZUVCSStream *stream, int64_t offset, uint32_t mode,
                                             int64_t *outPosition);
typedef ZUVErr (*ZUVCSStreamIsEndOfStreamProc)(ZUVCSStream *stream, int32_t *outFlag);
typedef ZUVErr (*ZUVCSStreamGetBytesProc)(ZUVCSStream *stream, void **outBuffer, uint64_t *outSize);
typedef ZUVErr (*ZUVCSStreamFreeBytesProc)(ZUVCSStream *stream, void *buffer);
typedef ZUVErr (*ZUVCSStreamCloseProc)(ZUVCSStream *stream);

#pragma pack(push, 1)
struct ZUVCSStream {
    ZUVCSStreamWriteBytesProc m_writeBytes;
    ZUVCSStreamReadBytesProc m_readBytes;
    ZUVCSStreamGetSizeProc m_getSize;
    ZUVCSStreamSetPositionProc m_setPosition;
    ZUVCSStreamIsEndOfStreamProc m_isEndOfStream;
    ZUVCSStreamGetBytesProc m_getBytes;
    ZUVCSStreamFreeBytesProc m_freeBytes;
    ZUVCSStreamCloseProc m_close;
    ZUVCSStreamCloseProc m_free;
    uint8_t m_bitMask;  // bit reader: mask of the next bit in m_bits (0: no byte left)
    uint8_t m_bits;     // bit reader: the current byte
    uint8_t m_readBits; // 1 while the bit reader is reading
};
#pragma pack(pop)

// ---- generic operations --------------------------------------------------
ZUV_EXPORT ZUVErr zuvCSStream_writeBytes(ZUVCSStream *stream, const void *bytes, uint64_t length,
                                         uint64_t *outCount);
ZUV_EXPORT ZUVErr zuvCSStream_readBytes(ZUVCSStream *stream, void *buffer, uint64_t length,
                                        uint64_t *outCount);
ZUV_EXPORT ZUVErr zuvCSStream_getSize(ZUVCSStream *stream, uint64_t *outSize);
ZUV_EXPORT ZUVErr zuvCSStream_setPosition(ZUVCSStream *stream, int64_t offset, uint32_t mode,
                                          int64_t *outPosition);
ZUV_EXPORT ZUVErr zuvCSStream_isEndOfStream(ZUVCSStream *stream, int32_t *outFlag);
ZUV_EXPORT ZUVErr zuvCSStream_getBytes(ZUVCSStream *stream, void **outBuffer, uint64_t *outSize);
ZUV_EXPORT ZUVErr zuvCSStream_freeBytes(ZUVCSStream *stream, void *buffer);
ZUV_EXPORT ZUVErr zuvCSStream_close(ZUVCSStream *stream);
// Runs the stream's close operation once; the record is cleared afterwards.
ZUV_EXPORT ZUVErr zuvCSStream_free(ZUVCSStream *stream);

// ---- length-prefixed UTF-8 strings (8-byte host-order length, no terminator) ----
ZUV_EXPORT ZUVErr zuvCSStream_writeUTF8String(ZUVCSStream *stream, const char *text);
// The text is allocated with two zero bytes after it; free it with zuvCSStream_freeUTF8String.
ZUV_EXPORT ZUVErr zuvCSStream_readUTF8String(ZUVCSStream *stream, char **outText);
ZUV_EXPORT ZUVErr zuvCSStream_freeUTF8String(ZUVCSStream *stream, char *text);
// The buffer must hold the text and two zero bytes; the out length is the text's length plus 1.
ZUV_EXPORT ZUVErr zuvCSStream_readUTF8StringToBuffer(ZUVCSStream *stream, char *buffer, uint64_t bufferSize,
                                                     uint64_t *outLength);

// ---- bit reader (most significant bit of each byte first) -----------------
ZUV_EXPORT ZUVErr zuvCSStream_beginReadBits(ZUVCSStream *stream);
// count 1 to 8. Reading past the last byte of the stream is ZUVPLUGIN_NOT_ENOUGH_DATA_ERR.
ZUV_EXPORT ZUVErr zuvCSStream_readBits(ZUVCSStream *stream, uint32_t count, uint8_t *outValue);
ZUV_EXPORT ZUVErr zuvCSStream_skipBits(ZUVCSStream *stream, uint32_t count);
// True when the bit reader has consumed the stream's last byte (no byte is pending).
ZUV_EXPORT int32_t zuvCSStream_isEndOfBits(ZUVCSStream *stream);
ZUV_EXPORT ZUVErr zuvCSStream_beginWriteBits(ZUVCSStream *stream);
ZUV_EXPORT ZUVErr zuvCSStream_writeBits(ZUVCSStream *stream, uint32_t count, uint8_t value);
ZUV_EXPORT ZUVErr zuvCSStream_clearBits(ZUVCSStream *stream, uint32_t count);
ZUV_EXPORT ZUVErr zuvCSStream_setBits(ZUVCSStream *stream, uint32_t count);
ZUV_EXPORT ZUVErr zuvCSStream_endBits(ZUVCSStream *stream);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSStream) == 75 && offsetof(ZUVCSStream, m_bitMask) == 72);
#endif
