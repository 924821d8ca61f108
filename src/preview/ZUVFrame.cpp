/*
 * Carries one output frame from its clip slots to its finished pictures. The constructor can
 * allocate the output, conversion and proxy buffers once, and they stay locked so that their bytes
 * can be reached at any stage. Slots are handed out in order and counted, and the lookups see just
 * the counted ones. The 4:2:2 and 4:2:0 pictures are made on first request from the output
 * picture, with flag bits remembering what is done. rewind() clears the conversion bits alone,
 * while resetWithAlpha() readies the whole frame for reuse and keeps its buffers.
 */
#include "preview/ZUVFrame.h"

#include "core/cs/ZUVCSLog.h"
#include "preview/ZUVCendroRenderProtocol.h"
#include "preview/ZUVFrameConversion.h"
#include "preview/ZUVVideoController.h"

#include <algorithm>
#include <cstring>

using namespace zuv::preview;

void VideoFrameSlot::setPixelBufferIn(ZUVPixelBufferRef pixelBuffer) {
    // Setting the same picture again leaves its reference count as it is. Otherwise the new one is
    // retained before the old one is released.
    if (pixelBuffer == pixelBufferIn) return;
    ZUVPixelBufferRetain(pixelBuffer);
    ZUVPixelBufferRelease(pixelBufferIn);
    pixelBufferIn = pixelBuffer;
}

namespace {
// A new buffer locked for the frame's life, or null.
ZUVPixelBufferRef makeLockedBuffer(int32_t width, int32_t height, uint32_t format) {
    ZUVPixelBufferRef buffer = nullptr;
    if (ZUVPixelBufferCreate(width, height, format, &buffer) != ZUVPixelBufferSuccess) return nullptr;
    ZUVPixelBufferLockBaseAddress(buffer, 0);
    return buffer;
}

// Undoes makeLockedBuffer() and clears the caller's pointer, so a second call on the same field
// does nothing.
void unlockAndRelease(ZUVPixelBufferRef &buffer) {
    if (!buffer) return;
    ZUVPixelBufferUnlockBaseAddress(buffer, 0);
    ZUVPixelBufferRelease(buffer);
    buffer = nullptr;
}

uint8_t *bytesOf(ZUVPixelBufferRef buffer) {
    return static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
}
} // namespace

ZUVFrame::ZUVFrame(float width, float height, const zuv::Value &pixelBufferAttributes,
                   ZUVCendroRenderProtocol *renderContext)
    : width_(width > 0 ? uint32_t(width) : 0), height_(height > 0 ? uint32_t(height) : 0),
      timecode_(ZUVProjectTimecode::create()), broadcastTimecode_(ZUVProjectTimecode::create()) {
    // Any value but null asks for buffers; the contents of the attributes are not read here.
    // Without a render context none are made either, and the conversions then return null.
    ownsOutputBuffer_ = !pixelBufferAttributes.isNull();
    if (ownsOutputBuffer_ && renderContext) {
        const auto w = int32_t(width_), h = int32_t(height_);
        pixelBufferOut_ = makeLockedBuffer(w, h, renderContext->outputPixelFormat());
        bufferRowBytes_ = ZUVPixelBufferGetBytesPerRow(pixelBufferOut_);
        yuv422BufferOut_ = makeLockedBuffer(w, h, ZUVPixelFormat_2vuy);
        yuv422RowBytes_ = ZUVPixelBufferGetBytesPerRow(yuv422BufferOut_);
        yuv420BufferOut_ = makeLockedBuffer(w, h, ZUVPixelFormat_y420);
        if (yuv420BufferOut_) {
            const uint8_t *base = bytesOf(yuv420BufferOut_);
            for (size_t p = 0; p < 3; ++p) {
                yuv420RowBytes_[p] = ZUVPixelBufferGetBytesPerRowOfPlane(yuv420BufferOut_, p);
                // Planes are kept as distances from the base address, and yuv420Output() adds them
                // to the base again when it converts.
                yuv420PlaneOffsets_[p] = size_t(
                    static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(yuv420BufferOut_, p)) - base);
            }
        }
        // With a proxy width of 0 both proxy pictures stay null and convertProxyToRGB() has
        // nothing to do.
        if (renderContext->proxyWidth() > 0) {
            proxyPixelBufferOut_ = makeLockedBuffer(renderContext->proxyWidth(), renderContext->proxyHeight(),
                                                    renderContext->outputPixelFormat());
            proxyPixelBufferRGB_ = makeLockedBuffer(renderContext->proxyWidth(), renderContext->proxyHeight(),
                                                    ZUVPixelFormat_24RGB);
        }
    }
    resetWithAlpha(1);
}

ZUVFrame::~ZUVFrame() {
    // Goes over all 32 slots, not just the counted ones, since releaseVideoFrames() sets the count
    // to 0 without emptying the slots itself.
    for (auto &slot : videoFrames_)
        releaseSlot(slot);
    for (ZUVPixelBufferRef *field : {&pixelBufferOut_, &proxyPixelBufferOut_, &proxyPixelBufferRGB_,
                                     &yuv422BufferOut_, &yuv420BufferOut_})
        unlockAndRelease(*field);
}

void ZUVFrame::releaseSlot(VideoFrameSlot &slot) {
    slot.releasePixelBufferIn();
    slot.videoController.reset();
    slot.track.reset();
    slot.clipOpacity = 0;
    slot.ntscDV = false;
}

void ZUVFrame::setBroadcastTimecode(const ZUVProjectTimecode &timecode) {
    // The values go into the existing object, so a pointer got earlier from broadcastTimecode()
    // sees the change. The flag tells a timecode that was set from the default one of a reset
    // frame.
    broadcastTimecode_->takeValues(timecode);
    hasBroadcastTimecode_ = true;
}

// Output pictures, the scratch buffer, the audio levels and the streaming figures stay as they
// are. The timecode objects are overwritten, not replaced, so pointers to them remain good.
void ZUVFrame::resetWithAlpha(float alpha) {
    for (auto &slot : videoFrames_)
        releaseSlot(slot);
    activeVideoFrames_ = 0;
    timecode_->takeValues(ZUVProjectTimecode());
    broadcastTimecode_->takeValues(ZUVProjectTimecode());
    hasBroadcastTimecode_ = false;
    setReferenceTimecode(nullptr);
    events_.removeAll();
    trackEvents_.removeAll();
    renderAttributes_ = zuv::Value::Dictionary{};
    eventScripts_.removeAll();
    eventStarts_.removeAll();
    eventStops_.removeAll();
    releaseResources_.removeAll();
    // Also forgets the deinterlacing and both conversions, so they can run again for the next
    // picture.
    flags_ = 0;
    frameAlpha_ = alpha;
    offsetTimecodeFrames_ = resyncFrames_ = 0;
    outputSampleTime_.reset();
    timeQuicktime_ = timeRender_ = timeCompressed_ = timeOut_ = 0;
}

void ZUVFrame::rewind() {
    // Clears bits 0x030 and no others: 0x131 becomes 0x101. The deinterlaced bit stays, because
    // the rows of the picture are already doubled.
    flags_ &= ~(kFlag422Converted | kFlag420Converted);
}

VideoFrameSlot *ZUVFrame::nextAvailableVideoFrame() {
    // With 31 slots used this returns slot 31 and the count becomes 32; the next call returns null
    // and leaves the count alone.
    return activeVideoFrames_ < kMaxVideoFrames ? &videoFrames_[activeVideoFrames_++] : nullptr;
}

VideoFrameSlot *ZUVFrame::videoFrameAtIndex(uint32_t index) {
    // Checked against the used count, not the capacity: with 3 slots used, index 3 gives null.
    return index < activeVideoFrames_ ? &videoFrames_[index] : nullptr;
}

VideoFrameSlot *ZUVFrame::videoFrameForController(const ZUVVideoController *controller) {
    for (uint32_t i = 0; i < activeVideoFrames_; ++i)
        if (videoFrames_[i].videoController.get() == controller) return &videoFrames_[i];
    return nullptr;
}

VideoFrameSlot *ZUVFrame::videoFrameForTrack(const ZUVTrackElement *track) {
    for (uint32_t i = 0; i < activeVideoFrames_; ++i)
        if (videoFrames_[i].track.get() == track) return &videoFrames_[i];
    return nullptr;
}

void ZUVFrame::releaseVideoFrames() {
    for (uint32_t i = 0; i < activeVideoFrames_; ++i) {
        VideoFrameSlot &slot = videoFrames_[i];
        // The slot may hold the last reference: keep the controller alive for its own call.
        if (auto controller = slot.videoController) controller->releaseVideoFrame(&slot, this);
    }
    // Lowered only after the loop, so that a controller can still find its slot through the
    // frame's lookups during its call.
    activeVideoFrames_ = 0;
}

const CCParams *ZUVFrame::closedCaptions() {
    // Three cases: without the always bit (0x100) only a clip can supply a record, else null; with
    // 0x100 alone the clear record is sent; with 0x900 a clip's record is preferred and the clear
    // one is the fallback.
    const bool always = flags_ & kFlagCaptionsAlways;
    if (!always || (flags_ & kFlagClipCaptionsFirst)) {
        const VideoFrameSlot *visible = nullptr;
        // The last slot with opacity above 0 wins: opacities 1, 0.5 and 0 choose the second. If
        // that one has no captions, the slots before it are not asked.
        for (uint32_t i = 0; i < activeVideoFrames_; ++i)
            if (videoFrames_[i].clipOpacity > 0) visible = &videoFrames_[i];
        if (visible && visible->ccParams.bUseCC) return &visible->ccParams;
    }
    if (!always) return nullptr;
    ZUVCSLog("Clearing closed captions at %s", timecode_->description().c_str());
    thread_local CCParams clearRecord{};
    ZUVClosedCaptionMedia::clear608Packet(&clearRecord);
    return &clearRecord;
}

int32_t ZUVFrame::convertedWidth() const {
    // The converted buffers have the frame's size, but setPixelBufferOut() can bring a picture of
    // another size. The smaller value keeps a conversion inside both: a 1920 wide frame with a
    // 1280 wide picture converts 1280 pixels per row.
    return std::min(int32_t(width_), ZUVPixelBufferGetWidth(pixelBufferOut_));
}
int32_t ZUVFrame::convertedHeight() const {
    return std::min(int32_t(height_), ZUVPixelBufferGetHeight(pixelBufferOut_));
}

const uint8_t *ZUVFrame::bgraSource() {
    const uint8_t *bytes = bytesOf(pixelBufferOut_);
    if (!bytes) return nullptr;
    switch (ZUVPixelBufferGetPixelFormatType(pixelBufferOut_)) {
    case ZUVPixelFormat_BGRA:
        return bytes;
    case ZUVPixelFormat_32ARGB: {
        // The scratch copy keeps the output's row length, so the callers can pass the output's
        // bytes per row whichever pointer they get.
        const size_t rowBytes = ZUVPixelBufferGetBytesPerRow(pixelBufferOut_);
        scratch_.resize(rowBytes * size_t(convertedHeight())); // allocates on the first conversion only
        reversePixelBytes32(bytes, rowBytes, scratch_.data(), rowBytes, convertedWidth(), convertedHeight());
        return scratch_.data();
    }
    default:
        return nullptr;
    }
}

ZUVPixelBufferRef ZUVFrame::yuv422Output() {
    if (!(flags_ & kFlag422Converted) && pixelBufferOut_ && yuv422BufferOut_) {
        // The bit is set only once there is a source, so a picture of another pixel format yields
        // null and is tried again on the next call.
        if (const uint8_t *bgra = bgraSource()) {
            flags_ |= kFlag422Converted;
            // The matrix is chosen at the time of conversion; a later setFullRangeRGB() shows only
            // after rewind() or a reset.
            convertBGRAToCbYCr422(bgra, ZUVPixelBufferGetBytesPerRow(pixelBufferOut_),
                                  bytesOf(yuv422BufferOut_), yuv422RowBytes_, convertedWidth(),
                                  convertedHeight(),
                                  fullRangeRGB_ ? YCbCrMatrix::FullRangeRGB : YCbCrMatrix::BT709StudioRGB);
        }
    }
    // The frame still owns the returned buffer; a caller that needs it longer than the frame must
    // retain it.
    return flags_ & kFlag422Converted ? yuv422BufferOut_ : nullptr;
}

ZUVPixelBufferRef ZUVFrame::yuv420Output() {
    if (!(flags_ & kFlag420Converted) && pixelBufferOut_ && yuv420BufferOut_) {
        if (const uint8_t *bgra = bgraSource()) {
            flags_ |= kFlag420Converted;
            uint8_t *base = bytesOf(yuv420BufferOut_);
            // Plane pointers are the stored offsets added to the current base, in the same order
            // as the row lengths passed with them.
            uint8_t *const planes[3] = {base + yuv420PlaneOffsets_[0], base + yuv420PlaneOffsets_[1],
                                        base + yuv420PlaneOffsets_[2]};
            convertBGRAToYCbCr420(bgra, ZUVPixelBufferGetBytesPerRow(pixelBufferOut_), planes,
                                  yuv420RowBytes_, convertedWidth(), convertedHeight());
        }
    }
    return flags_ & kFlag420Converted ? yuv420BufferOut_ : nullptr;
}

void ZUVFrame::deinterlace(bool evenField) {
    uint8_t *bytes = bytesOf(pixelBufferOut_);
    // Works in place, so it belongs before yuv422Output() and yuv420Output(): a conversion made
    // earlier does not pick up the doubled rows until rewind().
    if ((flags_ & kFlagDeinterlaced) || !bytes) return;
    flags_ |= kFlagDeinterlaced;
    const size_t rowBytes = ZUVPixelBufferGetBytesPerRow(pixelBufferOut_);
    const auto rows = size_t(ZUVPixelBufferGetHeight(pixelBufferOut_));
    // Rows go in pairs: of 5 rows, 0 and 1 then 2 and 3 are handled and row 4 stays as it is.
    // Adding 1 to the index, not taking 1 from the unsigned count, keeps 0 rows from wrapping
    // round.
    for (size_t even = 0; even + 1 < rows; even += 2) {
        uint8_t *top = bytes + even * rowBytes, *bottom = top + rowBytes;
        if (evenField)
            std::memcpy(bottom, top, rowBytes);
        else
            std::memcpy(top, bottom, rowBytes);
    }
}

bool ZUVFrame::getOutputImageBuffer(ZUVImageBuffer *image) const {
    if (!image || !pixelBufferOut_) return false;
    // The image borrows the frame's memory, so it must not be used after the frame lets go of this
    // picture.
    image->data = ZUVPixelBufferGetBaseAddress(pixelBufferOut_);
    image->height = uint32_t(ZUVPixelBufferGetHeight(pixelBufferOut_));
    image->width = uint32_t(ZUVPixelBufferGetWidth(pixelBufferOut_));
    image->rowBytes = ZUVPixelBufferGetBytesPerRow(pixelBufferOut_);
    return image->data != nullptr;
}

void ZUVFrame::convertProxyToRGB() {
    const uint8_t *in = bytesOf(proxyPixelBufferOut_);
    uint8_t *out = bytesOf(proxyPixelBufferRGB_);
    if (!in || !out) return;
    // Size comes from the RGB picture, which the constructor makes with the same width and height
    // as the proxy it reads.
    convertBGRAToRGB(in, ZUVPixelBufferGetBytesPerRow(proxyPixelBufferOut_), out,
                     ZUVPixelBufferGetBytesPerRow(proxyPixelBufferRGB_),
                     ZUVPixelBufferGetWidth(proxyPixelBufferRGB_),
                     ZUVPixelBufferGetHeight(proxyPixelBufferRGB_));
}

void ZUVFrame::setPixelBufferOut(ZUVPixelBufferRef pixelBuffer) {
    if (pixelBuffer == pixelBufferOut_) return;
    // The new picture is retained and locked to match what unlockAndRelease() undoes later, here
    // or in the destructor. Null just drops the current picture. The flags are not touched, so
    // call rewind() to have conversions made from the new picture.
    if (pixelBuffer) {
        ZUVPixelBufferRetain(pixelBuffer);
        ZUVPixelBufferLockBaseAddress(pixelBuffer, 0);
    }
    unlockAndRelease(pixelBufferOut_);
    pixelBufferOut_ = pixelBuffer;
    bufferRowBytes_ = ZUVPixelBufferGetBytesPerRow(pixelBuffer);
}

ZUVProjectTimecode::Ptr ZUVFrame::referenceTimecode() const {
    // The pointer is copied under the lock, so the caller's timecode lives on even if another
    // thread replaces it right after.
    std::lock_guard lock(referenceLock_);
    return referenceTimecode_;
}

void ZUVFrame::setReferenceTimecode(ZUVProjectTimecode::Ptr timecode) {
    std::lock_guard lock(referenceLock_);
    referenceTimecode_ = std::move(timecode);
}
