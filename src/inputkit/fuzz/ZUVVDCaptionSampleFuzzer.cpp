// Feeds bytes as a movie's caption and time-code tracks hand them out to the
// simulated device's readers. The first byte picks the pair or packet of the
// sample, the rest is the sample. A caption record must stay inside its 256
// bytes: two or four bytes of odd parity, or a 'ccdp' packet of at most 248
// bytes behind its 8 bytes, as long as its length byte says; the time-code check must accept exactly the
// samples of four bytes or more and read their first four big-endian.
#include "inputkit/ZUVVDAVFoundationAsset.h"

#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void checkCaptions(const uint8_t *sample, size_t size, uint32_t index) {
    CCParams record{};
    ZUVVDClosedCaptionMedia::default608Packet(&record);
    ZUVVDClosedCaptionMedia::outputCCpacket(sample, uint32_t(size), &record, index);
    require(record.bUseCC);
    if (record.type == kCCParamsType608) {
        require(record.dataSize == 2 || record.dataSize == 4);
        for (int32_t i = 0; i < record.dataSize; ++i) require(__builtin_popcount(record.data[i]) % 2 == 1);
    } else {
        require(record.type == kCCParamsType708);
        require(record.dataSize > 8 && record.dataSize <= 256);
        // The packet's own length, when the packet reaches its length byte.
        if (record.dataSize > 10) require(record.data[10] == record.dataSize - 8);
    }
}

void checkTimecode(const uint8_t *sample, size_t size) {
    ZUVBlockBufferRef block = nullptr;
    if (size > 0) {
        if (ZUVBlockBufferCreateWithMemoryBlock(nullptr, size, nullptr, nullptr, &block) != ZUVBlockBufferSuccess)
            return;
        char *data = nullptr;
        ZUVBlockBufferGetDataPointer(block, 0, nullptr, nullptr, &data);
        std::memcpy(data, sample, size);
    }
    ZUVFormatDescriptionRef format = nullptr;
    ZUVFormatDescriptionCreate(ZUVMediaType_TimeCode, ZUVTimeCodeFormatType_TimeCode32, nullptr, &format);
    ZUVSampleBufferRef buffer = nullptr;
    ZUVSampleBufferCreate(block, 1, format, 1, nullptr, &buffer);
    uint32_t frames = 0;
    const bool valid = ZUVVDAVFoundationAsset::hasValidTimecodeForSampleBuffer(buffer, &frames);
    require(valid == (size >= 4));
    if (valid)
        require(frames == (uint32_t(sample[0]) << 24 | uint32_t(sample[1]) << 16 | uint32_t(sample[2]) << 8 | sample[3]));
    ZUVSampleBufferRelease(buffer);
    ZUVFormatDescriptionRelease(format);
    ZUVBlockBufferRelease(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint32_t index = data[0] % 4;
    checkCaptions(data + 1, size - 1, index);
    checkTimecode(data + 1, size - 1);
    return 0;
}
