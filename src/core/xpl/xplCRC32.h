// The standard CRC-32 (ISO-HDLC, as in zlib and PNG). It is the checksum of
// the system and the name hash of selectors, parameters, variables and hash
// map keys. Whoever needs checksums keeps a table record of their own.
#pragma once

#include "core/xpl/xplBase.h"

ZUV_EXTERN_C_BEGIN

#pragma pack(push, 1)
typedef struct xplCRC32Param {
    uint32_t m_ready; // 1 once the table is built
    uint32_t m_table[256];
} xplCRC32Param;
#pragma pack(pop)

ZUV_EXPORT void xplInitCRC32Table(xplCRC32Param *_param);
// Continues a running value over the bytes; builds the table first if needed.
ZUV_EXPORT uint32_t xplUpdateCRC32(xplCRC32Param *_param, uint32_t _crc, const void *_data, size_t _length);
// The finished checksum of the bytes: 0xCBF43926 for "123456789".
ZUV_EXPORT uint32_t xplCalcCRC32(xplCRC32Param *_param, const void *_data, size_t _length);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(xplCRC32Param) == 1028 && offsetof(xplCRC32Param, m_table) == 4);
#endif
