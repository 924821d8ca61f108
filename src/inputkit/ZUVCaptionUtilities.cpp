// Kept free of FFmpeg's headers: one of them defines av_le2ne32 as a macro.
#include "ZUVCaptionUtilities.h"

#include "ZUVCSLog.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

static_assert(std::endian::native == std::endian::little, "the kit runs on little-endian hosts");

namespace {

// The three 10-bit samples of a 'v210' word, low bits first.
inline uint16_t sample(uint32_t word, int index) { return uint16_t((word >> (10 * index)) & 0x3FF); }

constexpr int kRowTable[16] = {11, -1, 1, 2, 3, 4, 12, 13, 14, 15, 5, 6, 7, 8, 9, 10};

constexpr const char *kSpecialCharacters[16] = {
    "Registered mark",          "Degree sign",         "1/2",
    "Inverse query",            "Trademark symbol",    "Cents sign",
    "Pounds Sterling sign",     "Music note",          "Lower-case a grave accent",
    "Transparent space",        "Lower-case e grave accent", "Lower-case a circumflex",
    "Lower-case e circumflex",  "Lower-case i circumflex",   "Lower-case o circumflex",
    "Lower-case u circumflex",
};

constexpr const char *kAttributes[16] = {
    "white",    "green",    "blue",     "cyan",      "red",       "yellow",    "magenta",   "italics",
    "indent 0", "indent 4", "indent 8", "indent 12", "indent 16", "indent 20", "indent 24", "indent 28",
};

constexpr const char *kCommands[16] = {
    "resume caption loading",
    "backspace",
    "invalid",
    "invalid",
    "delete to end of row",
    "roll-up captions 2-rows",
    "roll-up captions 3-rows",
    "roll-up captions 4-rows",
    "flash on (0.25 seconds once per second)",
    "resume direct captioning",
    "text restart",
    "resume text display",
    "erase displayed memory",
    "carriage return",
    "erase nondisplayed memory",
    "end of caption",
};

} // namespace

void v210_convert(uint16_t *out, const uint32_t *in, int width) {
    uint16_t *y = out;
    uint16_t *u = out + width;
    uint16_t *v = out + width * 3 / 2;
    int done = 0;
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
        if (done < width - 3) {
            const uint32_t w2 = av_le2ne32(in[2]);
            *u++ = sample(w1, 1), *y++ = sample(w1, 2);
            *v++ = sample(w2, 0), *y++ = sample(w2, 1);
        }
    }
}

uint16_t *v210To2vuy(const uint32_t *word) {
    auto *samples = static_cast<uint16_t *>(std::malloc(3 * sizeof(uint16_t)));
    if (!samples) return nullptr;
    const uint32_t value = av_le2ne32(*word);
    for (int i = 0; i < 3; ++i) samples[i] = sample(value, i);
    return samples;
}

void swapLEtoBE(uint16_t *buffer, int count) {
    for (int i = 0; i < count; ++i) SwapInt16(buffer + i);
}

uint8_t _oddParityByte(uint8_t byte) {
    const uint8_t low = byte & 0x7F;
    return std::popcount(low) % 2 == 0 ? uint8_t(low | 0x80) : low;
}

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
    const unsigned c1 = first & 0x7F, c2 = second & 0x7F;
    const int channel = (first >> 3) & 1;
    if (first & 0x60) {
        ZUVCSLog("Character pair %c%c", c1, c2);
    } else if (c1 == 0x11 || c1 == 0x19) {
        if ((second & 0x70) == 0x30) {
            ZUVCSLog("Channel %i special character %s", channel, kSpecialCharacters[c2 - 0x30]);
        } else {
            ZUVCSLog("Channel %i unknown special character %02x", channel, c2);
        }
    } else if ((c1 & 0x1E) == 0x12 && (c2 & 0x60) == 0x40) {
        ZUVCSLog("Extended character %02x", (c2 & 0x1F) | (c1 & 1) * 0x20);
    } else if ((second & 0x40) && (c1 & 0x70) == 0x10) {
        ZUVCSLog("Preamble channel %i = row %i, attribute %s, underline %i", channel,
                 kRowTable[(first & 7) * 2 + ((second >> 5) & 1)], kAttributes[(second >> 1) & 0xF], second & 1);
    } else if ((second & 0x70) == 0x20 && (c1 & 0x77) == 0x11) {
        ZUVCSLog("Midrow channel %i = attribute %s, underline %i", channel, kAttributes[(second >> 1) & 7],
                 second & 1);
    } else if ((second & 0x70) == 0x20 && (c1 & 0x76) == 0x14) {
        ZUVCSLog("Control channel %i = command %s, line %s", channel, kCommands[second & 0xF],
                 (first & 1) == 0 ? "21" : "284");
    } else if ((second & 0x7C) == 0x20 && (c1 & 0x77) == 0x17) {
        ZUVCSLog("Tab channel %i = %i", channel, second & 3);
    } else if (c1 || c2) {
        ZUVCSLog("? %02x %02x", c1, c2);
    }
}

void printBits(size_t count, const void *bytes) {
    const auto *data = static_cast<const uint8_t *>(bytes);
    std::string line = "CC BITS: ";
    for (size_t i = 0; i < count; ++i)
        for (int bit = 7; bit >= 0; --bit) line += ((data[i] >> bit) & 1) ? '1' : '0';
    line += '\n';
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}
