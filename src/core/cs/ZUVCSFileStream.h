// A byte stream over a file of the C library.
#pragma once

#include "core/cs/ZUVCSStream.h"

ZUV_EXTERN_C_BEGIN

#pragma pack(push, 1)
typedef struct ZUVCSFileStream {
    ZUVCSStream m_genericStream;
    void *m_file; // the C library's FILE
} ZUVCSFileStream;
#pragma pack(pop)

// mode as for fopen ("r", "w", "a+" ...); a file opened with "w" is truncated.
// ZUVPLUGIN_INVALID_FILENAME_ERR when the file cannot be opened.
ZUV_EXPORT ZUVErr zuvCSFileStream_init(ZUVCSFileStream *stream, const char *path, const char *mode);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSFileStream) == 83);
#endif
