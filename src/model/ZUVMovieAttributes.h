// ZUVMovieAttributes: the 84-byte record of a movie's facts that travels byte
// for byte over the metadata pipes, inside the growing-file notification and
// into the movie readers. Host byte order, packed: the double and the 64-bit
// size are not 8-aligned and are read and written through memcpy.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

enum : uint32_t {
    ZUVMovieAttributesWidth = 0x1,
    ZUVMovieAttributesHeight = 0x2,
    ZUVMovieAttributesCodec = 0x4,
    ZUVMovieAttributesCodecName = 0x8,
    ZUVMovieAttributesAspectRatio = 0x10,
    ZUVMovieAttributesFPS = 0x20,
    ZUVMovieAttributesDuration = 0x40,
    ZUVMovieAttributesFileSize = 0x80,
    ZUVMovieAttributesInOutPoints = 0x100,
    ZUVMovieAttributesAudioChannels = 0x200,
    ZUVMovieAttributesNoMovieData = 0x400,
    ZUVMovieAttributesGrowing = 0x800,
};

#pragma pack(push, 1)
struct ZUVMovieAttributes {
    uint32_t flags;
    uint32_t codec;        // four-character code, most significant character first
    uint8_t codecName[32]; // length (0 ... 31), then the ASCII characters
    uint32_t durationFrames;
    uint32_t inPointFrames;
    uint32_t outPointFrames;
    uint32_t width;
    uint32_t height;
    uint32_t aspectRatio; // 0 neither, 1 4:3, 2 16:9
    uint32_t audioTracks; // channels over all audio streams
    uint8_t fpsBytes[8];        // double
    uint8_t sizeOfFileBytes[8]; // unsigned 64-bit

    double fps() const {
        double v;
        memcpy(&v, fpsBytes, sizeof(v));
        return v;
    }
    void setFps(double v) { memcpy(fpsBytes, &v, sizeof(v)); }
    uint64_t sizeOfFile() const {
        uint64_t v;
        memcpy(&v, sizeOfFileBytes, sizeof(v));
        return v;
    }
    void setSizeOfFile(uint64_t v) { memcpy(sizeOfFileBytes, &v, sizeof(v)); }

    // The codec name's characters (at most 31).
    std::string codecNameString() const {
        const size_t length = codecName[0] < 32 ? codecName[0] : 31;
        return std::string(reinterpret_cast<const char *>(codecName + 1), length);
    }
    // Stores up to 31 characters with their length; the rest of the field is zero.
    void setCodecName(std::string_view name) {
        memset(codecName, 0, sizeof(codecName));
        const size_t length = name.size() < 31 ? name.size() : 31;
        codecName[0] = uint8_t(length);
        memcpy(codecName + 1, name.data(), length);
    }
    bool operator==(const ZUVMovieAttributes &other) const { return memcmp(this, &other, sizeof(*this)) == 0; }
};
#pragma pack(pop)

static_assert(sizeof(ZUVMovieAttributes) == 84);
static_assert(offsetof(ZUVMovieAttributes, codec) == 4);
static_assert(offsetof(ZUVMovieAttributes, codecName) == 8);
static_assert(offsetof(ZUVMovieAttributes, durationFrames) == 40);
static_assert(offsetof(ZUVMovieAttributes, inPointFrames) == 44);
static_assert(offsetof(ZUVMovieAttributes, outPointFrames) == 48);
static_assert(offsetof(ZUVMovieAttributes, width) == 52);
static_assert(offsetof(ZUVMovieAttributes, height) == 56);
static_assert(offsetof(ZUVMovieAttributes, aspectRatio) == 60);
static_assert(offsetof(ZUVMovieAttributes, audioTracks) == 64);
static_assert(offsetof(ZUVMovieAttributes, fpsBytes) == 68);
static_assert(offsetof(ZUVMovieAttributes, sizeOfFileBytes) == 76);
