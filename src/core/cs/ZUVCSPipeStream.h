// Byte streams over pipes: an anonymous pipe (or two given descriptors) and a
// named pipe (FIFO).
#pragma once

#include "core/cs/ZUVCSStream.h"

ZUV_EXTERN_C_BEGIN

#pragma pack(push, 1)
typedef struct ZUVCSPipeStream {
    ZUVCSStream m_genericStream;
    int32_t m_readPipe;
    int32_t m_writePipe;
} ZUVCSPipeStream;

// Named-pipe open options.
enum {
    ZUVCSNamedPipe_READ = 0x02,        // open for reading (takes precedence over writing)
    ZUVCSNamedPipe_WRITE = 0x04,       // open for writing
    ZUVCSNamedPipe_NONBLOCKING = 0x08, // open non-blocking
    ZUVCSNamedPipe_CREATE = 0x10,      // create the FIFO (0600) when the path is not accessible
    ZUVCSNamedPipe_REMOVE = 0x20,      // remove the path when the stream is closed
};

typedef struct ZUVCSNamedPipeStream {
    ZUVCSStream m_genericStream;
    char *m_path; // copy of the path
    int32_t m_fd; // -1 when closed
    uint32_t m_options;
} ZUVCSNamedPipeStream;
#pragma pack(pop)

// A pipe that loops back to itself: what is written is read from it.
ZUV_EXPORT ZUVErr zuvCSPipeStream_init(ZUVCSPipeStream *stream);
// Uses the given descriptors (both must be positive); the stream closes them.
ZUV_EXPORT ZUVErr zuvCSPipeStream_initWithPipes(ZUVCSPipeStream *stream, int32_t readPipe, int32_t writePipe);

ZUV_EXPORT ZUVErr zuvCSNamedPipeStream_init(ZUVCSNamedPipeStream *stream, const char *path, uint32_t options);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSPipeStream) == 83);
static_assert(sizeof(ZUVCSNamedPipeStream) == 91 && offsetof(ZUVCSNamedPipeStream, m_fd) == 83);
#endif
