/*
 * Implements a byte stream's operations over a C library FILE through a table of static functions.
 * The init function opens the file and copies the table into the caller's struct, and each
 * operation casts the generic stream back to reach the handle. Size, end test and whole-file read
 * share one seek-based size query, so they need a file that can seek. Closing wipes handle and
 * table alike, so a closed stream must be initialised again before use.
 */
#include "core/cs/ZUVCSFileStream.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/base/ZUVFileIO.h"

#include "core/xpl/xplBase.h"

#include <cstdio>

// The cast holds because m_genericStream is the first member of ZUVCSFileStream, so both structs
// start at the same address.
static FILE *fileOf(ZUVCSStream *stream) {
    return static_cast<FILE *>(reinterpret_cast<ZUVCSFileStream *>(stream)->m_file);
}

static ZUVErr fileWrite(ZUVCSStream *stream, const void *bytes, uint64_t length, uint64_t *outCount) {
    if (outCount) *outCount = 0;
    if (length == 0) return ZUVPLUGIN_NOERR;
    // The whole length is one item, so a partial write is an error with a count of 0, though some
    // bytes may already be in the file.
    if (std::fwrite(bytes, length, 1, fileOf(stream)) != 1) return ZUVPLUGIN_FILE_WRITE_ERR;
    if (outCount) *outCount = length;
    return ZUVPLUGIN_NOERR;
}

static ZUVErr fileRead(ZUVCSStream *stream, void *buffer, uint64_t length, uint64_t *outCount) {
    if (outCount) *outCount = 0;
    if (length == 0) return ZUVPLUGIN_NOERR;
    FILE *file = fileOf(stream);
    // A block that runs past the end of the file counts as nothing read.
    if (std::fread(buffer, length, 1, file) == 1) {
        if (outCount) *outCount = length;
        return ZUVPLUGIN_NOERR;
    }
    // With 10 bytes left and 16 asked for, this gives no error and a count of 0, so callers must
    // look at outCount.
    return std::ferror(file) ? ZUVPLUGIN_FILE_READ_ERR : ZUVPLUGIN_NOERR;
}

static ZUVErr fileGetSize(ZUVCSStream *stream, uint64_t *outSize) {
    FILE *file = fileOf(stream);
    off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0) return ZUVPLUGIN_FILE_READ_ERR;
    off_t size = ftello(file);
    // The seek back comes first in the condition, so the caller's position is restored even when
    // ftello failed.
    if (fseeko(file, position, SEEK_SET) != 0 || size < 0) return ZUVPLUGIN_FILE_READ_ERR;
    *outSize = static_cast<uint64_t>(size);
    return ZUVPLUGIN_NOERR;
}

static ZUVErr fileSetPosition(ZUVCSStream *stream, int64_t offset, uint32_t mode, int64_t *outPosition) {
    // Indexed by mode, so the entries must keep the order of the stream's position modes.
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (mode >= ZUVCSStreamPosition_MAX) return ZUVPLUGIN_PARAM_ERR;
    FILE *file = fileOf(stream);
    if (fseeko(file, offset, origins[mode]) != 0) return ZUVPLUGIN_FILE_READ_ERR;
    off_t position = ftello(file);
    if (position < 0) return ZUVPLUGIN_FILE_READ_ERR;
    if (outPosition) *outPosition = position;
    return ZUVPLUGIN_NOERR;
}

// Compares position with size instead of asking feof, so it is true right after the last byte is
// read and at once for an empty file.
static ZUVErr fileIsEndOfStream(ZUVCSStream *stream, int32_t *outFlag) {
    uint64_t size = 0;
    ZUVErr err = fileGetSize(stream, &size);
    if (ZUV_FAILED(err)) return err;
    off_t position = ftello(fileOf(stream));
    if (position < 0) return ZUVPLUGIN_FILE_READ_ERR;
    *outFlag = static_cast<uint64_t>(position) == size;
    return ZUVPLUGIN_NOERR;
}

static ZUVErr fileGetBytes(ZUVCSStream *stream, void **outBuffer, uint64_t *outSize) {
    *outBuffer = nullptr;
    uint64_t size = 0;
    ZUVErr err = fileGetSize(stream, &size);
    if (ZUV_FAILED(err)) return err;
    // The read starts at byte 0 wherever the stream stood and leaves the position at the end of
    // the file.
    if (fseeko(fileOf(stream), 0, SEEK_SET) != 0) return ZUVPLUGIN_FILE_READ_ERR;
    // An empty file still gets a one-byte block, so success comes with a buffer to release through
    // fileFreeBytes.
    void *block = xpl_malloc(size > 0 ? size : 1);
    if (!block) return ZUVPLUGIN_MEMALLOC_ERR;
    if (size > 0 && std::fread(block, size, 1, fileOf(stream)) != 1) {
        xpl_free(block);
        return ZUVPLUGIN_FILE_READ_ERR;
    }
    *outBuffer = block;
    *outSize = size;
    return ZUVPLUGIN_NOERR;
}

static ZUVErr fileFreeBytes(ZUVCSStream *, void *buffer) {
    xpl_free(buffer);
    return ZUVPLUGIN_NOERR;
}

static ZUVErr fileClose(ZUVCSStream *stream) {
    auto *fileStream = reinterpret_cast<ZUVCSFileStream *>(stream);
    ZUVErr err = ZUVPLUGIN_NOERR;
    // fclose flushes buffered output, so a failed write may show up only here.
    if (fileStream->m_file && std::fclose(fileOf(stream)) != 0) err = ZUVPLUGIN_FILE_WRITE_ERR;
    xpl_memzero(fileStream, sizeof *fileStream);
    return err;
}

ZUVErr zuvCSFileStream_init(ZUVCSFileStream *stream, const char *path, const char *mode) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(path);
    ZUVCS_REQUIRE(mode);
    // Clearing before the open leaves a zeroed stream when it fails. A stream still open must be
    // closed first, since its handle is overwritten here.
    xpl_memzero(stream, sizeof *stream);
    FILE *file = zuv::openFile(path, mode);
    if (!file) return ZUVPLUGIN_INVALID_FILENAME_ERR;
    static const ZUVCSStream operations = {
        .m_writeBytes = fileWrite,
        .m_readBytes = fileRead,
        .m_getSize = fileGetSize,
        .m_setPosition = fileSetPosition,
        .m_isEndOfStream = fileIsEndOfStream,
        .m_getBytes = fileGetBytes,
        .m_freeBytes = fileFreeBytes,
        .m_close = fileClose,
        .m_free = fileClose,
        .m_bitMask = 0,
        .m_bits = 0,
        .m_readBits = 0,
    };
    stream->m_genericStream = operations;
    stream->m_file = file;
    return ZUVPLUGIN_NOERR;
}
