#include "platform/media/ZUVSampleBuffer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

const char *const kZUVSampleAttachmentKey_NotSync = "NotSync";

struct ZUVSampleBuffer {
    std::atomic<int> references{1};
    std::atomic<bool> valid{true};
    std::atomic<bool> dataReady{false};
    ZUVBlockBufferRef dataBuffer = nullptr;
    ZUVPixelBufferRef imageBuffer = nullptr;
    ZUVFormatDescriptionRef format = nullptr;
    int64_t numSamples = 0;
    ZUVSampleTimingInfo timing{kZUVMediaTimeInvalid, kZUVMediaTimeInvalid, kZUVMediaTimeInvalid};
    int64_t timingEntryCount = 0;
    std::mutex attachmentMutex;
    ZUVValueRef sampleAttachments = nullptr;
    std::map<std::string, ZUVValueRef> attachments;

    ~ZUVSampleBuffer() {
        ZUVBlockBufferRelease(dataBuffer);
        ZUVPixelBufferRelease(imageBuffer);
        ZUVFormatDescriptionRelease(format);
        ZUVValueRelease(sampleAttachments);
        for (auto &entry : attachments)
            ZUVValueRelease(entry.second);
    }
};

namespace {
ZUVSampleBuffer *makeBuffer(ZUVFormatDescriptionRef format, const ZUVSampleTimingInfo *timing) {
    auto *buffer = new ZUVSampleBuffer;
    buffer->format = ZUVFormatDescriptionRetain(format);
    if (timing) {
        buffer->timing = *timing;
        buffer->timingEntryCount = 1;
    }
    return buffer;
}
} // namespace

int32_t ZUVSampleBufferCreate(ZUVBlockBufferRef dataBuffer, int dataReady, ZUVFormatDescriptionRef format,
                              int64_t numSamples, const ZUVSampleTimingInfo *timing,
                              ZUVSampleBufferRef *outBuffer) {
    if (!outBuffer || numSamples < 0 || (!dataBuffer && numSamples > 0))
        return ZUVSampleBufferInvalidArgument;
    auto *buffer = makeBuffer(format, timing);
    buffer->dataBuffer = ZUVBlockBufferRetain(dataBuffer);
    buffer->numSamples = numSamples;
    buffer->dataReady = dataReady != 0;
    *outBuffer = buffer;
    return ZUVSampleBufferSuccess;
}

int32_t ZUVSampleBufferCreateWithTimingEntries(ZUVBlockBufferRef dataBuffer, int dataReady,
                                               ZUVFormatDescriptionRef format, int64_t numSamples,
                                               int64_t numTimingEntries, const ZUVSampleTimingInfo *timingEntries,
                                               ZUVSampleBufferRef *outBuffer) {
    if (numTimingEntries < 0 || (numTimingEntries > 0 && !timingEntries)) return ZUVSampleBufferInvalidArgument;
    const int32_t result = ZUVSampleBufferCreate(dataBuffer, dataReady, format, numSamples,
                                                 numTimingEntries > 0 ? timingEntries : nullptr, outBuffer);
    if (result == ZUVSampleBufferSuccess) (*outBuffer)->timingEntryCount = numTimingEntries;
    return result;
}

int32_t ZUVSampleBufferCreateForImageBuffer(ZUVPixelBufferRef imageBuffer, ZUVFormatDescriptionRef format,
                                            const ZUVSampleTimingInfo *timing,
                                            ZUVSampleBufferRef *outBuffer) {
    if (!outBuffer || !imageBuffer) return ZUVSampleBufferInvalidArgument;
    auto *buffer = makeBuffer(format, timing);
    buffer->imageBuffer = ZUVPixelBufferRetain(imageBuffer);
    buffer->numSamples = 1;
    buffer->dataReady = true;
    *outBuffer = buffer;
    return ZUVSampleBufferSuccess;
}

ZUVSampleBufferRef ZUVSampleBufferRetain(ZUVSampleBufferRef buffer) {
    if (buffer) buffer->references.fetch_add(1);
    return buffer;
}

void ZUVSampleBufferRelease(ZUVSampleBufferRef buffer) {
    if (buffer && buffer->references.fetch_sub(1) == 1) delete buffer;
}

int ZUVSampleBufferIsValid(ZUVSampleBufferRef buffer) {
    return buffer && buffer->valid.load();
}
void ZUVSampleBufferInvalidate(ZUVSampleBufferRef buffer) {
    if (buffer) buffer->valid = false;
}
int ZUVSampleBufferDataIsReady(ZUVSampleBufferRef buffer) {
    return buffer && buffer->dataReady.load();
}
void ZUVSampleBufferSetDataReady(ZUVSampleBufferRef buffer) {
    if (buffer) buffer->dataReady = true;
}
int64_t ZUVSampleBufferGetNumSamples(ZUVSampleBufferRef buffer) {
    return buffer ? buffer->numSamples : 0;
}

ZUVFormatDescriptionRef ZUVSampleBufferGetFormatDescription(ZUVSampleBufferRef buffer) {
    return buffer ? buffer->format : nullptr;
}
ZUVBlockBufferRef ZUVSampleBufferGetDataBuffer(ZUVSampleBufferRef buffer) {
    return buffer ? buffer->dataBuffer : nullptr;
}
ZUVPixelBufferRef ZUVSampleBufferGetImageBuffer(ZUVSampleBufferRef buffer) {
    return buffer ? buffer->imageBuffer : nullptr;
}

ZUVMediaTime ZUVSampleBufferGetPresentationTimeStamp(ZUVSampleBufferRef buffer) {
    return buffer ? buffer->timing.presentationTimeStamp : kZUVMediaTimeInvalid;
}
ZUVMediaTime ZUVSampleBufferGetDecodeTimeStamp(ZUVSampleBufferRef buffer) {
    return buffer ? buffer->timing.decodeTimeStamp : kZUVMediaTimeInvalid;
}
ZUVMediaTime ZUVSampleBufferGetDuration(ZUVSampleBufferRef buffer) {
    return buffer ? buffer->timing.duration : kZUVMediaTimeInvalid;
}

int64_t ZUVSampleBufferGetTimingEntryCount(ZUVSampleBufferRef buffer) {
    return buffer ? buffer->timingEntryCount : 0;
}

ZUVValueRef ZUVSampleBufferGetSampleAttachmentsArray(ZUVSampleBufferRef buffer, int createIfNecessary) {
    if (!buffer) return nullptr;
    std::lock_guard lock(buffer->attachmentMutex);
    if (!buffer->sampleAttachments && createIfNecessary && buffer->numSamples > 0) {
        zuv::Value::Array perSample(static_cast<size_t>(buffer->numSamples),
                                    zuv::Value(zuv::Value::Dictionary{}));
        buffer->sampleAttachments = zuv::createValueRef(zuv::Value(std::move(perSample)));
    }
    return buffer->sampleAttachments;
}

void ZUVSampleBufferSetAttachment(ZUVSampleBufferRef buffer, const char *key, ZUVValueRef value) {
    if (!buffer || !key) return;
    std::lock_guard lock(buffer->attachmentMutex);
    auto found = buffer->attachments.find(key);
    if (found != buffer->attachments.end()) {
        ZUVValueRelease(found->second);
        buffer->attachments.erase(found);
    }
    if (value) buffer->attachments.emplace(key, ZUVValueRetain(value));
}

ZUVValueRef ZUVSampleBufferGetAttachment(ZUVSampleBufferRef buffer, const char *key) {
    if (!buffer || !key) return nullptr;
    std::lock_guard lock(buffer->attachmentMutex);
    auto found = buffer->attachments.find(key);
    return found == buffer->attachments.end() ? nullptr : found->second;
}

int32_t ZUVSampleBufferGetAudioBufferListWithRetainedBlockBuffer(ZUVSampleBufferRef sample, size_t *sizeNeeded,
                                                                ZUVAudioBufferList *list, size_t listSize,
                                                                ZUVBlockBufferRef *blockBufferOut) {
    if (!sample || !blockBufferOut) return ZUVSampleBufferInvalidArgument;
    const ZUVAudioStreamDescription *audio = ZUVAudioFormatDescriptionGetStreamBasicDescription(sample->format);
    if (!audio || !sample->dataBuffer || audio->channelsPerFrame == 0) return ZUVSampleBufferInvalidArgument;
    const bool planar = audio->formatFlags & ZUVAudioFormatFlag_IsNonInterleaved;
    const uint32_t buffers = planar ? audio->channelsPerFrame : 1;
    const size_t needed = sizeof(ZUVAudioBufferList) + buffers * sizeof(ZUVAudioBufferListEntry);
    if (sizeNeeded) *sizeNeeded = needed;
    if (!list || listSize < needed) return ZUVSampleBufferInvalidArgument;
    const uint64_t bytesPerBuffer = uint64_t(sample->numSamples) * audio->bytesPerFrame;
    const size_t length = ZUVBlockBufferGetDataLength(sample->dataBuffer);
    char *data = nullptr;
    if (bytesPerBuffer * buffers > length || bytesPerBuffer > UINT32_MAX ||
        !ZUVBlockBufferIsRangeContiguous(sample->dataBuffer, 0, 0) ||
        ZUVBlockBufferGetDataPointer(sample->dataBuffer, 0, nullptr, nullptr, &data) != ZUVBlockBufferSuccess)
        return ZUVSampleBufferInvalidArgument;
    list->numberBuffers = buffers;
    for (uint32_t i = 0; i < buffers; ++i) {
        list->buffers[i].numberChannels = planar ? 1 : audio->channelsPerFrame;
        list->buffers[i].dataByteSize = uint32_t(bytesPerBuffer);
        list->buffers[i].data = data + i * bytesPerBuffer;
    }
    *blockBufferOut = ZUVBlockBufferRetain(sample->dataBuffer);
    return ZUVSampleBufferSuccess;
}
