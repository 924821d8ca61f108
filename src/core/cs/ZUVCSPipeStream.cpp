/*
 * Puts pipe descriptors behind the generic stream interface. Each init function fills a record
 * whose first member is a table of function pointers, and a call through that table casts the
 * generic stream back to the full record to find its descriptors. Reads and writes of both kinds
 * end in one shared transfer function and differ only in descriptor and error code. Pipes have no
 * size, position or memory block, so those entries mostly just return an error. Closing releases
 * the descriptors and clears the record, table included, so a stream must be initialised again
 * before further use.
 */
#include "core/cs/ZUVCSPipeStream.h"
#include "core/cs/ZUVCoreServices.h"

#include "core/cs/ZUVCSString.h"
#include "core/xpl/xplBase.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// One system write or read, repeated only when a signal interrupted it; the
// count is what the system took or gave (0 at the end of the data).
static ZUVErr transfer(bool writing, int fd, void *bytes, uint64_t length, uint64_t *outCount,
                       ZUVErr failure) {
    // Cleared before the system call so that a failed transfer reports zero bytes and not a stale
    // count.
    if (outCount) *outCount = 0;
    ssize_t n;
    do
        n = writing ? ::write(fd, bytes, length) : ::read(fd, bytes, length);
    while (n < 0 && errno == EINTR);
    if (n < 0) return failure;
    // The count may be less than length and still be a success: a read asking for 4096 bytes with
    // 100 waiting in the pipe returns 100. Callers that need the full length must loop.
    if (outCount) *outCount = static_cast<uint64_t>(n);
    return ZUVPLUGIN_NOERR;
}

// ---- anonymous pipe --------------------------------------------------------

static ZUVCSPipeStream *pipeStream(ZUVCSStream *stream) {
    // Valid only because m_genericStream is the first member, so both pointers have the same
    // address.
    return reinterpret_cast<ZUVCSPipeStream *>(stream);
}

static ZUVErr pipeWrite(ZUVCSStream *stream, const void *bytes, uint64_t length, uint64_t *outCount) {
    return transfer(true, pipeStream(stream)->m_writePipe, const_cast<void *>(bytes), length, outCount,
                    ZUVPLUGIN_PIPE_ERR);
}

static ZUVErr pipeRead(ZUVCSStream *stream, void *buffer, uint64_t length, uint64_t *outCount) {
    return transfer(false, pipeStream(stream)->m_readPipe, buffer, length, outCount, ZUVPLUGIN_PIPE_ERR);
}

static ZUVErr pipeGetSize(ZUVCSStream *, uint64_t *) {
    return ZUVPLUGIN_PIPE_ERR;
}
static ZUVErr pipeSetPosition(ZUVCSStream *, int64_t, uint32_t, int64_t *) {
    return ZUVPLUGIN_PIPE_ERR;
}
static ZUVErr pipeGetBytes(ZUVCSStream *, void **, uint64_t *) {
    return ZUVPLUGIN_PIPE_ERR;
}
static ZUVErr pipeFreeBytes(ZUVCSStream *, void *) {
    return ZUVPLUGIN_NOERR;
}

// The end can't be known without reading, so the answer is a constant "no". A reader recognises
// the end by a successful read with a count of 0.
static ZUVErr pipeIsEndOfStream(ZUVCSStream *, int32_t *outFlag) {
    *outFlag = 0;
    return ZUVPLUGIN_NOERR;
}

static ZUVErr pipeClose(ZUVCSStream *stream) {
    ZUVCSPipeStream *p = pipeStream(stream);
    if (p->m_readPipe > 0) ::close(p->m_readPipe);
    // One descriptor may serve both directions, as with a socket. The comparison keeps it from
    // being closed twice, which could hit an unrelated file that had just been given the same
    // number.
    if (p->m_writePipe > 0 && p->m_writePipe != p->m_readPipe) ::close(p->m_writePipe);
    // Zeroed descriptors fail the tests above, so closing the record again closes nothing.
    xpl_memzero(p, sizeof *p);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSPipeStream_initWithPipes(ZUVCSPipeStream *stream, int32_t readPipe, int32_t writePipe) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(readPipe > 0);
    ZUVCS_REQUIRE(writePipe > 0);
    static const ZUVCSStream operations = {
        .m_writeBytes = pipeWrite,
        .m_readBytes = pipeRead,
        .m_getSize = pipeGetSize,
        .m_setPosition = pipeSetPosition,
        .m_isEndOfStream = pipeIsEndOfStream,
        .m_getBytes = pipeGetBytes,
        .m_freeBytes = pipeFreeBytes,
        .m_close = pipeClose,
        .m_free = pipeClose,
        .m_bitMask = 0,
        .m_bits = 0,
        .m_readBits = 0,
    };
    xpl_memzero(stream, sizeof *stream);
    // Copied after the clearing, which would otherwise wipe the function pointers. m_close and
    // m_free share one function, since the record's own memory belongs to the caller.
    stream->m_genericStream = operations;
    stream->m_readPipe = readPipe;
    stream->m_writePipe = writePipe;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSPipeStream_init(ZUVCSPipeStream *stream) {
    ZUVCS_REQUIRE(stream);
    int fds[2];
    // O_CLOEXEC keeps both ends out of programs started with exec; an inherited write end would
    // stop the reader from ever seeing the end of the data.
    if (::pipe2(fds, O_CLOEXEC) != 0) return ZUVPLUGIN_PIPE_ERR;
    return zuvCSPipeStream_initWithPipes(stream, fds[0], fds[1]);
}

// ---- named pipe ------------------------------------------------------------

static ZUVCSNamedPipeStream *namedPipe(ZUVCSStream *stream) {
    return reinterpret_cast<ZUVCSNamedPipeStream *>(stream);
}

static ZUVErr namedPipeWrite(ZUVCSStream *stream, const void *bytes, uint64_t length, uint64_t *outCount) {
    return transfer(true, namedPipe(stream)->m_fd, const_cast<void *>(bytes), length, outCount,
                    ZUVPLUGIN_FILE_WRITE_ERR);
}

static ZUVErr namedPipeRead(ZUVCSStream *stream, void *buffer, uint64_t length, uint64_t *outCount) {
    return transfer(false, namedPipe(stream)->m_fd, buffer, length, outCount, ZUVPLUGIN_FILE_READ_ERR);
}

static ZUVErr namedPipeGetSize(ZUVCSStream *, uint64_t *) {
    return ZUVPLUGIN_UNKNOWN_ERR;
}
static ZUVErr namedPipeSetPosition(ZUVCSStream *, int64_t, uint32_t, int64_t *) {
    return ZUVPLUGIN_UNKNOWN_ERR;
}
static ZUVErr namedPipeIsEndOfStream(ZUVCSStream *, int32_t *) {
    return ZUVPLUGIN_UNKNOWN_ERR;
}
static ZUVErr namedPipeGetBytes(ZUVCSStream *, void **, uint64_t *) {
    return ZUVPLUGIN_UNKNOWN_ERR;
}
static ZUVErr namedPipeFreeBytes(ZUVCSStream *, void *) {
    return ZUVPLUGIN_UNKNOWN_ERR;
}

static ZUVErr namedPipeClose(ZUVCSStream *stream) {
    ZUVCSNamedPipeStream *p = namedPipe(stream);
    if (p->m_fd >= 0) {
        ::close(p->m_fd);
        // Needs m_path, so it has to come before the string is freed and the record cleared. It is
        // skipped when no descriptor is open.
        if ((p->m_options & ZUVCSNamedPipe_REMOVE) && p->m_path) ::unlink(p->m_path);
    }
    zuvCSString_freeCString(p->m_path);
    xpl_memzero(p, sizeof *p);
    // Zero is a valid descriptor, so the cleared record needs -1 to count as closed.
    p->m_fd = -1;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSNamedPipeStream_init(ZUVCSNamedPipeStream *stream, const char *path, uint32_t options) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(path);
    xpl_memzero(stream, sizeof *stream);
    // Set early so that each failure return below leaves a record marked closed.
    stream->m_fd = -1;
    stream->m_options = options;
    bool reading = options & ZUVCSNamedPipe_READ;
    bool writing = !reading && (options & ZUVCSNamedPipe_WRITE);
    // With neither READ nor WRITE, only the existence of the path is tested, though the open below
    // still uses write mode.
    int accessMode = reading ? R_OK : writing ? W_OK : F_OK;
    if (::access(path, accessMode) != 0) {
        if (!(options & ZUVCSNamedPipe_CREATE)) return ZUVPLUGIN_FAILED_ERR;
        // EEXIST is accepted because the path may exist without the wanted access, or may have
        // appeared since the test; the open then decides.
        if (::mkfifo(path, 0600) != 0 && errno != EEXIST) return ZUVPLUGIN_FAILED_ERR;
    }
    int flags = (reading ? O_RDONLY : O_WRONLY) | O_CLOEXEC;
    // Without this flag, opening a FIFO waits until the other end is opened too. With it, a
    // write-only open with no reader fails at once and returns ZUVPLUGIN_INVALID_FILENAME_ERR.
    if (options & ZUVCSNamedPipe_NONBLOCKING) flags |= O_NONBLOCK;
    int fd;
    do
        fd = ::open(path, flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ENOENT ? ZUVPLUGIN_FILE_NOT_FOUND_ERR : ZUVPLUGIN_INVALID_FILENAME_ERR;
    char *pathCopy = nullptr; // the record's field is unaligned: fill it by value
    ZUVErr err = zuvCSString_createCopy(&pathCopy, path);
    if (ZUV_FAILED(err)) {
        ::close(fd);
        return err;
    }
    stream->m_path = pathCopy;
    static const ZUVCSStream operations = {
        .m_writeBytes = namedPipeWrite,
        .m_readBytes = namedPipeRead,
        .m_getSize = namedPipeGetSize,
        .m_setPosition = namedPipeSetPosition,
        .m_isEndOfStream = namedPipeIsEndOfStream,
        .m_getBytes = namedPipeGetBytes,
        .m_freeBytes = namedPipeFreeBytes,
        .m_close = namedPipeClose,
        .m_free = namedPipeClose,
        .m_bitMask = 0,
        .m_bits = 0,
        .m_readBits = 0,
    };
    // Installed only once nothing more can fail; after an error the table stays zeroed and must
    // not be called.
    stream->m_genericStream = operations;
    stream->m_fd = fd;
    return ZUVPLUGIN_NOERR;
}
