/*
 * Converts audio buffer lists from one stream format to another through a system-style converter
 * handle. Creation sets up the handle and one block of output memory for the largest permitted
 * sample count; each conversion lays its output buffers over that block and lends the resulting
 * list to the caller. Because memory and list are reused, a result lasts only until the next
 * conversion or the converter's destruction, and calls on one converter must not overlap.
 */
#include "inputkit/ZUVEmvarAudioConverter.h"

#include "core/cs/ZUVCSLog.h"

#include <algorithm>
#include <cstdint>
#include <new>

ZUVEmvarAudioConverter::Ptr ZUVEmvarAudioConverter::initWithInputASBD(const ZUVAudioStreamDescription &inputASBD,
                                                                      const ZUVAudioStreamDescription &outputASBD) {
    Ptr converter(new ZUVEmvarAudioConverter());
    converter->inputASBD_ = inputASBD;
    converter->outputASBD_ = outputASBD;
    int32_t status = ZUVAudioConverterNew(&inputASBD, &outputASBD, &converter->audioConverter_);
    if (status == 0) {
        // Running out of memory becomes a status, so the caller gets null as for any other
        // failure; the destructor then disposes of the handle already made.
        try {
            converter->audioBuffer_.resize(size_t(outputASBD.bytesPerFrame) * outputASBD.channelsPerFrame *
                                           kMaximumSampleCount);
        } catch (const std::bad_alloc &) {
            status = ZUVAudioConverterErr_UnspecifiedError;
        }
    }
    if (status != 0) {
        ZUVCSLogLevel(kZUVLogError, "Can't create Audio Converter! %i", int(status));
        return nullptr;
    }
    return converter;
}

ZUVEmvarAudioConverter::~ZUVEmvarAudioConverter() {
    if (audioConverter_) ZUVAudioConverterDispose(audioConverter_);
}

bool ZUVEmvarAudioConverter::convertInputBufferList(const ZUVAudioBufferList &inputBufferList,
                                                    ZUVAudioBufferList **outputBufferList, uint64_t sampleCount,
                                                    ZUVAudioConverterError *error) {
    const uint32_t channels = outputASBD_.channelsPerFrame;
    const bool nonInterleaved = outputASBD_.formatFlags & ZUVAudioFormatFlag_IsNonInterleaved;
    const uint32_t perBuffer = numberOfChannels_;
    int32_t status = 0;
    if (sampleCount > kMaximumSampleCount) {
        // More than the output memory holds: nothing is converted.
        status = ZUVAudioConverterErr_InvalidOutputSize;
    } else if (perBuffer != (nonInterleaved ? 1u : channels) || perBuffer == 0 ||
               sampleCount * outputASBD_.bytesPerFrame > UINT32_MAX) {
        status = ZUVAudioConverterErr_ParamError;
    } else {
        // One channel per buffer needs a buffer for each channel; interleaved output needs just
        // one. The list is rebuilt only when this number changes.
        const uint32_t bufferCount = perBuffer == 1 ? channels : 1;
        if (!outputBufferList_ || outputBufferList_->numberBuffers != bufferCount)
            outputBufferList_ = zuv::media::makeAudioBufferList(bufferCount);
        if (!outputBufferList_) {
            status = ZUVAudioConverterErr_UnspecifiedError;
        } else {
            ZUVAudioBufferListEntry *const entries = outputBufferList_->buffers;
            // Conversion may alter the entries, so they are saved for a failed call. Only the
            // entries are restored, not the sample bytes.
            const std::vector<ZUVAudioBufferListEntry> before(entries, entries + bufferCount);
            // One buffer per channel one after the other, or one interleaved buffer at the start.
            const uint32_t bufferBytes = uint32_t(sampleCount * outputASBD_.bytesPerFrame);
            // With two separate channels, 512 samples and 4 bytes per frame, each buffer has 2048
            // bytes and the second starts at offset 2048.
            for (uint32_t i = 0, channel = 0; channel < channels; ++i, channel += perBuffer)
                entries[i] = {perBuffer, bufferBytes, audioBuffer_.data() + size_t(i) * bufferBytes};
            status = ZUVAudioConverterConvertComplexBuffer(audioConverter_, uint32_t(sampleCount), &inputBufferList,
                                                           outputBufferList_.get());
            if (status != 0) std::copy(before.begin(), before.end(), entries); // the list stays as it was
        }
    }
    if (status == 0) {
        // The converter keeps ownership; the caller must not free the list.
        if (outputBufferList) *outputBufferList = outputBufferList_.get();
        return true;
    }
    ZUVCSLogLevel(kZUVLogDebug, "Can't convert Audio Buffer! %i. Got %lu samples", int(status),
                  (unsigned long)sampleCount);
    if (error) *error = {kZUVAudioConverterErrorDomain, long(status)};
    return false;
}
