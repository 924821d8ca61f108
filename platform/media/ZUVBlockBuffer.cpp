/*
 * Keeps a byte sequence as an ordered list of separately allocated blocks and finds a logical
 * offset by walking that list. Creating and appending both go through append(), which settles who
 * owns the memory; the range and pointer queries go through locate(), while the copy walks the
 * blocks itself. Handles are counted, and the last release frees the blocks. Only the count is
 * atomic, so appending must not overlap other use of the same buffer.
 */
#include "platform/media/ZUVBlockBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// A plain record without a destructor, so the vector can copy it while growing; the memory is
// released only by the destructor of ZUVBlockBuffer.
struct Block {
    char *memory;
    size_t length;
    ZUVBlockBufferFreeCallback freeCallback;
    void *freeContext;
    // Set when append() allocated the memory; the destructor then calls free and ignores the
    // callback.
    bool ownedByBuffer;
};
} // namespace

struct ZUVBlockBuffer {
    std::atomic<int> references{1};
    std::vector<Block> blocks;

    ~ZUVBlockBuffer() {
        for (auto &block : blocks) {
            if (block.ownedByBuffer)
                std::free(block.memory);
            else if (block.freeCallback)
                block.freeCallback(block.freeContext, block.memory, block.length);
        }
    }

    size_t length() const {
        size_t total = 0;
        for (auto &block : blocks)
            total += block.length;
        return total;
    }

    // The block holding offset and the offset within it; false beyond the end.
    bool locate(size_t offset, size_t &index, size_t &within) const {
        // Takes the length of each passed block off offset: with blocks of 4 and 6 bytes, offset 5
        // gives index 1 and within 1, while offset 10 runs out and fails.
        for (index = 0; index < blocks.size(); ++index) {
            if (offset < blocks[index].length) {
                within = offset;
                return true;
            }
            offset -= blocks[index].length;
        }
        return false;
    }
};

namespace {
int32_t append(ZUVBlockBuffer *buffer, void *memory, size_t length, ZUVBlockBufferFreeCallback freeCallback,
               void *freeContext) {
    if (length == 0) return ZUVBlockBufferInvalidArgument;
    Block block{static_cast<char *>(memory), length, freeCallback, freeContext, memory == nullptr};
    if (!memory && !(block.memory = static_cast<char *>(std::calloc(1, length))))
        return ZUVBlockBufferInvalidArgument;
    buffer->blocks.push_back(block);
    return ZUVBlockBufferSuccess;
}
} // namespace

int32_t ZUVBlockBufferCreateWithMemoryBlock(void *memory, size_t length,
                                            ZUVBlockBufferFreeCallback freeCallback, void *freeContext,
                                            ZUVBlockBufferRef *outBuffer) {
    if (!outBuffer) return ZUVBlockBufferInvalidArgument;
    auto *buffer = new ZUVBlockBuffer;
    int32_t result = append(buffer, memory, length, freeCallback, freeContext);
    if (result != ZUVBlockBufferSuccess) {
        // No block was stored on failure, so this deletion runs no callback and the caller still
        // owns its memory.
        delete buffer;
        return result;
    }
    *outBuffer = buffer;
    return ZUVBlockBufferSuccess;
}

int32_t ZUVBlockBufferAppendMemoryBlock(ZUVBlockBufferRef buffer, void *memory, size_t length,
                                        ZUVBlockBufferFreeCallback freeCallback, void *freeContext) {
    if (!buffer) return ZUVBlockBufferInvalidArgument;
    return append(buffer, memory, length, freeCallback, freeContext);
}

ZUVBlockBufferRef ZUVBlockBufferRetain(ZUVBlockBufferRef buffer) {
    if (buffer) buffer->references.fetch_add(1);
    return buffer;
}

void ZUVBlockBufferRelease(ZUVBlockBufferRef buffer) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (buffer && buffer->references.fetch_sub(1) == 1) delete buffer;
}

size_t ZUVBlockBufferGetDataLength(ZUVBlockBufferRef buffer) {
    return buffer ? buffer->length() : 0;
}

int ZUVBlockBufferIsRangeContiguous(ZUVBlockBufferRef buffer, size_t offset, size_t length) {
    size_t index = 0, within = 0;
    if (!buffer || !buffer->locate(offset, index, within)) return 0;
    size_t available = buffer->blocks[index].length - within;
    // Holds only in the last block: with blocks of 4 and 6 bytes, offset 5 leaves 5 of 5 bytes,
    // but offset 1 leaves 3 of 9.
    if (length == 0) return available == buffer->length() - offset;
    return length <= available;
}

int32_t ZUVBlockBufferGetDataPointer(ZUVBlockBufferRef buffer, size_t offset, size_t *outLengthAtOffset,
                                     size_t *outTotalLength, char **outDataPointer) {
    size_t index = 0, within = 0;
    if (!buffer) return ZUVBlockBufferInvalidArgument;
    if (!buffer->locate(offset, index, within)) return ZUVBlockBufferOutOfRange;
    if (outLengthAtOffset) *outLengthAtOffset = buffer->blocks[index].length - within;
    if (outTotalLength) *outTotalLength = buffer->length();
    // Appending can move the Block records but not the bytes they point to, so this pointer stays
    // good until the buffer is destroyed.
    if (outDataPointer) *outDataPointer = buffer->blocks[index].memory + within;
    return ZUVBlockBufferSuccess;
}

int32_t ZUVBlockBufferCopyDataBytes(ZUVBlockBufferRef buffer, size_t offset, size_t length,
                                    void *destination) {
    if (!buffer || (!destination && length)) return ZUVBlockBufferInvalidArgument;
    // A zero-length copy at the very end passes, whereas ZUVBlockBufferGetDataPointer reports that
    // offset as out of range.
    if (offset + length > buffer->length()) return ZUVBlockBufferOutOfRange;
    auto *out = static_cast<char *>(destination);
    for (auto &block : buffer->blocks) {
        if (length == 0) break;
        if (offset >= block.length) {
            offset -= block.length;
            continue;
        }
        size_t piece = std::min(block.length - offset, length);
        std::memcpy(out, block.memory + offset, piece);
        out += piece;
        length -= piece;
        // Later blocks are read from their start: copying 4 bytes from offset 3 of blocks 4 and 6
        // long takes 1 byte, then 3.
        offset = 0;
    }
    return ZUVBlockBufferSuccess;
}
