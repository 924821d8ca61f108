/*
 * Converts linear PCM between 16 and 24 bits and between byte orders, and can split interleaved
 * channels into planes. Init checks the input format, derives the output format from it and picks
 * one of sixteen precompiled loops, one for each pairing of width and byte order on both sides.
 * Convert then only computes strides and start addresses and runs that loop. A converter whose
 * loop pointer is null counts as not set up, and the size queries and convert refuse it.
 */
#include "core/cs/ZUVCSPCMAudioConverter.h"

#include "core/cs/ZUVCoreServices.h"

#include <cstring>

// The strides let one loop serve both layouts: a stride of one sample walks a packed run, while a
// stride of one frame picks a single channel out of interleaved data.
struct ZUVCSPCMConversion {
    // Converts count samples, reading every inStride bytes and writing every outStride bytes.
    void (*convert)(const uint8_t *in, size_t inStride, uint8_t *out, size_t outStride, size_t count);
};

namespace {

// Sample widths as these functions count them: 2 bytes for 16 bits, else 3.
uint32_t sampleWidth(const ZUVAudioStreamDescription &format) { return format.bitsPerChannel == 16 ? 2 : 3; }
// Samples in one frame's bytes: all channels when interleaved, else one.
uint32_t samplesPerFrame(const ZUVAudioStreamDescription &format) {
    return (format.formatFlags & ZUVAudioFormatFlag_IsNonInterleaved) ? 1 : format.channelsPerFrame;
}
bool isBigEndian(const ZUVAudioStreamDescription &format) {
    return (format.formatFlags & ZUVAudioFormatFlag_IsBigEndian) != 0;
}

// A sample as a signed value in the top bits of 32.
template <int Width, bool BigEndian>
inline int32_t readSample(const uint8_t *p) {
    uint32_t v = 0;
    // Here i counts from the most significant byte, whatever the byte order. The little-endian
    // 16-bit bytes 34 12 give 0x12340000, so both widths share one scale and need no later shift.
    for (int i = 0; i < Width; ++i) v |= uint32_t(p[BigEndian ? i : Width - 1 - i]) << (24 - 8 * i);
    return static_cast<int32_t>(v);
}

// Stores the top Width bytes of the sample. Going from 24 to 16 bits cuts the lowest byte without
// rounding (0x12345600 is stored as 0x1234); going from 16 to 24 bits adds a zero byte at the
// bottom.
template <int Width, bool BigEndian>
inline void writeSample(uint8_t *p, int32_t sample) {
    const auto v = static_cast<uint32_t>(sample);
    for (int i = 0; i < Width; ++i) p[BigEndian ? i : Width - 1 - i] = uint8_t(v >> (24 - 8 * i));
}

template <int InWidth, bool InBigEndian, int OutWidth, bool OutBigEndian>
void convertSamples(const uint8_t *in, size_t inStride, uint8_t *out, size_t outStride, size_t count) {
    for (size_t i = 0; i < count; ++i, in += inStride, out += outStride)
        writeSample<OutWidth, OutBigEndian>(out, readSample<InWidth, InBigEndian>(in));
}

// One constant object per combination with static lifetime, so a converter can hold a plain
// pointer to it and has nothing to release.
template <int InWidth, bool InBigEndian, int OutWidth, bool OutBigEndian>
constexpr ZUVCSPCMConversion kConversion{&convertSamples<InWidth, InBigEndian, OutWidth, OutBigEndian>};

template <int InWidth, bool InBigEndian>
const ZUVCSPCMConversion *conversionTo(uint32_t outWidth, bool outBigEndian) {
    if (outWidth == 2) return outBigEndian ? &kConversion<InWidth, InBigEndian, 2, true> : &kConversion<InWidth, InBigEndian, 2, false>;
    return outBigEndian ? &kConversion<InWidth, InBigEndian, 3, true> : &kConversion<InWidth, InBigEndian, 3, false>;
}

// Turns the run-time formats into template arguments, the input side here and the output side in
// conversionTo. Any width other than 2 is taken as 3, so the input must have passed isConvertible
// first.
const ZUVCSPCMConversion *conversionFor(const ZUVAudioStreamDescription &in, const ZUVAudioStreamDescription &out) {
    const uint32_t outWidth = sampleWidth(out);
    const bool outBigEndian = isBigEndian(out);
    if (sampleWidth(in) == 2)
        return isBigEndian(in) ? conversionTo<2, true>(outWidth, outBigEndian) : conversionTo<2, false>(outWidth, outBigEndian);
    return isBigEndian(in) ? conversionTo<3, true>(outWidth, outBigEndian) : conversionTo<3, false>(outWidth, outBigEndian);
}

// Only signed integer PCM of 16 or 24 bits whose samples fill their bytes.
bool isConvertible(const ZUVAudioStreamDescription &format) {
    if (format.formatID != ZUVAudioFormat_LinearPCM || format.channelsPerFrame == 0) return false;
    if ((format.formatFlags & ZUVAudioFormatFlag_IsFloat) || !(format.formatFlags & ZUVAudioFormatFlag_IsSignedInteger))
        return false;
    if (format.bitsPerChannel != 16 && format.bitsPerChannel != 24) return false;
    // Turns down samples padded to a larger container: interleaved 24-bit stereo must have 2 * 3 =
    // 6 bytes per frame, and 8 is refused.
    return format.bytesPerFrame == samplesPerFrame(format) * sampleWidth(format);
}

} // namespace

ZUVErr zuvCSPCMAudioConverter_init(ZUVCSPCMAudioConverter *converter, const ZUVAudioStreamDescription *inputFormat,
                                   int32_t deinterleave, int32_t swapByteOrder, uint32_t outputBits) {
    if (!converter || !inputFormat) return ZUVPLUGIN_PARAM_ERR;
    // Cleared before the format checks, so a converter whose init fails on them has a null loop
    // pointer.
    std::memset(converter, 0, sizeof *converter);
    const ZUVAudioStreamDescription &in = *inputFormat;
    if (deinterleave && (in.formatFlags & ZUVAudioFormatFlag_IsNonInterleaved)) return ZUVPLUGIN_PARAM_ERR;
    if (outputBits != 0 && outputBits != 16 && outputBits != 24) return ZUVPLUGIN_PARAM_ERR;
    if (!isConvertible(in)) return ZUVPLUGIN_PARAM_ERR;

    ZUVAudioStreamDescription out = in;
    if (swapByteOrder) out.formatFlags ^= ZUVAudioFormatFlag_IsBigEndian;
    // The frame size follows the new width: interleaved stereo going from 16 to 24 bits changes
    // from 4 to 6 bytes per frame. Asking for the width the input already has changes nothing.
    if (outputBits != 0 && outputBits != out.bitsPerChannel) {
        out.bitsPerChannel = outputBits;
        out.bytesPerFrame = samplesPerFrame(out) * (outputBits / 8);
        out.bytesPerPacket = out.bytesPerFrame;
        out.formatFlags |= ZUVAudioFormatFlag_IsSignedInteger | ZUVAudioFormatFlag_IsPacked;
    }
    // Comes after the width change because it replaces the frame size with that of a single plane.
    // In the stereo example, 6 bytes become 3, and the output format then describes one channel.
    if (deinterleave) {
        out.formatFlags |= ZUVAudioFormatFlag_IsNonInterleaved;
        out.bytesPerFrame = sampleWidth(out);
        out.bytesPerPacket = out.bytesPerFrame;
        out.channelsPerFrame = 1;
        converter->deinterleave = true;
    }
    // Chosen only now, when the output's width and byte order are final.
    converter->converter = conversionFor(in, out);
    converter->inputFormat = in;
    converter->outputFormat = out;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSPCMAudioConverter_free(ZUVCSPCMAudioConverter *converter) {
    if (!converter) return ZUVPLUGIN_PARAM_ERR;
    std::memset(converter, 0, sizeof *converter);
    return ZUVPLUGIN_NOERR;
}

// Counts whole samples and drops a cut one: 5 bytes of 16-bit input hold 2 samples, which take 6
// bytes at 24 bits.
ZUVErr zuvCSPCMAudioConverter_getOutputBytesForInputLength(const ZUVCSPCMAudioConverter *converter,
                                                           uint32_t inputBytes, uint32_t *outBytes) {
    if (!converter || !converter->converter || !outBytes) return ZUVPLUGIN_PARAM_ERR;
    // Every accepted input fills its sample bytes, so the byte count scales with the sample width.
    const uint64_t bytes =
        uint64_t(inputBytes / sampleWidth(converter->inputFormat)) * sampleWidth(converter->outputFormat);
    // Widening grows the data by half, so a large input can pass 32 bits: 3,000,000,000 bytes at
    // 16 bits would need 4,500,000,000.
    if (bytes > UINT32_MAX) return ZUVPLUGIN_PARAM_ERR;
    *outBytes = static_cast<uint32_t>(bytes);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSPCMAudioConverter_getSampleCountPerChannelForInputLength(const ZUVCSPCMAudioConverter *converter,
                                                                     uint32_t inputBytes, uint32_t *outCount) {
    if (!converter || !converter->converter || !outCount) return ZUVPLUGIN_PARAM_ERR;
    const ZUVAudioStreamDescription &in = converter->inputFormat;
    const uint32_t frameBytes = in.bytesPerFrame - in.bytesPerFrame % in.channelsPerFrame;
    if (frameBytes == 0) return ZUVPLUGIN_PARAM_ERR;
    *outCount = inputBytes / frameBytes;
    return ZUVPLUGIN_NOERR;
}

// The size of outputData is not passed in, so the caller must provide the byte count reported by
// getOutputBytesForInputLength, and positions needs room for one pointer per channel. Empty input
// succeeds, with every position equal to outputData.
ZUVErr zuvCSPCMAudioConverter_convert(const ZUVCSPCMAudioConverter *converter, const void *inputData,
                                      uint32_t inputBytes, void *outputData, uint32_t channels, void **positions,
                                      uint32_t *bytesPerChannel) {
    ZUVCS_REQUIRE(converter);
    ZUVCS_REQUIRE(inputData);
    ZUVCS_REQUIRE(outputData);
    ZUVCS_REQUIRE(positions);
    if (!bytesPerChannel || channels == 0 || !converter->converter) return ZUVPLUGIN_PARAM_ERR;
    uint32_t outputBytes = 0;
    const ZUVErr err = zuvCSPCMAudioConverter_getOutputBytesForInputLength(converter, inputBytes, &outputBytes);
    if (ZUV_FAILED(err)) return err;

    const ZUVAudioStreamDescription &in = converter->inputFormat;
    // Only whole frames convert; a cut frame would leave planes of different lengths.
    if (inputBytes % in.bytesPerFrame != 0) return ZUVPLUGIN_PARAM_ERR;
    const uint32_t inWidth = sampleWidth(in), outWidth = sampleWidth(converter->outputFormat);
    const auto *src = static_cast<const uint8_t *>(inputData);
    auto *dst = static_cast<uint8_t *>(outputData);
    // With 400 bytes of interleaved 16-bit stereo split into 24-bit planes, outputBytes is 600 and
    // each plane gets 300 bytes, which is 100 frames of 3.
    const uint32_t perChannel = outputBytes / channels;
    if (converter->deinterleave) {
        if (channels != in.channelsPerFrame) return ZUVPLUGIN_PARAM_ERR;
        const size_t frames = inputBytes / in.bytesPerFrame;
        // Channel k starts k samples into the first frame and advances a whole input frame per
        // step, while its output samples lie side by side in plane k.
        for (uint32_t k = 0; k < channels; ++k)
            converter->converter->convert(src + size_t(k) * inWidth, in.bytesPerFrame, dst + size_t(k) * perChannel,
                                          outWidth, frames);
    } else {
        if (channels != 1) return ZUVPLUGIN_PARAM_ERR;
        // The layout stays as it was, so all samples, whatever their channel, go through as one
        // run.
        converter->converter->convert(src, inWidth, dst, outWidth, inputBytes / inWidth);
    }
    *bytesPerChannel = perChannel;
    for (uint32_t k = 0; k < channels; ++k) positions[k] = dst + size_t(k) * perChannel;
    return ZUVPLUGIN_NOERR;
}
