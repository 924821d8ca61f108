/*
 * Converts, clears, shrinks, line-doubles and saves video frames held in pixel buffers. The YCbCr
 * to RGB paths share one fixed-point pixel routine fed from tables built at compile time, and a
 * template parameter picks the output byte order. Whole-frame conversions go through a helper that
 * creates the output, locks both buffers and applies a row function; the caller receives the
 * output only on success and must release it. Scaling samples single pixels with the same chroma
 * rule as whole rows, so both give equal colours. Saving converts to RGBA first and then writes an
 * image or the bare rows.
 */
#include "core/cs/ZUVCSPixelBuffer.h"

#include "core/cs/ZUVCoreServices.h"
#include "platform/media/ZUVImageFile.h"
#include "core/xpl/xplFiles.h"

#include <cstring>

using zuv::media::PixelBufferLock;

namespace {

// Multipliers scaled by 65536: y stretches luma, rv and bu add Cr to red and Cb to blue, gu and gv
// are subtracted from green. For example 76309 / 65536 is about 1.164, which is 255 / 219, the
// stretch from video range to full range.
struct Coefficients {
    int32_t y, rv, gu, gv, bu;
};
constexpr Coefficients kStandardDefinition{76309, 104597, 25674, 53279, 132201};
constexpr Coefficients kHighDefinition{76495, 122737, 14342, 35890, 141958};

// The terms of the conversion for every byte value, so that a pixel costs
// additions only. Each term is the exact product of the fixed-point formula.
struct Terms {
    int32_t luma[256], red[256], greenCb[256], greenCr[256], blue[256];
    constexpr explicit Terms(const Coefficients &k) : luma(), red(), greenCb(), greenCr(), blue() {
        for (int32_t v = 0; v < 256; ++v) {
            // The 32768 is one half in 16.16, so the later shift rounds to nearest. It sits in the
            // luma term because that enters each channel exactly once. Luma 16 gives 32768 >> 16 =
            // 0, and luma 235 gives (219 * 76309 + 32768) >> 16 = 255.
            luma[v] = (v - 16) * k.y + 32768;
            red[v] = (v - 128) * k.rv;
            greenCb[v] = (v - 128) * k.gu;
            greenCr[v] = (v - 128) * k.gv;
            blue[v] = (v - 128) * k.bu;
        }
    }
};
constexpr Terms kStandardTerms{kStandardDefinition};
constexpr Terms kHighTerms{kHighDefinition};

const Terms &coefficients(int32_t standardDefinition) { return standardDefinition ? kStandardTerms : kHighTerms; }

// Bytes outside video range overshoot: luma 255 with neutral chroma gives 278 and has to be cut to
// 255. Strong chroma on dark luma goes below 0.
inline uint8_t clampByte(int32_t value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

// Byte positions of one output pixel and the value of its fourth byte.
struct Layout {
    int red, green, blue, fourth;
    uint8_t fourthValue;
};
constexpr Layout kBGR0{2, 1, 0, 3, 0};
constexpr Layout kRGBA{0, 1, 2, 3, 255};

template <Layout At>
inline void convertYCbCr(int32_t y, int32_t cb, int32_t cr, const Terms &k, uint8_t *out) {
    // y, cb and cr index 256-entry tables, so they must be byte values; an average of two bytes
    // still is one.
    const int32_t luma = k.luma[y];
    out[At.red] = clampByte((luma + k.red[cr]) >> 16);
    out[At.green] = clampByte((luma - k.greenCb[cb] - k.greenCr[cr]) >> 16);
    out[At.blue] = clampByte((luma + k.blue[cb]) >> 16);
    out[At.fourth] = At.fourthValue;
}

// The two pixels of the pair at p; the odd one takes chroma (cb, cr).
template <Layout At>
inline void convertPair(const uint8_t *p, int32_t cb, int32_t cr, const Terms &k, uint8_t *out) {
    // A pair is four bytes in the order Cb, first luma, Cr, second luma. The first pixel uses the
    // pair's own chroma unchanged.
    convertYCbCr<At>(p[1], p[0], p[2], k, out);
    convertYCbCr<At>(p[3], cb, cr, k, out + 4);
}

// The odd pixel of a pair takes the chroma averaged with the next pair's; the
// last pair of a row has no next pair and keeps its own chroma.
template <Layout At>
void convertRow(const uint8_t *row, uint8_t *out, int32_t width, const Terms &k) {
    // Rounded up so that an odd width counts its half-used last pair: width 5 makes 3 pairs, of
    // which the loop converts 2 and the code after it the third.
    const int32_t pairs = (width + 1) / 2;
    // Stops one pair early because the averaging reads p[4] and p[6], which belong to the next
    // pair and would lie past the row for the last one.
    for (int32_t pair = 0; pair + 1 < pairs; ++pair) {
        const uint8_t *p = row + size_t(pair) * 4;
        convertPair<At>(p, (p[0] + p[4]) >> 1, (p[2] + p[6]) >> 1, k, out + size_t(pair) * 8);
    }
    const uint8_t *last = row + size_t(pairs - 1) * 4;
    uint8_t *lastOut = out + size_t(pairs - 1) * 8;
    // With an odd width only the pair's first pixel exists in the output; converting both would
    // write 4 bytes beyond the row's pixels.
    if (width % 2 == 0) {
        convertPair<At>(last, last[0], last[2], k, lastOut);
    } else {
        convertYCbCr<At>(last[1], last[0], last[2], k, lastOut);
    }
}

void convertPixel(const uint8_t *row, uint8_t *out, int32_t x, int32_t width, const Terms &k) {
    // Must choose chroma just as convertRow does. With width 6, pixel 3 is in pair 1 and averages
    // with pair 2, while pixel 5 is in pair 2, the last, and keeps its own chroma.
    const int32_t pair = x / 2;
    const uint8_t *p = row + size_t(pair) * 4;
    if (x % 2 == 0) {
        convertYCbCr<kBGR0>(p[1], p[0], p[2], k, out);
    } else if (pair + 1 < (width + 1) / 2) {
        convertYCbCr<kBGR0>(p[3], (p[0] + p[4]) >> 1, (p[2] + p[6]) >> 1, k, out);
    } else {
        convertYCbCr<kBGR0>(p[3], p[0], p[2], k, out);
    }
}

// The 8 most significant bits of the three 10-bit components of a v210 word.
inline void unpackV210Word(const uint8_t *p, uint8_t *components) {
    // Assembled byte by byte as little-endian, which works on any host and at any alignment. The
    // components occupy bits 0-9, 10-19 and 20-29.
    const uint32_t word = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    // Each shift also drops the two lowest bits of its component, so 10-bit luma 940 becomes 235.
    // Nothing is rounded.
    components[0] = uint8_t(word >> 2);
    components[1] = uint8_t(word >> 12);
    components[2] = uint8_t(word >> 22);
}

void convertV210Row(const uint8_t *row, uint8_t *out, int32_t width) {
    // Both formats list components in the same order, so the row is a plain stream of two bytes
    // per pixel. Width 4 needs 8 bytes: two whole words give 6, and the remaining 2 come from a
    // third word.
    const size_t bytes = size_t(width) * 2;
    size_t written = 0;
    for (const uint8_t *word = row; written + 3 <= bytes; word += 4, written += 3) unpackV210Word(word, out + written);
    if (written < bytes) {
        // Unpacked into a scratch array because writing all three components directly would run
        // past the row's bytes.
        uint8_t last[3];
        unpackV210Word(row + written / 3 * 4, last);
        std::memcpy(out + written, last, bytes - written);
    }
}

ZUVErr createBuffer(int32_t width, int32_t height, uint32_t format, ZUVPixelBufferRef *out) {
    return ZUVPixelBufferCreate(width, height, format, out) == ZUVPixelBufferSuccess ? ZUVPLUGIN_NOERR
                                                                                     : ZUVPLUGIN_MEMALLOC_ERR;
}

// Makes the output buffer and converts every row of the input into it.
template <typename RowConversion>
ZUVErr convertRows(ZUVPixelBufferRef input, uint32_t outputFormat, ZUVPixelBufferRef *outBuffer,
                   RowConversion convert) {
    const int32_t width = ZUVPixelBufferGetWidth(input);
    const int32_t height = ZUVPixelBufferGetHeight(input);
    ZUVPixelBufferRef output = nullptr;
    const ZUVErr err = createBuffer(width, height, outputFormat, &output);
    if (ZUV_FAILED(err)) return err;
    {
        // The inner block ends the lifetime of both locks before the output is handed to the
        // caller.
        PixelBufferLock in(input, ZUVPixelBufferLock_ReadOnly), out(output);
        // The two strides are asked for separately, since the formats differ in bytes per pixel
        // and rows may carry padding.
        const size_t inRow = ZUVPixelBufferGetBytesPerRow(input), outRow = ZUVPixelBufferGetBytesPerRow(output);
        for (int32_t y = 0; y < height; ++y)
            convert(in.bytes() + size_t(y) * inRow, out.bytes() + size_t(y) * outRow, width);
    }
    *outBuffer = output;
    return ZUVPLUGIN_NOERR;
}

// Also passed to the image writer as its output callback, hence the untyped file pointer and the
// result of 0 or -1.
int32_t writeToFile(void *file, const void *bytes, size_t length) {
    while (length > 0) {
        // The element count is cut to 32 bits, so longer data goes out in several writes. An
        // element size of 1 makes the returned count a byte count that can be compared with chunk.
        const auto chunk = static_cast<uint32_t>(length < UINT32_MAX ? length : UINT32_MAX);
        if (xpl_fwrite(bytes, 1, chunk, file) != chunk) return -1;
        bytes = static_cast<const uint8_t *>(bytes) + chunk;
        length -= chunk;
    }
    return 0;
}

ZUVErr writeFrame(ZUVPixelBufferRef rgba, const char *path) {
    xplFile *file = xpl_fopen(path, "wb");
    if (!file) return ZUVPLUGIN_FILE_WRITE_ERR;
    PixelBufferLock lock(rgba, ZUVPixelBufferLock_ReadOnly);
    const size_t bytesPerRow = ZUVPixelBufferGetBytesPerRow(rgba);
    const int32_t height = ZUVPixelBufferGetHeight(rgba);
    const ZUVImageFileType type = ZUVImageFileTypeForPath(path);
    bool written;
    if (type == ZUVImageFile_None) {
        // The bare form includes any row padding, so a reader needs the stride as well as the
        // width.
        written = writeToFile(file, lock.bytes(), bytesPerRow * size_t(height)) == 0;
    } else {
        written = ZUVImageFileWriteRGBA(type, lock.bytes(), ZUVPixelBufferGetWidth(rgba), height, bytesPerRow,
                                        writeToFile, file) == 0;
    }
    // Closed whether or not the writing worked, and its result counts too, because buffered bytes
    // may fail to reach the disk only at this point.
    const bool closed = xpl_fclose(file) == 0;
    return written && closed ? ZUVPLUGIN_NOERR : ZUVPLUGIN_FILE_WRITE_ERR;
}

} // namespace

void SDConvertYCbCrtoRGB(const uint8_t *input, uint8_t *output) {
    convertYCbCr<kBGR0>(input[2], input[3], input[1], kStandardTerms, output);
    // Replaces the constant fourth byte with the input's alpha. input[0] is read after output[0]
    // was written, so the two must not overlap.
    output[3] = input[0];
}

void HDConvertYCbCrtoRGB(const uint8_t *input, uint8_t *output) {
    convertYCbCr<kBGR0>(input[2], input[3], input[1], kHighTerms, output);
    output[3] = input[0];
}

void ConvertLinetoRGB(const uint8_t *row, uint8_t *output, int32_t width, int32_t standardDefinition) {
    // convertRow always converts a last pair and would address one before the row for width 0.
    if (width > 0) convertRow<kBGR0>(row, output, width, coefficients(standardDefinition));
}

void ConvertPixeltoRGB(const uint8_t *row, uint8_t *output, int32_t x, int32_t width, int32_t standardDefinition) {
    // An x outside the row leaves the output untouched.
    if (x < 0 || x >= width) return;
    convertPixel(row, output, x, width, coefficients(standardDefinition));
}

ZUVErr zuvCSPixelBuffer_convert(ZUVPixelBufferRef buffer, ZUVPixelBufferRef *outBuffer, int32_t mode) {
    ZUVCS_REQUIRE(buffer);
    ZUVCS_REQUIRE(outBuffer);
    const uint32_t format = ZUVPixelBufferGetPixelFormatType(buffer);
    // The mode must match the buffer's actual format; any other combination ends in
    // ZUVPLUGIN_PARAM_ERR with outBuffer unchanged.
    if (mode == ZUVCSPixelBuffer_ConvertV210To2vuy && format == ZUVPixelFormat_v210) {
        return convertRows(buffer, ZUVPixelFormat_2vuy, outBuffer, convertV210Row);
    }
    if (mode == ZUVCSPixelBuffer_Convert2vuyToRGBA && format == ZUVPixelFormat_2vuy) {
        return convertRows(buffer, ZUVPixelFormat_32RGBA, outBuffer, [](const uint8_t *in, uint8_t *out, int32_t width) {
            convertRow<kRGBA>(in, out, width, kStandardTerms);
        });
    }
    return ZUVPLUGIN_PARAM_ERR;
}

ZUVErr zuvCSPixelBuffer_clear(ZUVPixelBufferRef buffer, uint32_t clearColour) {
    ZUVCS_REQUIRE(buffer);
    ZUVCS_REQUIRE(clearColour < ZUVCSPixelBuffer_ClearMAX);
    static const uint8_t rgba[ZUVCSPixelBuffer_ClearMAX][4] = {
        {0xFF, 0xFF, 0xFF, 0x00}, {0x00, 0x00, 0x00, 0x00}, {0x80, 0x80, 0x80, 0x00}};
    // Neutral chroma 0x80 followed by luma 235, 16 or 128. Since Cb and Cr are equal here, the
    // same two bytes suit both pixels of a pair.
    static const uint8_t yuv[ZUVCSPixelBuffer_ClearMAX][2] = {{0x80, 0xEB}, {0x80, 0x10}, {0x80, 0x80}};
    const uint8_t *pattern;
    size_t patternBytes;
    size_t pixels = size_t(ZUVPixelBufferGetWidth(buffer));
    switch (ZUVPixelBufferGetPixelFormatType(buffer)) {
    case ZUVPixelFormat_32RGBA:
        pattern = rgba[clearColour];
        patternBytes = 4;
        break;
    case ZUVPixelFormat_2vuy:
        pattern = yuv[clearColour];
        patternBytes = 2;
        // Width 5 fills 6 pixels, 12 bytes, so that the last pair also gets its Cr and second
        // luma.
        pixels = (pixels + 1) / 2 * 2; // whole pairs
        break;
    default: return ZUVPLUGIN_INVALID_PIXEL_FORMAT_ERR;
    }
    PixelBufferLock lock(buffer);
    const size_t bytesPerRow = ZUVPixelBufferGetBytesPerRow(buffer);
    uint8_t *first = lock.bytes();
    for (size_t x = 0; x < pixels; ++x) std::memcpy(first + x * patternBytes, pattern, patternBytes);
    // Only the first row is built pixel by pixel; the others are copies of it, without the
    // padding.
    for (int32_t y = 1; y < ZUVPixelBufferGetHeight(buffer); ++y)
        std::memcpy(first + size_t(y) * bytesPerRow, first, pixels * patternBytes);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSPixelBuffer_scale(ZUVPixelBufferRef buffer, ZUVPixelBufferRef *outBuffer, int32_t width, int32_t height) {
    ZUVCS_REQUIRE(buffer);
    ZUVCS_REQUIRE(outBuffer);
    PixelBufferLock in(buffer, ZUVPixelBufferLock_ReadOnly);
    const int32_t sourceWidth = ZUVPixelBufferGetWidth(buffer), scaleWidth = width;
    const int32_t sourceHeight = ZUVPixelBufferGetHeight(buffer), scaleHeight = height;
    // Strictly smaller in both directions: an equal size is refused as well.
    ZUVCS_REQUIRE(sourceWidth > scaleWidth);
    ZUVCS_REQUIRE(sourceHeight > scaleHeight);
    if (scaleWidth < 1 || scaleHeight < 1) return ZUVPLUGIN_PARAM_ERR;

    const uint32_t format = ZUVPixelBufferGetPixelFormatType(buffer);
    uint32_t outputFormat;
    if (format == ZUVPixelFormat_32RGBA) outputFormat = ZUVPixelFormat_32RGBA;
    else if (format == ZUVPixelFormat_2vuy) outputFormat = ZUVPixelFormat_24RGB;
    else return ZUVPLUGIN_PARAM_ERR;
    ZUVPixelBufferRef output = nullptr;
    const ZUVErr err = createBuffer(scaleWidth, scaleHeight, outputFormat, &output);
    if (ZUV_FAILED(err)) return err;

    // Source steps per target pixel in 16.16 fixed point.
    const auto stepX = static_cast<uint32_t>(sourceWidth * 65536.0 / scaleWidth);
    const auto stepY = static_cast<uint32_t>(sourceHeight * 65536.0 / scaleHeight);
    {
        PixelBufferLock out(output);
        const size_t inRow = ZUVPixelBufferGetBytesPerRow(buffer), outRow = ZUVPixelBufferGetBytesPerRow(output);
        uint64_t sourceY = 0;
        for (int32_t i = 0; i < scaleHeight; ++i, sourceY += stepY) {
            const uint8_t *src = in.bytes() + size_t(sourceY >> 16) * inRow;
            uint8_t *dst = out.bytes() + size_t(i) * outRow;
            uint64_t sourceX = 0;
            for (int32_t j = 0; j < scaleWidth; ++j, sourceX += stepX) {
                const auto x = static_cast<int32_t>(sourceX >> 16);
                if (outputFormat == ZUVPixelFormat_32RGBA) {
                    std::memcpy(dst + size_t(j) * 4, src + size_t(x) * 4, 4);
                } else {
                    uint8_t bgr0[4];
                    convertPixel(src, bgr0, x, sourceWidth, kStandardTerms);
                    // The scratch pixel is blue, green, red, 0, so the order is reversed for RGB
                    // and the fourth byte dropped.
                    dst[size_t(j) * 3 + 0] = bgr0[2];
                    dst[size_t(j) * 3 + 1] = bgr0[1];
                    dst[size_t(j) * 3 + 2] = bgr0[0];
                }
            }
        }
    }
    *outBuffer = output;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSPixelBuffer_deinterlace(ZUVPixelBufferRef buffer) {
    ZUVCS_REQUIRE(buffer);
    PixelBufferLock lock(buffer);
    const size_t bytesPerRow = ZUVPixelBufferGetBytesPerRow(buffer);
    const int32_t pairs = ZUVPixelBufferGetHeight(buffer) / 2;
    for (int32_t pair = 0; pair < pairs; ++pair) {
        uint8_t *even = lock.bytes() + size_t(pair) * 2 * bytesPerRow;
        std::memcpy(even + bytesPerRow, even, bytesPerRow);
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSPixelBuffer_save(ZUVPixelBufferRef buffer, const char *path, int32_t) {
    ZUVCS_REQUIRE(buffer);
    ZUVCS_REQUIRE(path);
    ZUVPixelBufferRef rgba = nullptr;
    // Accepts only '2vuy' input, so another format fails here before any file is created or
    // truncated.
    ZUVErr err = zuvCSPixelBuffer_convert(buffer, &rgba, ZUVCSPixelBuffer_Convert2vuyToRGBA);
    if (ZUV_FAILED(err)) return err;
    err = writeFrame(rgba, path);
    ZUVPixelBufferRelease(rgba);
    return err;
}
