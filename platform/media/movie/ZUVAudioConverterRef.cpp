/*
 * Converts linear PCM between sample formats and between interleaved and one-buffer-per-channel
 * layouts through libswresample, keeping sample rate and channel count. Creation reduces both
 * stream descriptions to a small layout record, refuses what it cannot express, and keeps the
 * records beside an initialised resampler context. Each conversion checks both buffer lists
 * against those records before calling the resampler, then writes the output sizes. The handle
 * belongs to the caller until it is disposed, which frees the context too.
 */
#include "platform/media/movie/ZUVAudioConverterRef.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// How one side of a converter lays its samples out.
struct SampleLayout {
    AVSampleFormat format;    // swresample's interleaved form
    uint32_t bytesPerSample;
    bool planar;
    bool twentyFourBitsHigh;  // 24 significant bits held high in a 32-bit word
};

std::optional<SampleLayout> sampleLayout(const ZUVAudioStreamDescription &d) {
    const uint32_t flags = d.formatFlags;
    // Writing the rate test as !(rate > 0) also refuses NaN, which a plain <= 0 comparison would
    // let through.
    if (d.formatID != ZUVAudioFormat_LinearPCM || d.framesPerPacket != 1 || d.channelsPerFrame == 0 ||
        d.bytesPerPacket != d.bytesPerFrame || !(d.sampleRate > 0) || (flags & ZUVAudioFormatFlag_IsBigEndian))
        return std::nullopt;
    SampleLayout layout{};
    layout.planar = flags & ZUVAudioFormatFlag_IsNonInterleaved;
    // In a non-interleaved description bytesPerFrame covers one channel only. Interleaved 16-bit
    // stereo has 4 bytes per frame over 2 samples, so 2 bytes each; planar float stereo has 4 over
    // 1, so 4.
    const uint32_t samplesPerFrame = layout.planar ? 1 : d.channelsPerFrame;
    if (d.bytesPerFrame == 0 || d.bytesPerFrame % samplesPerFrame != 0) return std::nullopt;
    layout.bytesPerSample = d.bytesPerFrame / samplesPerFrame;
    const uint32_t bits = d.bitsPerChannel, bytes = layout.bytesPerSample;
    if (flags & ZUVAudioFormatFlag_IsFloat) {
        if (bits != 32 || bytes != 4) return std::nullopt;
        layout.format = AV_SAMPLE_FMT_FLT;
    } else if (!(flags & ZUVAudioFormatFlag_IsSignedInteger)) {
        return std::nullopt;
    } else if (bits == 16 && bytes == 2) {
        layout.format = AV_SAMPLE_FMT_S16;
    } else if (bits == 32 && bytes == 4) {
        layout.format = AV_SAMPLE_FMT_S32;
    } else if (bits == 24 && bytes == 4 && (flags & ZUVAudioFormatFlag_IsAlignedHigh)) {
        // A 24-bit value held high has the same scale as a full 32-bit sample, so S32 reads it
        // without shifting.
        layout.format = AV_SAMPLE_FMT_S32;
        layout.twentyFourBitsHigh = true;
    } else {
        return std::nullopt;
    }
    return layout;
}

AVSampleFormat swrFormat(const SampleLayout &layout) {
    return layout.planar ? av_get_planar_sample_fmt(layout.format) : layout.format;
}

// The data pointers of a list for frames sample frames of channels channels;
// false when the list has too few buffers or bytes.
template <typename Byte>
bool bufferPointers(const ZUVAudioBufferList *list, const SampleLayout &layout, uint32_t channels, uint64_t frames,
                    Byte **pointers) {
    const uint32_t buffers = layout.planar ? channels : 1;
    // The 64-bit frame count keeps this product from wrapping in 32 bits. 1024 frames of 16-bit
    // stereo need 4096 bytes in one interleaved buffer, or 2048 in each of two planar ones.
    const uint64_t bytes = frames * layout.bytesPerSample * (layout.planar ? 1 : channels);
    if (list->numberBuffers < buffers) return false;
    for (uint32_t i = 0; i < buffers; ++i) {
        const ZUVAudioBufferListEntry &entry = list->buffers[i];
        // A null data pointer passes only when no bytes are needed, as with zero frames.
        if (entry.dataByteSize < bytes || (!entry.data && bytes > 0)) return false;
        pointers[i] = static_cast<Byte *>(entry.data);
    }
    return true;
}

} // namespace

struct ZUVAudioConverterObject {
    SwrContext *resampler = nullptr;
    SampleLayout input{}, output{};
    uint32_t channels = 0;
};

int32_t ZUVAudioConverterNew(const ZUVAudioStreamDescription *source, const ZUVAudioStreamDescription *destination,
                             ZUVAudioConverterRef *outConverter) {
    if (!outConverter) return ZUVAudioConverterErr_ParamError;
    *outConverter = nullptr;
    // The caller's handle is already null here, so every later failure leaves it null.
    if (!source || !destination) return ZUVAudioConverterErr_ParamError;
    const auto input = sampleLayout(*source), output = sampleLayout(*destination);
    // The upper limits keep the int casts below in range, and also turn away an infinite rate.
    if (!input || !output || source->sampleRate != destination->sampleRate ||
        source->channelsPerFrame != destination->channelsPerFrame || source->sampleRate > INT_MAX ||
        source->channelsPerFrame > INT_MAX)
        return ZUVAudioConverterErr_FormatNotSupported;

    auto converter = new ZUVAudioConverterObject;
    converter->input = *input;
    converter->output = *output;
    converter->channels = source->channelsPerFrame;
    AVChannelLayout layout{};
    // The same default layout serves both sides, so channels are neither remixed nor reordered.
    av_channel_layout_default(&layout, int(converter->channels));
    const int rate = int(source->sampleRate);
    int status = swr_alloc_set_opts2(&converter->resampler, &layout, swrFormat(*output), rate, &layout,
                                     swrFormat(*input), rate, 0, nullptr);
    if (status >= 0) status = swr_init(converter->resampler);
    av_channel_layout_uninit(&layout);
    if (status < 0) {
        // Dispose also copes with a context that was never allocated, since swr_free accepts a
        // pointer to null.
        ZUVAudioConverterDispose(converter);
        return ZUVAudioConverterErr_FormatNotSupported;
    }
    *outConverter = converter;
    return 0;
}

int32_t ZUVAudioConverterConvertComplexBuffer(ZUVAudioConverterRef converter, uint32_t numberPCMFrames,
                                              const ZUVAudioBufferList *input, ZUVAudioBufferList *output) {
    if (!converter || !input || !output) return ZUVAudioConverterErr_ParamError;
    if (numberPCMFrames > INT_MAX) return ZUVAudioConverterErr_InvalidInputSize;
    const uint32_t channels = converter->channels;
    const auto inputs = std::make_unique<const uint8_t *[]>(channels);
    const auto outputs = std::make_unique<uint8_t *[]>(channels);
    // Both lists are checked before anything is written, so a size error leaves the output list as
    // it was.
    if (!bufferPointers(input, converter->input, channels, numberPCMFrames, inputs.get()))
        return ZUVAudioConverterErr_InvalidInputSize;
    if (!bufferPointers(output, converter->output, channels, numberPCMFrames, outputs.get()))
        return ZUVAudioConverterErr_InvalidOutputSize;
    if (numberPCMFrames > 0) {
        const int converted = swr_convert(converter->resampler, outputs.get(), int(numberPCMFrames), inputs.get(),
                                          int(numberPCMFrames));
        // With equal rates one call should return as many frames as it took; any other count,
        // including a negative error code, is a failure.
        if (converted != int(numberPCMFrames)) return ZUVAudioConverterErr_UnspecifiedError;
    }
    const SampleLayout &out = converter->output;
    const uint32_t buffers = out.planar ? channels : 1;
    const uint32_t bytes = numberPCMFrames * out.bytesPerSample * (out.planar ? 1 : channels);
    for (uint32_t i = 0; i < buffers; ++i) {
        // On entry this field is the buffer's capacity, on return the bytes written. A caller
        // reusing the list for a longer conversion must restore the capacity first.
        output->buffers[i].dataByteSize = bytes;
        if (!out.twentyFourBitsHigh) continue;
        // Only 24 bits are significant: the low byte of every word stays clear.
        auto *words = static_cast<uint8_t *>(output->buffers[i].data);
        for (uint32_t at = 0; at < bytes; at += 4) {
            int32_t word;
            std::memcpy(&word, words + at, 4);
            // Converting from float or full 32-bit samples can fill these bits: 0x12345678 becomes
            // 0x12345600.
            word &= ~int32_t(0xFF);
            std::memcpy(words + at, &word, 4);
        }
    }
    return 0;
}

int32_t ZUVAudioConverterDispose(ZUVAudioConverterRef converter) {
    if (!converter) return ZUVAudioConverterErr_ParamError;
    swr_free(&converter->resampler);
    delete converter;
    return 0;
}
