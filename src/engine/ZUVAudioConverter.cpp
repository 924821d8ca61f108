/*
 * Turns the samples a script pushes into the output's format and keeps them until the mix wants
 * them. A push parks the caller's pointer and count in the object and lets the ring pull:
 * outputBuffer_ gets the converter as its provider, and the private fillBuffersIncoming converts
 * and moves the parked position on. fillBuffersOutgoing later takes the sound out of the ring.
 * While the core converter is not ready, both directions do nothing.
 */
#include "engine/ZUVAudioConverter.h"

#include "engine/ZUVAudioOutput.h"

#include <algorithm>
#include <cstring>

std::shared_ptr<ZUVAudioConverter> ZUVAudioConverter::initWithAudioOutput(const ZUVAudioOutput &output,
                                                                          const ZUVAudioStreamDescription &inputFormat) {
    // There is no mixing down: an input channel needs an output buffer of its own, so six channels
    // into a two-channel output give null.
    if (inputFormat.channelsPerFrame == 0 || inputFormat.channelsPerFrame > output.format()->channels() ||
        (inputFormat.formatFlags & ZUVAudioFormatFlag_IsNonInterleaved))
        return nullptr;
    float seconds = output.audioBufferSeconds();
    if (seconds <= 0) seconds = 1.0f;
    auto converter = std::make_shared<ZUVAudioConverter>(inputFormat, output.format(), seconds);
    return converter->converterReady_ ? converter : nullptr;
}

ZUVAudioConverter::ZUVAudioConverter(const ZUVAudioStreamDescription &inputFormat, ZUVAudioFormat::Ptr outputFormat,
                                     float seconds)
    : inputFormat_(inputFormat), outputFormat_(std::move(outputFormat)) {
    const bool swap = (inputFormat.formatFlags & ZUVAudioFormatFlag_IsBigEndian) != 0;
    const uint32_t outputBits = outputFormat_->streamDescriptionRef()->bitsPerChannel;
    converterReady_ = zuvCSPCMAudioConverter_init(&audioConverter_, &inputFormat, inputFormat.channelsPerFrame > 1,
                                                  swap, outputBits) == ZUVPLUGIN_NOERR;
    // The destructor frees the core converter only when this flag is set, so a failed init must
    // leave it false.
    if (!converterReady_) return;
    // one read moves at most the whole ring
    outputBuffer_ = std::make_unique<ZUVAudioBuffer>(outputFormat_, seconds, seconds, outputFormat_->channels());
    inputBytesPerPacket_ = inputFormat.bytesPerFrame;
    outputBytesPerPacket_ = outputFormat_->streamDescriptionRef()->bytesPerFrame;
    // One plane of bufferSize() bytes for each input channel; two channels take twice that.
    converted_.resize(size_t(outputBuffer_->bufferSize()) * inputFormat.channelsPerFrame);
}

ZUVAudioConverter::~ZUVAudioConverter() {
    if (converterReady_) zuvCSPCMAudioConverter_free(&audioConverter_);
}

void ZUVAudioConverter::fillBuffersIncoming(const void *samples, uint32_t sampleCount) {
    if (!converterReady_ || !samples) return;
    inputSamples_ = static_cast<const uint8_t *>(samples);
    inputPacketCount_ = sampleCount;
    outputBuffer_->taskWithProvider(*this);
    // The samples belong to the caller and are read only during the pull, so no pointer to them
    // may stay behind.
    inputSamples_ = nullptr;
    inputPacketCount_ = 0;
}

// The ring's pull: as many output packets as the first buffer holds, from what
// the script pushed.
uint32_t ZUVAudioConverter::fillBuffersIncoming(ZUVAudioBufferList *list) {
    const uint32_t room = list->numberBuffers ? list->buffers[0].dataByteSize : 0;
    // With 2-byte output packets, 4096 bytes of room and 1500 packets pushed, min(2048, 1500)
    // converts 1500.
    const uint32_t packets = std::min(room / outputBytesPerPacket_, inputPacketCount_);
    const uint32_t inputChannels = inputFormat_.channelsPerFrame;
    uint32_t bytesPerChannel = 0;
    void *positions[64] = {};
    if (packets == 0 || inputChannels > 64 ||
        zuvCSPCMAudioConverter_convert(&audioConverter_, inputSamples_, packets * inputBytesPerPacket_,
                                       converted_.data(), inputChannels, positions,
                                       &bytesPerChannel) != ZUVPLUGIN_NOERR) {
        // Nothing is delivered and the parked position stays where it was.
        for (uint32_t c = 0; c < list->numberBuffers; ++c) list->buffers[c].dataByteSize = 0;
        return 0;
    }
    const uint32_t bytes = packets * outputBytesPerPacket_;
    for (uint32_t c = 0; c < list->numberBuffers; ++c) {
        auto *target = static_cast<uint8_t *>(list->buffers[c].data);
        if (c < inputChannels)
            std::memcpy(target, positions[c], std::min(bytes, bytesPerChannel));
        else
            std::memset(target, 0, bytes); // channels the stream does not have stay silent
        list->buffers[c].dataByteSize = bytes;
    }
    // A further pull within the same push goes on behind the packets just converted.
    inputSamples_ += size_t(packets) * inputBytesPerPacket_;
    inputPacketCount_ -= packets;
    return bytes;
}

uint32_t ZUVAudioConverter::fillBuffersOutgoing(ZUVAudioBufferList *list) {
    if (!converterReady_) return 0;
    outputBuffer_->fillBuffers(list, nullptr);
    return list && list->numberBuffers ? list->buffers[list->numberBuffers - 1].dataByteSize : 0;
}
