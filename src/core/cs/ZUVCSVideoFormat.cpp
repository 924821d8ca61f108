/*
 * Answers questions about video formats from one table that is built on first use and only read
 * afterwards. Each channel format is crossed with three pixel formats, and its position in the
 * base list decides its public code. Look-ups by code turn the number straight into a table index,
 * while those by name or by properties scan the table from the start and take the first match.
 * Frame rates travel as small indexes into a list of exact fractions, which the conversion
 * functions translate to and from integers and floating-point numbers. On an unknown format or
 * rate the caller's out values stay as they were.
 */
#include "core/cs/ZUVCSVideoFormat.h"

#include "core/cs/ZUVCSTimecode.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/media/ZUVPixelBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// One channel format; every one exists in the three pixel formats.
struct BaseFormat {
    const char *name;
    // Index into kFrameRates, not frames per second: 2 means 25.
    int32_t frameRate;
    // ZUVCSFrameAspect_* code, 1 or 2; together with the height it also decides the pixel aspect.
    int32_t frameAspect;
    // ZUVCSInterlace_* code: 0 upper field first, 1 lower field first, 2 progressive.
    int32_t interlace;
    int32_t width;
    int32_t height;
};

// The order is part of the interface: a row's position plus one is its code, so inserting,
// removing or swapping rows renumbers formats that callers already use. That includes the last two
// rows, where p60 is code 37 and p59.94 is code 38. Order also decides which of several equal
// candidates zuvCSVideoFormat_matchFormat returns.
constexpr BaseFormat kBaseFormats[] = {
    {"SD PAL", 2, 1, 0, 720, 576},
    {"SD PAL Widescreen", 2, 2, 0, 720, 576},
    {"SD PAL DV", 2, 1, 1, 720, 576},
    {"SD NTSC 23.98", 0, 1, 1, 720, 486},
    {"SD NTSC", 3, 1, 1, 720, 486},
    {"SD NTSC Widescreen", 3, 2, 1, 720, 486},
    {"HD 720p23.98", 0, 2, 2, 1280, 720},
    {"HD 720p24", 1, 2, 2, 1280, 720},
    {"HD 720p50", 5, 2, 2, 1280, 720},
    {"HD 720p59.94", 6, 2, 2, 1280, 720},
    {"HD 720p60", 7, 2, 2, 1280, 720},
    {"HD 1080i25", 2, 2, 0, 1920, 1080},
    {"HD 1080i29.97", 3, 2, 0, 1920, 1080},
    {"HD 1080i30", 4, 2, 0, 1920, 1080},
    {"HD 1080p23.98", 0, 2, 2, 1920, 1080},
    {"HD 1080p24", 1, 2, 2, 1920, 1080},
    {"HD 1080p25", 2, 2, 2, 1920, 1080},
    {"HD 1080p29.97", 3, 2, 2, 1920, 1080},
    {"HD 1080p30", 4, 2, 2, 1920, 1080},
    {"HD 1080p50", 5, 2, 2, 1920, 1080},
    {"HD 1080p59.94", 6, 2, 2, 1920, 1080},
    {"HD 1080p60", 7, 2, 2, 1920, 1080},
    {"UHD p23.98", 0, 2, 2, 3840, 2160},
    {"UHD p24", 1, 2, 2, 3840, 2160},
    {"UHD p25", 2, 2, 2, 3840, 2160},
    {"UHD p29.97", 3, 2, 2, 3840, 2160},
    {"UHD p30", 4, 2, 2, 3840, 2160},
    {"UHD p50", 5, 2, 2, 3840, 2160},
    {"UHD p59.94", 6, 2, 2, 3840, 2160},
    {"UHD p60", 7, 2, 2, 3840, 2160},
    {"4K p23.98", 0, 2, 2, 4096, 2160},
    {"4K p24", 1, 2, 2, 4096, 2160},
    {"4K p25", 2, 2, 2, 4096, 2160},
    {"4K p29.97", 3, 2, 2, 4096, 2160},
    {"4K p30", 4, 2, 2, 4096, 2160},
    {"4K p50", 5, 2, 2, 4096, 2160},
    {"4K p60", 7, 2, 2, 4096, 2160},
    {"4K p59.94", 6, 2, 2, 4096, 2160},
};
constexpr size_t kBaseCount = std::size(kBaseFormats);
// Distance between the code ranges of two pixel formats. It limits the base list to 99 rows,
// because a hundredth would get code 100, which findEntry splits into pixel format 1 and row 0 and
// rejects.
constexpr uint32_t kCodesPerPixelFormat = 100;
constexpr int kPixelFormats = 3;

struct Entry {
    std::string name;
    ZUVCSVideoFormat code;
    ZUVCSVideoFormatDescription description;
};

// Standard-definition pixels are not square, so their code depends on the line count and the frame
// shape. 576 lines count as PAL and any other height below 720 as NTSC: 720x576 with frame aspect
// 2 gives PAL16x9, 720x486 with frame aspect 1 gives NTSC4x3.
int32_t pixelAspectOf(const BaseFormat &base) {
    if (base.height >= 720) return ZUVCSPixelAspect_Square;
    const bool pal = base.height == 576;
    if (base.frameAspect == ZUVCSFrameAspect_16x9) return pal ? ZUVCSPixelAspect_PAL16x9 : ZUVCSPixelAspect_NTSC16x9;
    return pal ? ZUVCSPixelAspect_PAL4x3 : ZUVCSPixelAspect_NTSC4x3;
}

// Expands a base row for one pixel format. The three local arrays are indexed by pixelFormat, so
// their order must follow the ZUVCSVideoPixelFormat_* codes. The description's name is left null
// here and filled in by table().
Entry makeEntry(const BaseFormat &base, size_t row, int32_t pixelFormat) {
    static const char *const suffixes[kPixelFormats] = {"", " 10-bit", " RGB"};
    static const uint32_t bufferFormats[kPixelFormats] = {ZUVPixelFormat_2vuy, ZUVPixelFormat_v210,
                                                          ZUVPixelFormat_32RGBA};
    static const uint32_t fourCCs[kPixelFormats] = {0x32767579u /* '2vuy' */, 0x76323130u /* 'v210' */,
                                                    0x72617720u /* 'raw ' */};
    Entry entry;
    entry.name = std::string(base.name) + suffixes[pixelFormat];
    // Row 0 in pixel format 1 gives 1 * 100 + 0 + 1 = 101, "SD PAL 10-bit".
    entry.code = static_cast<ZUVCSVideoFormat>(pixelFormat) * kCodesPerPixelFormat + static_cast<uint32_t>(row) + 1;
    auto &d = entry.description;
    std::memset(&d, 0, sizeof d);
    d.width = base.width;
    d.height = base.height;
    d.bytesPerRow = static_cast<int32_t>(ZUVPixelBufferGetDefaultBytesPerRow(bufferFormats[pixelFormat], base.width));
    // Counts all lines of a frame for interlaced formats too, so 1080i has 1080 rows and
    // frameBytes covers both fields.
    d.rows = base.height;
    d.frameBytes = d.bytesPerRow * d.rows;
    d.frameRate = base.frameRate;
    d.pixelFormat = pixelFormat;
    d.interlaceMode = base.interlace;
    d.frameAspectRatio = base.frameAspect;
    d.pixelAspectRatio = pixelAspectOf(base);
    d.displayWidth = base.width;
    d.displayHeight = base.height;
    d.fourCC = fourCCs[pixelFormat];
    return entry;
}

using Table = std::array<Entry, kBaseCount * kPixelFormats>;

// The static local is initialised once, even when several threads make the first call together.
// Entries lie in blocks of kBaseCount per pixel format, the layout findEntry relies on for its
// index.
const Table &table() {
    static const Table entries = [] {
        Table t;
        for (int32_t pixelFormat = 0; pixelFormat < kPixelFormats; ++pixelFormat) {
            for (size_t row = 0; row < kBaseCount; ++row) {
                Entry &e = t[static_cast<size_t>(pixelFormat) * kBaseCount + row];
                e = makeEntry(kBaseFormats[row], row, pixelFormat);
                e.description.name = e.name.c_str();
            }
        }
        return t;
    }();
    return entries;
}

// Splits a code into pixel format and one-based row, and returns null for one outside the table.
// Code 138 gives pixel format 1 and row 38, hence index 1 * 38 + 38 - 1 = 75. Codes 0, 39 and 100
// fail on the row, 301 on the pixel format.
const Entry *findEntry(ZUVCSVideoFormat code) {
    const uint32_t pixelFormat = code / kCodesPerPixelFormat;
    const uint32_t row = code % kCodesPerPixelFormat;
    if (pixelFormat >= kPixelFormats || row < 1 || row > kBaseCount) return nullptr;
    return &table()[pixelFormat * kBaseCount + row - 1];
}

// Reads one property of a format into an out value.
ZUVErr getField(ZUVCSVideoFormat format, int32_t *outValue, int32_t ZUVCSVideoFormatDescription::*field) {
    ZUVCS_REQUIRE(outValue);
    const Entry *entry = findEntry(format);
    if (!entry) return ZUVPLUGIN_INVALID_VIDEO_MODE_ERR;
    *outValue = entry->description.*field;
    return ZUVPLUGIN_NOERR;
}

struct Fraction {
    uint32_t numerator, denominator;
};
// Indexed by the frame-rate codes of kBaseFormats, and in the same order as the indexes in
// zuvCSVideoFormat_integerToFrameRate; all three must change together.
constexpr Fraction kFrameRates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001},
                                    {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};

} // namespace

ZUVErr zuvCSVideoFormat_getNativeWidth(ZUVCSVideoFormat format, int32_t *outValue) {
    return getField(format, outValue, &ZUVCSVideoFormatDescription::width);
}
ZUVErr zuvCSVideoFormat_getNativeHeight(ZUVCSVideoFormat format, int32_t *outValue) {
    return getField(format, outValue, &ZUVCSVideoFormatDescription::height);
}
// The display size equals the native size in every entry. "SD PAL Widescreen" also reports 720,
// and its wider shape shows only in the two aspect-ratio codes.
ZUVErr zuvCSVideoFormat_getDisplayWidth(ZUVCSVideoFormat format, int32_t *outValue) {
    return getField(format, outValue, &ZUVCSVideoFormatDescription::displayWidth);
}
ZUVErr zuvCSVideoFormat_getDisplayHeight(ZUVCSVideoFormat format, int32_t *outValue) {
    return getField(format, outValue, &ZUVCSVideoFormatDescription::displayHeight);
}
ZUVErr zuvCSVideoFormat_getFrameAspectRatio(ZUVCSVideoFormat format, int32_t *outValue) {
    return getField(format, outValue, &ZUVCSVideoFormatDescription::frameAspectRatio);
}
ZUVErr zuvCSVideoFormat_getPixelAspectRatio(ZUVCSVideoFormat format, int32_t *outValue) {
    return getField(format, outValue, &ZUVCSVideoFormatDescription::pixelAspectRatio);
}
// Yields the index, so "HD 1080p25" gives 2; zuvCSVideoFormat_frameRateToDouble turns that into
// 25.0.
ZUVErr zuvCSVideoFormat_getFrameRate(ZUVCSVideoFormat format, int32_t *outValue) {
    return getField(format, outValue, &ZUVCSVideoFormatDescription::frameRate);
}
ZUVErr zuvCSVideoFormat_getInterlaceMode(ZUVCSVideoFormat format, int32_t *outValue) {
    return getField(format, outValue, &ZUVCSVideoFormatDescription::interlaceMode);
}
ZUVErr zuvCSVideoFormat_getPixelFormat(ZUVCSVideoFormat format, int32_t *outValue) {
    return getField(format, outValue, &ZUVCSVideoFormatDescription::pixelFormat);
}

// Does its own look-up because getField handles only int32_t members.
ZUVErr zuvCSVideoFormat_getName(ZUVCSVideoFormat format, const char **outName) {
    ZUVCS_REQUIRE(outName);
    const Entry *entry = findEntry(format);
    if (!entry) return ZUVPLUGIN_INVALID_VIDEO_MODE_ERR;
    *outName = entry->description.name;
    return ZUVPLUGIN_NOERR;
}

// The comparison is exact, including case and the pixel-format suffix: "SD PAL" gives 1 and "SD
// PAL RGB" gives 201.
ZUVErr zuvCSVideoFormat_getFormatForName(const char *name, ZUVCSVideoFormat *outFormat) {
    ZUVCS_REQUIRE(name);
    ZUVCS_REQUIRE(outFormat);
    for (const Entry &entry : table()) {
        if (entry.name == name) {
            *outFormat = entry.code;
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUVPLUGIN_INVALID_VIDEO_MODE_ERR;
}

// Interlace mode and aspect ratio are not compared, so several entries can fit and the lowest code
// wins. 1920x1080 at rate index 2 in pixel format 0 gives 12, "HD 1080i25", and not 17, "HD
// 1080p25".
ZUVErr zuvCSVideoFormat_matchFormat(int32_t nativeWidth, int32_t nativeHeight, int32_t displayWidth,
                                    int32_t displayHeight, int32_t frameRate, int32_t pixelFormat,
                                    ZUVCSVideoFormat *outFormat) {
    ZUVCS_REQUIRE(outFormat);
    for (const Entry &entry : table()) {
        const auto &d = entry.description;
        if (d.width == nativeWidth && d.height == nativeHeight && d.displayWidth == displayWidth &&
            d.displayHeight == displayHeight && d.frameRate == frameRate && d.pixelFormat == pixelFormat) {
            *outFormat = entry.code;
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUVPLUGIN_INVALID_VIDEO_MODE_ERR;
}

ZUVErr zuvCSVideoFormat_getDescription(ZUVCSVideoFormat format, ZUVCSVideoFormatDescription *outDescription) {
    ZUVCS_REQUIRE(outDescription);
    const Entry *entry = findEntry(format);
    if (!entry) return ZUVPLUGIN_INVALID_VIDEO_MODE_ERR;
    *outDescription = entry->description;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSVideoFormat_getImageDescription(ZUVCSVideoFormat format, ZUVCSImageDescription *outDescription) {
    ZUVCS_REQUIRE(outDescription);
    const Entry *entry = findEntry(format);
    if (!entry) return ZUVPLUGIN_INVALID_VIDEO_MODE_ERR;
    const auto &d = entry->description;
    ZUVCSImageDescription image;
    std::memset(&image, 0, sizeof image);
    image.idSize = sizeof image;
    image.cType = d.fourCC;
    // The largest size in the table, 4096, fits the 16-bit fields.
    image.width = static_cast<int16_t>(d.width);
    image.height = static_cast<int16_t>(d.height);
    // 72 in 16.16 fixed point.
    image.hRes = 72 << 16;
    image.vRes = 72 << 16;
    image.frameCount = 1;
    // The name is stored as a length byte followed by the characters, without a terminator. The
    // field has 32 bytes, so at most 31 characters are copied; "SD PAL" is stored as 6 and then
    // its six letters.
    const size_t length = std::min(entry->name.size(), sizeof image.name - 1);
    image.name[0] = static_cast<uint8_t>(length);
    std::memcpy(image.name + 1, entry->name.data(), length);
    image.depth = d.pixelFormat == ZUVCSVideoPixelFormat_RGBA ? 32 : 24;
    image.clutID = -1;
    *outDescription = image;
    return ZUVPLUGIN_NOERR;
}

// Either out pointer may be null when the caller wants only the other half. The range check comes
// first because the index may be negative.
ZUVErr zuvCSVideoFormatPrv_getFrameRateFraction(int32_t frameRate, uint32_t *outNumerator, uint32_t *outDenominator) {
    if (frameRate < 0 || frameRate >= static_cast<int32_t>(std::size(kFrameRates)))
        return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
    if (outNumerator) *outNumerator = kFrameRates[frameRate].numerator;
    if (outDenominator) *outDenominator = kFrameRates[frameRate].denominator;
    return ZUVPLUGIN_NOERR;
}

// Callers must truncate a fractional rate, not round it: 29.97 cut to 29 gives index 3, but
// rounded to 30 it gives index 4, the true 30. Other numbers, such as 48, are refused.
ZUVErr zuvCSVideoFormat_integerToFrameRate(int32_t framesPerSecond, int32_t *outFrameRate) {
    ZUVCS_REQUIRE(outFrameRate);
    // The whole part of a 1000/1001 rate (23, 29, 59) stands for that rate.
    static const struct {
        int32_t fps, index;
    } rates[] = {{23, 0}, {24, 1}, {25, 2}, {29, 3}, {30, 4}, {50, 5}, {59, 6}, {60, 7}};
    for (const auto &rate : rates) {
        if (rate.fps == framesPerSecond) {
            *outFrameRate = rate.index;
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
}

ZUVErr zuvCSVideoFormat_floatToFrameRate(float framesPerSecond, int32_t *outFrameRate) {
    ZUVCS_REQUIRE(outFrameRate);
    // Both the decimal (29.97) and the exact (29.97003) forms of a rate match.
    constexpr double kTolerance = 0.01;
    // The closest two rates, 23.976 and 24, lie about 0.024 apart, more than twice the tolerance,
    // so no input can match both. A value between them such as 23.988 matches neither, and NaN
    // fails every comparison.
    for (int32_t index = 0; index < static_cast<int32_t>(std::size(kFrameRates)); ++index) {
        const double rate = double(kFrameRates[index].numerator) / kFrameRates[index].denominator;
        if (std::fabs(double(framesPerSecond) - rate) < kTolerance) {
            *outFrameRate = index;
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUVPLUGIN_INVALID_FRAME_RATE_ERR;
}

ZUVErr zuvCSVideoFormat_frameRateToDouble(int32_t frameRate, double *outFramesPerSecond) {
    ZUVCS_REQUIRE(outFramesPerSecond);
    uint32_t numerator = 0, denominator = 1;
    const ZUVErr err = zuvCSVideoFormatPrv_getFrameRateFraction(frameRate, &numerator, &denominator);
    if (err == ZUVPLUGIN_NOERR) *outFramesPerSecond = double(numerator) / denominator;
    return err;
}

// Goes through a local double so that the division keeps full precision and is narrowed only once.
// The result still falls within the tolerance of zuvCSVideoFormat_floatToFrameRate and converts
// back to the same index.
ZUVErr zuvCSVideoFormat_frameRateToFloat(int32_t frameRate, float *outFramesPerSecond) {
    ZUVCS_REQUIRE(outFramesPerSecond);
    double fps = 0;
    const ZUVErr err = zuvCSVideoFormat_frameRateToDouble(frameRate, &fps);
    if (err == ZUVPLUGIN_NOERR) *outFramesPerSecond = static_cast<float>(fps);
    return err;
}

// An unknown format returns before the timecode rate is touched. The cast relies on
// ZUVCSFrameRateIndex numbering the rates as kFrameRates does.
ZUVErr zuvCSTimecode_setFrameRateForVideoFormat(ZUVCSVideoFormat format) {
    int32_t frameRate = 0;
    const ZUVErr err = zuvCSVideoFormat_getFrameRate(format, &frameRate);
    if (ZUV_FAILED(err)) return err;
    return zuvCSTimecode_setFrameRate(static_cast<ZUVCSFrameRateIndex>(frameRate));
}
