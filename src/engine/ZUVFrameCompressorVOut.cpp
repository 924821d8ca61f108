/*
 * Feeds a video output card with pictures and answers its requests for closed captions.
 * compressFrame parks a picture, or passes it to the base class when a compression session exists;
 * an encoded result is then parked by doneCompressingFrame. sendFrame takes what is parked, stores
 * the frame's captions and calls the card, which asks for those captions through captionCallback
 * during that call. lock_ guards the parked items and the captions across these steps.
 */
#include "engine/ZUVFrameCompressorVOut.h"

#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSLog.h"
#include "preview/ZUVFrame.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t kCodec2vuy = 0x32767579; // '2vuy'
constexpr uint32_t kCodecRaw = 0x72617720;  // 'raw '
constexpr uint32_t kPixelDepthRGBA = 0x52474241; // 'RGBA'
constexpr uint32_t kPixelFormat32ARGB = 32;

// One counter for every sink in the process; it wraps from 65535 to 0.
std::atomic<uint16_t> captionSequenceNumber{0};

static_assert(sizeof(CCParams) == sizeof(zuv::devices::CaptionRecord), "the card's caption record is a CCParams");

} // namespace

uint16_t ZUVFrameCompressorVOut::nextCaptionSequenceNumber() { return captionSequenceNumber.fetch_add(1); }

// The base is initialised before component_, so the component is dereferenced before it is moved
// from; it must not be null here.
ZUVFrameCompressorVOut::ZUVFrameCompressorVOut(ZUVVideoOutputComponent::Ptr component, int32_t timeScale)
    : ZUVFrameCompressor(*component, timeScale), component_(std::move(component)) {}

std::shared_ptr<ZUVFrameCompressorVOut> ZUVFrameCompressorVOut::initWithComponent(ZUVVideoOutputComponent::Ptr component,
                                                                                 int32_t timeScale, bool closedCaptions) {
    if (!component) return nullptr;
    auto sink = std::make_shared<ZUVFrameCompressorVOut>(std::move(component), timeScale);
    return sink->setUp(closedCaptions) ? sink : nullptr;
}

bool ZUVFrameCompressorVOut::setUp(bool closedCaptions) {
    sendRGBA_ = component_->sendRGBA();
    if (sendRGBA_) {
        imageDescription_.depth = 32;
        pixelDepth_ = kPixelDepthRGBA;
        expectedFormat_ = kPixelFormat32ARGB;
    }
    // Runs after the RGBA choice, so a '2vuy' description wins over it: depth goes back to 16 and
    // 4:2:2 pictures are expected.
    if (imageDescription_.cType == kCodec2vuy) {
        imageDescription_.depth = 16;
        expectedFormat_ = kCodec2vuy;
    }
    // 'raw ' counts as unencoded only at depth 32, which the RGBA branch above has just set; at
    // another depth it needs a session.
    const bool unencoded =
        imageDescription_.cType == kCodec2vuy || (imageDescription_.cType == kCodecRaw && imageDescription_.depth == 32);
    if (!unencoded) {
        if (!createCompressionSession()) return false;
        // the converter works from the frame's 4:2:2 picture
        expectedFormat_ = kCodec2vuy;
    }
    instance_ = component_->instance();
    if (closedCaptions && instance_ &&
        instance_->setCaptionCallback(&ZUVFrameCompressorVOut::captionCallback, this) == zuv::devices::kOutputDeviceNoErr) {
        captionCallbackSet_ = true;
        ZUVVideoOutputMode::Ptr mode = component_->displayMode();
        send608CC_ = mode && mode->isSD();
    }
    // The card's output must run: that is where the frames go.
    if (!instance_ || !instance_->isRunning()) {
        ZUVCSLog("Video out component creation failed (error %i)", int(zuv::devices::kOutputDeviceNotRunningErr));
        return false;
    }
    return true;
}

ZUVFrameCompressorVOut::~ZUVFrameCompressorVOut() {
    // Unregisters only while the component still has the instance that the callback was set on.
    if (captionCallbackSet_ && instance_ && component_->instance() == instance_)
        instance_->setCaptionCallback(nullptr, nullptr);
    std::lock_guard lock(lock_);
    if (pixelBuffer_) ZUVPixelBufferRelease(pixelBuffer_);
}

void ZUVFrameCompressorVOut::compressFrame(ZUVPixelBufferRef pixelBuffer, int64_t timeStamp, int64_t duration) {
    if (compressionSession_) {
        ZUVFrameCompressor::compressFrame(pixelBuffer, timeStamp, duration);
        return;
    }
    std::lock_guard lock(lock_);
    // Retaining before releasing keeps the buffer alive when the same one is handed in twice. An
    // unsent older picture is replaced, and null just clears the slot.
    if (pixelBuffer) ZUVPixelBufferRetain(pixelBuffer);
    if (pixelBuffer_) ZUVPixelBufferRelease(pixelBuffer_);
    pixelBuffer_ = pixelBuffer;
}

void ZUVFrameCompressorVOut::doneCompressingFrame(std::shared_ptr<const ZUVEncodedFrame> frame) {
    std::lock_guard lock(lock_);
    encodedFrame_ = std::move(frame);
}

void ZUVFrameCompressorVOut::sendFrame(ZUVFrame *frame) {
    std::shared_ptr<const ZUVEncodedFrame> encoded;
    ZUVPixelBufferRef pixelBuffer = nullptr;
    {
        std::lock_guard lock(lock_);
        const CCParams *captions = frame ? frame->closedCaptions() : nullptr;
        hasCCParams_ = captions != nullptr;
        if (captions) ccParams_ = *captions;
        // Both slots are emptied here, so a picture is sent once; a further call without a new one
        // sends nothing.
        encoded = std::move(encodedFrame_);
        pixelBuffer = std::exchange(pixelBuffer_, nullptr);
    }
    // The card calls the caption callback from inside its sendFrame: no lock held here.
    if (encoded) {
        lastSendResult_ = instance_->sendFrame(encoded->data.data(), encoded->data.size(), encoded->codec);
    } else if (pixelBuffer) {
        // A picture in another format is dropped, and lastSendResult_ keeps its earlier value; the
        // reference taken over from the slot is released either way.
        if (ZUVPixelBufferGetPixelFormatType(pixelBuffer) == expectedFormat_) {
            ZUVPixelBufferLockBaseAddress(pixelBuffer, 0);
            // Row padding counts: 1080 rows of 3840 bytes give 4147200.
            const size_t length = ZUVPixelBufferGetBytesPerRow(pixelBuffer) * size_t(ZUVPixelBufferGetHeight(pixelBuffer));
            lastSendResult_ = instance_->sendFrame(ZUVPixelBufferGetBaseAddress(pixelBuffer), length, imageDescription_.cType);
            ZUVPixelBufferUnlockBaseAddress(pixelBuffer, 0);
        }
        ZUVPixelBufferRelease(pixelBuffer);
    }
}

void ZUVFrameCompressorVOut::captionCallback(zuv::devices::CaptionRecord *record, void *sink) {
    if (record && sink) static_cast<ZUVFrameCompressorVOut *>(sink)->fillCaptionRecord(record);
}

// Leaves the record untouched when the frame has no captions or they are switched off. Otherwise
// converts them to the kind the display mode needs: 608 for standard definition, 708 for the rest.
void ZUVFrameCompressorVOut::fillCaptionRecord(zuv::devices::CaptionRecord *record) {
    std::lock_guard lock(lock_);
    if (!hasCCParams_ || !ccParams_.bUseCC) return;
    // A negative size becomes 0 and an oversized one the array's length, so the converters stay
    // within data.
    const uint32_t dataSize = uint32_t(std::clamp(ccParams_.dataSize, 0, int32_t(sizeof ccParams_.data)));
    if (send608CC_) {
        if (ccParams_.type == kCCParamsType708) {
            // 0x80 is a zero byte with odd parity, the 608 null.
            uint8_t pairs[4] = {0x80, 0x80, 0x80, 0x80};
            if (!ZUV_FAILED(zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(ccParams_.data, dataSize, 0,
                                                                                           pairs, sizeof pairs))) {
                *record = {};
                record->bUseCC = 1;
                record->type = kCCParamsType608;
                record->dataSize = sizeof pairs;
                std::memcpy(record->data, pairs, sizeof pairs);
                return;
            }
        }
    } else if (ccParams_.type == kCCParamsType608) {
        uint8_t packet[256];
        // Passed in as the packet's capacity, then used as the length written.
        uint32_t size = sizeof packet;
        if (zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708Packet(ccParams_.data, dataSize, packet, &size,
                                                                         nextCaptionSequenceNumber()) == ZUVPLUGIN_NOERR) {
            *record = {};
            record->bUseCC = 1;
            record->type = kCCParamsType708;
            record->dataSize = int32_t(size);
            std::memcpy(record->data, packet, size);
            return;
        }
    }
    // Reached when the captions already have the needed type or the conversion failed; they go out
    // as they came. The size assertion above makes this whole-record copy fit.
    std::memcpy(static_cast<void *>(record), &ccParams_, sizeof ccParams_);
}
