/*
 * Implements the generic stream operations over one block of memory, either allocated here and
 * grown by writes or borrowed from the caller at a fixed length. Both init functions copy the same
 * table of operations into the stream, and callers then work through that table. Reads and writes
 * share one position, which stays between 0 and m_size, while m_size stays within m_capacity. A
 * null m_buffer marks a stream that is not open, and every operation then answers
 * ZUVPLUGIN_MEMALLOC_ERR.
 */
#include "core/cs/ZUVCSMemoryStream.h"
#include "core/cs/ZUVCoreServices.h"

#include "core/xpl/xplBase.h"

// The cast holds because m_genericStream is the first member, so both pointers have the same
// address.
static ZUVCSMemoryStream *memoryStream(ZUVCSStream *stream) {
    return reinterpret_cast<ZUVCSMemoryStream *>(stream);
}

static ZUVErr memoryWrite(ZUVCSStream *generic, const void *bytes, uint64_t length, uint64_t *outCount) {
    ZUVCSMemoryStream *stream = memoryStream(generic);
    if (!stream->m_buffer) return ZUVPLUGIN_MEMALLOC_ERR;
    uint64_t position = static_cast<uint64_t>(stream->m_position);
    // Cannot wrap below zero, as the position never passes m_size and so never passes the
    // capacity.
    uint64_t room = stream->m_capacity - position;
    if (room < length) {
        // The caller's bytes cannot be reallocated.
        if (!stream->m_ownsBuffer) return ZUVPLUGIN_PARAM_ERR;
        // With capacity 16, position 10, length 20 and growth step 8, 14 bytes are lacking, so 14
        // / 8 + 1 = 2 steps give 32. An exact multiple gets one step more than it needs.
        uint64_t steps = (length - room) / stream->m_growSize + 1;
        if (steps > (UINT64_MAX - stream->m_capacity) / stream->m_growSize) return ZUVPLUGIN_MEMALLOC_ERR;
        uint64_t capacity = stream->m_capacity + steps * stream->m_growSize;
        // The result is held apart until it is checked, so a failed growth leaves the stream with
        // its old block and data.
        void *grown = xpl_realloc(stream->m_buffer, capacity);
        if (!grown) return ZUVPLUGIN_MEMALLOC_ERR;
        stream->m_buffer = static_cast<uint8_t *>(grown);
        stream->m_capacity = capacity;
    }
    if (length > 0) xpl_memcpy(stream->m_buffer + position, bytes, length);
    stream->m_position += static_cast<int64_t>(length);
    // Overwriting in the middle keeps the size: at position 20 of 100 bytes, writing 30 moves the
    // position to 50 and the size stays 100.
    if (stream->m_position > stream->m_size) stream->m_size = stream->m_position;
    if (outCount) *outCount = length;
    return ZUVPLUGIN_NOERR;
}

static ZUVErr memoryRead(ZUVCSStream *generic, void *buffer, uint64_t length, uint64_t *outCount) {
    ZUVCSMemoryStream *stream = memoryStream(generic);
    if (!stream->m_buffer) return ZUVPLUGIN_MEMALLOC_ERR;
    uint64_t left = static_cast<uint64_t>(stream->m_size - stream->m_position);
    // A read past the end is cut short, not refused; at the end it succeeds with a count of 0, so
    // callers need outCount to notice.
    uint64_t count = length < left ? length : left;
    if (count > 0) xpl_memcpy(buffer, stream->m_buffer + stream->m_position, count);
    stream->m_position += static_cast<int64_t>(count);
    if (outCount) *outCount = count;
    return ZUVPLUGIN_NOERR;
}

static ZUVErr memoryGetSize(ZUVCSStream *generic, uint64_t *outSize) {
    ZUVCSMemoryStream *stream = memoryStream(generic);
    if (!stream->m_buffer) return ZUVPLUGIN_MEMALLOC_ERR;
    *outSize = static_cast<uint64_t>(stream->m_size);
    return ZUVPLUGIN_NOERR;
}

static ZUVErr memorySetPosition(ZUVCSStream *generic, int64_t offset, uint32_t mode, int64_t *outPosition) {
    ZUVCSMemoryStream *stream = memoryStream(generic);
    if (!stream->m_buffer) return ZUVPLUGIN_MEMALLOC_ERR;
    int64_t base = 0;
    switch (mode) {
    case ZUVCSStreamPosition_START:
        base = 0;
        break;
    case ZUVCSStreamPosition_CURRENT:
        base = stream->m_position;
        break;
    case ZUVCSStreamPosition_END:
        // A positive offset counts back from the end.
        if (offset == INT64_MIN) return ZUVPLUGIN_PARAM_ERR;
        base = stream->m_size;
        // With 100 bytes of data, an offset of 10 from the end gives position 90, and -5 gives
        // 105, which is refused below.
        offset = -offset;
        break;
    default:
        return ZUVPLUGIN_PARAM_ERR;
    }
    int64_t position = 0;
    // A position equal to m_size is allowed, so that the next write appends. A refused move leaves
    // the old position.
    if (__builtin_add_overflow(base, offset, &position) || position < 0 || position > stream->m_size)
        return ZUVPLUGIN_PARAM_ERR;
    stream->m_position = position;
    if (outPosition) *outPosition = position;
    return ZUVPLUGIN_NOERR;
}

static ZUVErr memoryIsEndOfStream(ZUVCSStream *generic, int32_t *outFlag) {
    ZUVCSMemoryStream *stream = memoryStream(generic);
    if (!stream->m_buffer) return ZUVPLUGIN_MEMALLOC_ERR;
    *outFlag = stream->m_position >= stream->m_size;
    return ZUVPLUGIN_NOERR;
}

// Hands out the stream's own block, not a copy; the pointer holds until a write grows the block or
// the stream is closed.
static ZUVErr memoryGetBytes(ZUVCSStream *generic, void **outBuffer, uint64_t *outSize) {
    ZUVCSMemoryStream *stream = memoryStream(generic);
    if (!stream->m_buffer) return ZUVPLUGIN_MEMALLOC_ERR;
    *outBuffer = stream->m_buffer;
    *outSize = static_cast<uint64_t>(stream->m_size);
    return ZUVPLUGIN_NOERR;
}

// There is nothing to release, since memoryGetBytes made no copy.
static ZUVErr memoryFreeBytes(ZUVCSStream *generic, void *) {
    return memoryStream(generic)->m_buffer ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MEMALLOC_ERR;
}

static ZUVErr memoryClose(ZUVCSStream *generic) {
    ZUVCSMemoryStream *stream = memoryStream(generic);
    if (!stream->m_buffer) return ZUVPLUGIN_MEMALLOC_ERR;
    if (stream->m_ownsBuffer) xpl_free(stream->m_buffer);
    // This clears the table of operations too, so after m_close or m_free the stream needs a new
    // init before any further call.
    xpl_memzero(stream, sizeof *stream);
    return ZUVPLUGIN_NOERR;
}

static void setUp(ZUVCSMemoryStream *stream) {
    static const ZUVCSStream operations = {
        .m_writeBytes = memoryWrite,
        .m_readBytes = memoryRead,
        .m_getSize = memoryGetSize,
        .m_setPosition = memorySetPosition,
        .m_isEndOfStream = memoryIsEndOfStream,
        .m_getBytes = memoryGetBytes,
        .m_freeBytes = memoryFreeBytes,
        .m_close = memoryClose,
        .m_free = memoryClose,
        .m_bitMask = 0,
        .m_bits = 0,
        .m_readBits = 0,
    };
    xpl_memzero(stream, sizeof *stream);
    stream->m_genericStream = operations;
}

ZUVErr zuvCSMemoryStream_init(ZUVCSMemoryStream *stream, uint64_t initialSize, uint64_t growSize) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(initialSize > 0);
    ZUVCS_REQUIRE(growSize > 0);
    setUp(stream);
    stream->m_buffer = static_cast<uint8_t *>(xpl_malloc(initialSize));
    if (!stream->m_buffer) {
        xpl_memzero(stream, sizeof *stream);
        return ZUVPLUGIN_MEMALLOC_ERR;
    }
    // The initial size is only room: m_size stays 0, so a new stream reads as empty.
    stream->m_capacity = initialSize;
    stream->m_growSize = growSize;
    stream->m_ownsBuffer = 1;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMemoryStream_initWithBytes(ZUVCSMemoryStream *stream, const void *bytes, uint64_t length) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(bytes);
    // Positions and sizes are signed 64-bit values, so a longer block could not be represented.
    if (length > INT64_MAX) return ZUVPLUGIN_PARAM_ERR;
    setUp(stream);
    stream->m_buffer = static_cast<uint8_t *>(const_cast<void *>(bytes));
    stream->m_capacity = length;
    // Never used to grow, because memoryWrite refuses before it gets there when m_ownsBuffer is 0,
    // as setUp left it.
    stream->m_growSize = 1;
    stream->m_size = static_cast<int64_t>(length);
    return ZUVPLUGIN_NOERR;
}
