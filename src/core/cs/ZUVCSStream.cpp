/*
 * Forwards stream operations to function pointers held in each ZUVCSStream, and builds
 * length-prefixed strings and a bit reader on top of them. An operation whose pointer is null ends
 * in ZUVPLUGIN_PARAM_ERR, so a kind of stream may leave out what it can't do. Strings are stored
 * as an 8-byte length in the machine's own byte order, followed by the bytes without a terminator.
 * The bit reader keeps its current byte, mask and mode in the stream itself, so
 * zuvCSStream_beginReadBits has to run before bits are read, and a stream has one bit position
 * shared by all its users.
 */
#include "core/cs/ZUVCSStream.h"
#include "core/cs/ZUVCoreServices.h"

#include "core/xpl/xplBase.h"

#include <algorithm>

// ---- generic operations --------------------------------------------------

ZUVErr zuvCSStream_writeBytes(ZUVCSStream *stream, const void *bytes, uint64_t length, uint64_t *outCount) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(bytes);
    if (!stream->m_writeBytes) return ZUVPLUGIN_PARAM_ERR;
    return stream->m_writeBytes(stream, bytes, length, outCount);
}

ZUVErr zuvCSStream_readBytes(ZUVCSStream *stream, void *buffer, uint64_t length, uint64_t *outCount) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(buffer);
    if (!stream->m_readBytes) return ZUVPLUGIN_PARAM_ERR;
    return stream->m_readBytes(stream, buffer, length, outCount);
}

ZUVErr zuvCSStream_getSize(ZUVCSStream *stream, uint64_t *outSize) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(outSize);
    if (!stream->m_getSize) return ZUVPLUGIN_PARAM_ERR;
    return stream->m_getSize(stream, outSize);
}

// Only the upper bound of mode is checked here. outPosition goes to the stream's own function
// unchecked, so whether it may be null depends on that function.
ZUVErr zuvCSStream_setPosition(ZUVCSStream *stream, int64_t offset, uint32_t mode, int64_t *outPosition) {
    ZUVCS_REQUIRE(stream);
    if (!stream->m_setPosition || mode >= ZUVCSStreamPosition_MAX) return ZUVPLUGIN_PARAM_ERR;
    return stream->m_setPosition(stream, offset, mode, outPosition);
}

ZUVErr zuvCSStream_isEndOfStream(ZUVCSStream *stream, int32_t *outFlag) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(outFlag);
    if (!stream->m_isEndOfStream) return ZUVPLUGIN_PARAM_ERR;
    return stream->m_isEndOfStream(stream, outFlag);
}

ZUVErr zuvCSStream_getBytes(ZUVCSStream *stream, void **outBuffer, uint64_t *outSize) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(outBuffer);
    ZUVCS_REQUIRE(outSize);
    if (!stream->m_getBytes) return ZUVPLUGIN_PARAM_ERR;
    return stream->m_getBytes(stream, outBuffer, outSize);
}

ZUVErr zuvCSStream_freeBytes(ZUVCSStream *stream, void *buffer) {
    ZUVCS_REQUIRE(stream);
    if (!stream->m_freeBytes) return ZUVPLUGIN_PARAM_ERR;
    return stream->m_freeBytes(stream, buffer);
}

ZUVErr zuvCSStream_close(ZUVCSStream *stream) {
    ZUVCS_REQUIRE(stream);
    if (!stream->m_close) return ZUVPLUGIN_PARAM_ERR;
    return stream->m_close(stream);
}

ZUVErr zuvCSStream_free(ZUVCSStream *stream) {
    // Close and free are the same operation in every kind of stream: run it once.
    ZUVCS_REQUIRE(stream);
    if (!stream->m_free) return ZUVPLUGIN_PARAM_ERR;
    return stream->m_free(stream);
}

// ---- length-prefixed UTF-8 strings ---------------------------------------

static size_t textLength(const char *text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// Null and "" are both stored as a bare zero length, so a reader can't tell them apart. "abc"
// takes 11 bytes: the length 3 in 8 bytes, then 3 bytes of text. A failure in the second write
// leaves the prefix already in the stream.
ZUVErr zuvCSStream_writeUTF8String(ZUVCSStream *stream, const char *text) {
    uint64_t length = text ? textLength(text) : 0;
    uint64_t count = 0;
    ZUVErr err = zuvCSStream_writeBytes(stream, &length, sizeof length, &count);
    if (ZUV_FAILED(err)) return err;
    if (count != sizeof length) return ZUVPLUGIN_FILE_WRITE_ERR;
    if (length == 0) return ZUVPLUGIN_NOERR;
    err = zuvCSStream_writeBytes(stream, text, length, &count);
    if (ZUV_FAILED(err)) return err;
    return count == length ? ZUVPLUGIN_NOERR : ZUVPLUGIN_FILE_WRITE_ERR;
}

// Reads the 8-byte length that opens a stored text.
static ZUVErr readTextLength(ZUVCSStream *stream, uint64_t *outLength) {
    uint64_t count = 0;
    ZUVErr err = zuvCSStream_readBytes(stream, outLength, sizeof *outLength, &count);
    if (ZUV_FAILED(err)) return err;
    // A read can succeed and still deliver fewer bytes, so a partial length counts as an error,
    // not as a number.
    return count == sizeof *outLength ? ZUVPLUGIN_NOERR : ZUVPLUGIN_FILE_READ_ERR;
}

// The bytes between the stream's position and its end; false for streams
// that know neither (pipes).
static bool bytesLeft(ZUVCSStream *stream, uint64_t *outLeft) {
    uint64_t size = 0;
    int64_t position = 0;
    // Moving by 0 from the current position changes nothing and reports where the stream stands.
    if (!stream->m_getSize || !stream->m_setPosition || ZUV_FAILED(stream->m_getSize(stream, &size)) ||
        ZUV_FAILED(stream->m_setPosition(stream, 0, ZUVCSStreamPosition_CURRENT, &position)) || position < 0)
        return false;
    *outLeft = uint64_t(position) <= size ? size - uint64_t(position) : 0;
    return true;
}

// On success the caller owns the text and releases it with zuvCSStream_freeUTF8String. A stored
// length of 0 succeeds with *outText left null, so callers must test the pointer as well as the
// result.
ZUVErr zuvCSStream_readUTF8String(ZUVCSStream *stream, char **outText) {
    ZUVCS_REQUIRE(outText);
    *outText = nullptr;
    uint64_t length = 0;
    ZUVErr err = readTextLength(stream, &length);
    if (ZUV_FAILED(err) || length == 0) return err;
    // The length comes from the data: it is checked against what the stream
    // holds before anything is allocated for it. A stream of unknown size is
    // read in steps, the buffer growing only with the bytes that came.
    if (length > UINT32_MAX - 2) return ZUVPLUGIN_FILE_READ_ERR;
    uint64_t left = 0;
    const bool sized = bytesLeft(stream, &left);
    if (sized && length > left) return ZUVPLUGIN_FILE_READ_ERR;
    constexpr uint64_t kStep = 64 * 1024;
    char *text = nullptr;
    uint64_t have = 0;
    while (have < length) {
        // With a known size a single pass reads everything. Otherwise a length of 150000 is read
        // as 65536, 65536 and 18928 bytes, and a false length costs at most one step beyond the
        // data that really came.
        const uint64_t want = sized ? length - have : std::min(kStep, length - have);
        // The 2 extra bytes are part of every step, so the last pass already has room for both
        // terminators.
        auto *grown = static_cast<char *>(xpl_realloc(text, have + want + 2));
        if (!grown) {
            // A failed reallocation leaves the old block allocated, so it is released here.
            xpl_free(text);
            return ZUVPLUGIN_MEMALLOC_ERR;
        }
        text = grown;
        uint64_t count = 0;
        err = zuvCSStream_readBytes(stream, text + have, want, &count);
        if (ZUV_FAILED(err) || count != want) {
            xpl_free(text);
            return ZUV_FAILED(err) ? err : ZUVPLUGIN_FILE_READ_ERR;
        }
        have += want;
    }
    // The stored bytes carry no terminator; two zero bytes are added.
    text[length] = 0;
    text[length + 1] = 0;
    *outText = text;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSStream_freeUTF8String(ZUVCSStream *, char *text) {
    if (!text) return ZUVPLUGIN_PARAM_ERR;
    xpl_free(text);
    return ZUVPLUGIN_NOERR;
}

// Reads into the caller's buffer, which needs room for the text and two zero bytes. For "abc"
// bufferSize must be at least 5, and *outLength becomes 4, as it counts one of the terminators.
// Unlike zuvCSStream_readUTF8String, an empty text gives an empty string here.
ZUVErr zuvCSStream_readUTF8StringToBuffer(ZUVCSStream *stream, char *buffer, uint64_t bufferSize,
                                          uint64_t *outLength) {
    ZUVCS_REQUIRE(buffer);
    uint64_t length = 0;
    ZUVErr err = readTextLength(stream, &length);
    if (ZUV_FAILED(err)) return err;
    // The first test keeps length + 2 from wrapping to a small number that would pass the second.
    // The 8-byte length has been consumed by now, so a retry with a larger buffer must first move
    // the stream back.
    if (length > UINT64_MAX - 2 || bufferSize < length + 2) return ZUVPLUGIN_PARAM_ERR;
    uint64_t count = 0;
    if (length > 0) {
        err = zuvCSStream_readBytes(stream, buffer, length, &count);
        if (ZUV_FAILED(err)) return err;
        if (count != length) return ZUVPLUGIN_FILE_READ_ERR;
    }
    buffer[length] = 0;
    buffer[length + 1] = 0;
    if (outLength) *outLength = length + 1;
    return ZUVPLUGIN_NOERR;
}

// ---- bit reader ----------------------------------------------------------

// Loads the next byte of the stream into the bit reader. When the stream has
// no byte left the mask becomes 0, and reading further bits is refused.
static ZUVErr loadNextByte(ZUVCSStream *stream) {
    uint8_t byte = 0;
    uint64_t count = 0;
    ZUVErr err = zuvCSStream_readBytes(stream, &byte, 1, &count);
    stream->m_bits = count == 1 ? byte : 0;
    // The mask starts at the top bit, so bits come out most significant first.
    stream->m_bitMask = count == 1 ? 0x80 : 0;
    return err;
}

// Takes a byte from the stream at once. Since the reader holds its current byte in advance, plain
// byte reads made in between continue after that byte: once 8 bits are taken, 2 bytes have been
// consumed if the stream had them.
ZUVErr zuvCSStream_beginReadBits(ZUVCSStream *stream) {
    ZUVCS_REQUIRE(stream);
    stream->m_readBits = 1;
    return loadNextByte(stream);
}

// Takes one bit; reads the next byte as soon as the current one is used up.
static ZUVErr takeBit(ZUVCSStream *stream, uint8_t *bit) {
    if (stream->m_bitMask == 0) return ZUVPLUGIN_NOT_ENOUGH_DATA_ERR;
    *bit = (stream->m_bits & stream->m_bitMask) ? 1 : 0;
    stream->m_bitMask >>= 1;
    // Loading ahead, not on the next call, lets zuvCSStream_isEndOfBits report the end right after
    // the last bit is taken.
    return stream->m_bitMask == 0 ? loadNextByte(stream) : ZUVPLUGIN_NOERR;
}

// Returns up to 8 bits, right-aligned, and may cross from one byte to the next. From the byte 0xB4
// (10110100), a count of 3 gives 5 (101), and a following count of 5 gives 20 (10100). On failure
// *outValue is not written, but the bits taken so far stay consumed.
ZUVErr zuvCSStream_readBits(ZUVCSStream *stream, uint32_t count, uint8_t *outValue) {
    ZUVCS_REQUIRE(stream);
    ZUVCS_REQUIRE(outValue);
    if (count == 0 || count > 8) return ZUVPLUGIN_PARAM_ERR;
    uint8_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bit = 0;
        ZUVErr err = takeBit(stream, &bit);
        value = static_cast<uint8_t>((value << 1) | bit);
        if (ZUV_FAILED(err)) return err;
    }
    *outValue = value;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSStream_skipBits(ZUVCSStream *stream, uint32_t count) {
    ZUVCS_REQUIRE(stream);
    // Outside read mode there is nothing to skip, and the call succeeds without touching the
    // stream.
    if (!stream->m_readBits) return ZUVPLUGIN_NOERR;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bit = 0;
        ZUVErr err = takeBit(stream, &bit);
        if (ZUV_FAILED(err)) return err;
    }
    return ZUVPLUGIN_NOERR;
}

// Gives 0 for a null stream and outside read mode, so 0 alone does not mean that bits are
// available.
int32_t zuvCSStream_isEndOfBits(ZUVCSStream *stream) {
    return stream && stream->m_readBits && stream->m_bitMask == 0;
}

ZUVErr zuvCSStream_beginWriteBits(ZUVCSStream *stream) {
    ZUVCS_REQUIRE(stream);
    stream->m_bits = 0;
    stream->m_bitMask = 0x80;
    // Leaves read mode: from here zuvCSStream_skipBits does nothing and zuvCSStream_isEndOfBits
    // gives 0 until zuvCSStream_beginReadBits is called again.
    stream->m_readBits = 0;
    return ZUVPLUGIN_NOERR;
}

// Bit writing is not offered by any stream: these accept the stream and write nothing.
ZUVErr zuvCSStream_writeBits(ZUVCSStream *stream, uint32_t, uint8_t) {
    return stream ? ZUVPLUGIN_NOERR : ZUVPLUGIN_PARAM_ERR;
}
ZUVErr zuvCSStream_clearBits(ZUVCSStream *stream, uint32_t) {
    return stream ? ZUVPLUGIN_NOERR : ZUVPLUGIN_PARAM_ERR;
}
ZUVErr zuvCSStream_setBits(ZUVCSStream *stream, uint32_t) {
    return stream ? ZUVPLUGIN_NOERR : ZUVPLUGIN_PARAM_ERR;
}
ZUVErr zuvCSStream_endBits(ZUVCSStream *stream) {
    return stream ? ZUVPLUGIN_NOERR : ZUVPLUGIN_PARAM_ERR;
}
