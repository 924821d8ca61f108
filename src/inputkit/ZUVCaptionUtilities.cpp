// Kept free of FFmpeg's headers: one of them defines av_le2ne32 as a macro.
#include "inputkit/ZUVCaptionUtilities.h"

#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSLog.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#ifdef av_le2ne32
#error "an FFmpeg header reached this unit: av_le2ne32 would be its macro, not the exported function"
#endif

// Unpacks 10-bit 4:2:2 'v210' words into 16-bit samples, swaps byte order in place, and logs or
// prints caption bytes for inspection. Both unpackers pass each word through av_le2ne32 before
// cutting it into samples. That function returns its input unchanged, which is right only while
// this assertion holds. Parity and CEA-608 decoding are left to the core caption functions.
static_assert(std::endian::native == std::endian::little, "the kit runs on little-endian hosts");

namespace {

// The three 10-bit samples of a 'v210' word, low bits first.
inline uint16_t sample(uint32_t word, int index) { return uint16_t((word >> (10 * index)) & 0x3FF); }

} // namespace

// Writes planar output: width luma samples, then width / 2 of each chroma, so out needs room for 2
// * width samples.
void v210_convert(uint16_t *out, const uint32_t *in, int width) {
    uint16_t *y = out;
    uint16_t *u = out + width;
    uint16_t *v = out + width * 3 / 2;
    int done = 0;
    // Each pass turns four words into six pixels. At width 1280, 213 passes cover 1278 pixels and
    // leave two for the tail.
    for (; done < width - 5; done += 6, in += 4) {
        const uint32_t w0 = av_le2ne32(in[0]), w1 = av_le2ne32(in[1]);
        const uint32_t w2 = av_le2ne32(in[2]), w3 = av_le2ne32(in[3]);
        *u++ = sample(w0, 0), *y++ = sample(w0, 1), *v++ = sample(w0, 2);
        *y++ = sample(w1, 0), *u++ = sample(w1, 1), *y++ = sample(w1, 2);
        *v++ = sample(w2, 0), *y++ = sample(w2, 1), *u++ = sample(w2, 2);
        *y++ = sample(w3, 0), *v++ = sample(w3, 1), *y++ = sample(w3, 2);
    }
    // The tail of a width that is no multiple of six: two or four more pixels.
    if (done < width - 1) {
        const uint32_t w0 = av_le2ne32(in[0]), w1 = av_le2ne32(in[1]);
        *u++ = sample(w0, 0), *y++ = sample(w0, 1), *v++ = sample(w0, 2);
        *y++ = sample(w1, 0);
        // Two pixels end at the first sample of w1; only four need a third word, so it is not read
        // otherwise.
        if (done < width - 3) {
            const uint32_t w2 = av_le2ne32(in[2]);
            *u++ = sample(w1, 1), *y++ = sample(w1, 2);
            *v++ = sample(w2, 0), *y++ = sample(w2, 1);
        }
    }
}

// Splits one word into three samples, low bits first: 0x00300801 gives 1, 2, 3. The caller must
// free() the result, which is null if allocation fails.
uint16_t *v210To2vuy(const uint32_t *word) {
    auto *samples = static_cast<uint16_t *>(std::malloc(3 * sizeof(uint16_t)));
    if (!samples) return nullptr;
    const uint32_t value = av_le2ne32(*word);
    for (int i = 0; i < 3; ++i) samples[i] = sample(value, i);
    return samples;
}

// count is in 16-bit samples, not bytes.
void swapLEtoBE(uint16_t *buffer, int count) {
    for (int i = 0; i < count; ++i) SwapInt16(buffer + i);
}

uint8_t _oddParityByte(uint8_t byte) { return zuvCSClosedCaptions_oddParityByte(byte); }

void SwapInt16(void *value) {
    auto *bytes = static_cast<uint8_t *>(value);
    std::swap(bytes[0], bytes[1]);
}

void SwapInt32(void *value) {
    auto *bytes = static_cast<uint8_t *>(value);
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
}

uint32_t av_le2ne32(uint32_t value) { return value; }

void _decode608CCPair(uint8_t first, uint8_t second) {
    char text[ZUVCS_CEA608_DESCRIPTION_SIZE];
    // A pair the decoder rejects logs nothing.
    if (zuvCSClosedCaptions_decodeCEA608CCPair(first, second, text) == ZUVPLUGIN_NOERR) ZUVCSLog("%s", text);
}

// Prints bytes in memory order, highest bit first: 0x05 becomes 00000101.
void printBits(size_t count, const void *bytes) {
    const auto *data = static_cast<const uint8_t *>(bytes);
    std::string line = "CC BITS: ";
    for (size_t i = 0; i < count; ++i)
        for (int bit = 7; bit >= 0; --bit) line += ((data[i] >> bit) & 1) ? '1' : '0';
    line += '\n';
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}
