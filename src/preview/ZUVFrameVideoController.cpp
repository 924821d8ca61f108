/*
 * Sizes a clip for the output, uploads its pictures, sets how they are drawn and passes audio
 * calls to a ring buffer. configureRenderPropertiesForTrack() settles the pixel and OpenGL sizes,
 * which configureComposition() and the height tests then use. For a picture,
 * prepareVideoFrameForRendering() has to come first: it obtains the unpacker, uploads, and marks
 * the slot's ntscDV, which updateRenderAttributes() and drawsOpaqueInPlace() read.
 */
#include "preview/ZUVFrameVideoController.h"

#include "preview/ZUVCendroRenderProtocol.h"
#include "preview/ZUVCendroUnpacker.h"
#include "platform/composition/ZUVCompositionRenderer.h"
#include "preview/ZUVFrame.h"
#include "platform/gl/ZUVGL2vuy.h"
#include "model/ZUVProjectNode.h"

namespace {
constexpr float kRingSeconds = 5;
constexpr int32_t kNoConversion = 14;

// Tries the double, then the integer, then the index; a reading of 0 counts as absent and passes
// on to the next. A null attribute gives 0.
double numberOf(const ZUVProjectAttribute::Ptr &attribute) {
    if (!attribute) return 0;
    if (const double real = attribute->doubleValue()) return real;
    if (const int32_t integer = attribute->integerValue()) return integer;
    return attribute->indexValue();
}
} // namespace

ZUVFrameVideoController::~ZUVFrameVideoController() {
    if (unpacker_ && renderContext_) renderContext_->releaseUnpacker(unpacker_);
}

void ZUVFrameVideoController::makeAudioBuffer(const ZUVAudioFormat::Ptr &format, uint32_t channels) {
    audioBuffer_ = format ? std::make_unique<ZUVAudioBuffer>(format, kRingSeconds, kRingSeconds, channels) : nullptr;
}

// Returns a copy of the pointer taken under the lock, so a caller works with one mapping
// throughout, even if setAudioMapping() swaps it meanwhile.
ZUVAudioMapping::Ptr ZUVFrameVideoController::audioMapping() const {
    std::lock_guard<std::mutex> lock(audioMappingLock_);
    return audioMapping_;
}

void ZUVFrameVideoController::setAudioMapping(ZUVAudioMapping::Ptr mapping) {
    std::lock_guard<std::mutex> lock(audioMappingLock_);
    audioMapping_ = std::move(mapping);
}

void ZUVFrameVideoController::configureRenderPropertiesForTrack(const ZUVTrackElementPtr &track) {
    if (const auto mapping = attributeForKey(zuvNodeAudioMappingKey, track))
        if (const auto values = mapping->arrayValue()) setAudioMapping(ZUVAudioMapping::mappingWithValues(*values));
    if (!renderContext_) return;
    // The whole frame is the starting size and stands at each early return below: when an
    // attribute is missing, when the clip is neither 1 (4:3) nor 2 (16:9), or when no conversion
    // is chosen.
    pxWidth_ = renderContext_->frameWidth();
    pxHeight_ = renderContext_->frameHeight();
    glWidth_ = renderContext_->glCoordWidth();
    glHeight_ = renderContext_->glCoordHeight();

    const auto aspect = attributeForKey(zuvNodeAspectRatioKey, track);
    const auto displayWidth = attributeForKey(zuvNodeDisplayWidthKey, track);
    const auto displayHeight = attributeForKey(zuvNodeDisplayHeightKey, track);
    if (!aspect || !displayWidth || !displayHeight) return;
    const ZUVAspectRatioPreferences preferences = renderContext_->aspectRatioPreferences();
    const int32_t clip = int32_t(numberOf(aspect));
    if (clip != 1 && clip != 2) return;
    const bool wide = clip == 2, output169 = preferences.is16to9Mode;
    const char *key = wide ? (output169 ? zuvNode16to9in16to9ConversionKey : zuvNode16to9in4to3ConversionKey)
                           : (output169 ? zuvNode4to3in16to9ConversionKey : zuvNode4to3in4to3ConversionKey);
    const int32_t fallback = wide ? (output169 ? preferences.aspect16to9in16to9 : preferences.aspect16to9in4to3)
                                  : (output169 ? preferences.aspect4to3in16to9 : preferences.aspect4to3in4to3);
    const auto own = attributeForKey(key, track);
    const int32_t c = own ? int32_t(numberOf(own)) : fallback;
    if (c < 1) return;
    // Each pairing of clip and output has its own offset into one mode numbering, with c counted
    // from 1: a 4:3 clip with c = 2 gives mode 4 in a 16:9 output and mode 7 in a 4:3 one.
    const int32_t mode = wide ? (output169 ? c + 9 : c - 1) : (output169 ? c + 2 : c + 5);
    if (mode == kNoConversion) return;
    pxWidth_ = int32_t(numberOf(displayWidth));
    pxHeight_ = int32_t(numberOf(displayHeight));
    renderContext_->calculateDimensionsForAspectConversion(mode, &glWidth_, &glHeight_, &pxWidth_, &pxHeight_);
}

void ZUVFrameVideoController::updateSizeRenderAttributes(zuv::Value &attributes) {
    attributes["movieWidth"] = zuv::Value(int64_t(mediaInfo_.frameWidth));
    attributes["movieHeight"] = zuv::Value(int64_t(mediaInfo_.frameHeight));
}

void ZUVFrameVideoController::updateRenderAttributes(zuv::Value &attributes, VideoFrameSlot *slot, uint64_t) {
    if (!slot || !slot->pixelBufferIn) return;
    if (unpacker_) unpacker_->writeAttributes(attributes);
    // transparentFade_ decides which value carries the fade: at clipOpacity 0.25 it gives opacity
    // 1 and alpha 0.25, without it opacity 0.25 and alpha 1.
    attributes["opacity"] = zuv::Value(double(transparentFade_ ? 1.0f : slot->clipOpacity));
    attributes["alpha"] = zuv::Value(double(transparentFade_ ? slot->clipOpacity : 1.0f));
    if (slot->ntscDV) {
        attributes["textureOffset"] = zuv::Value(3.0);
        attributes["invertFields"] = zuv::Value(!invertFields_);
    } else {
        attributes["invertFields"] = zuv::Value(invertFields_);
    }
}

bool ZUVFrameVideoController::drawsOpaqueInPlace(const VideoFrameSlot &slot) const {
    if (!slot.pixelBufferIn || !unpacker_ || unpacker_->currentTexture() == 0) return false;
    // Must match the "alpha" of updateRenderAttributes(). A fade through "opacity" does not count,
    // so without transparentFade_ a half-faded clip can still qualify.
    const float alpha = transparentFade_ ? slot.clipOpacity : 1.0f;
    return unpacker_->textureFormat() == zuv::kGLTextureFormat2vuy && alpha >= 1.0f && !slot.ntscDV && !invertFields_;
}

bool ZUVFrameVideoController::prepareVideoFrameForRendering(VideoFrameSlot *slot, uint64_t) {
    if (!slot || !slot->pixelBufferIn) return false;
    // Obtained for the first picture and then kept; if the context returns none, the next picture
    // asks again.
    if (!unpacker_ && renderContext_) unpacker_ = renderContext_->unpackerForPixelBuffer(slot->pixelBufferIn);
    if (unpacker_) unpacker_->unpackBuffer(slot->pixelBufferIn);
    const int32_t outputHeight = renderContext_ ? renderContext_->frameHeight() : pxHeight_;
    // A 480-line clip in a 486-line output is not scaled: the mark makes updateRenderAttributes()
    // set a texture offset and turn the fields over. Otherwise a picture height that differs from
    // the output's or from pxHeight_ asks for scaling, as with 480 lines in 1080.
    if (pxHeight_ == 480 && outputHeight == 486) {
        slot->ntscDV = true;
        return false;
    }
    const int32_t height = ZUVPixelBufferGetHeight(slot->pixelBufferIn);
    return height != outputHeight || height != pxHeight_;
}

void ZUVFrameVideoController::releaseVideoFrame(VideoFrameSlot *slot, ZUVFrame *frame) {
    if (slot) slot->releasePixelBufferIn();
    ZUVVideoController::releaseVideoFrame(slot, frame);
}

void ZUVFrameVideoController::configureComposition(zuv::CompositionRenderer *renderer) {
    if (!renderer) return;
    renderer->setValue(zuv::Value(int64_t(pxWidth_)), "pixelsWide");
    renderer->setValue(zuv::Value(int64_t(pxHeight_)), "pixelsHigh");
    renderer->setValue(zuv::Value(glWidth_), "width");
    renderer->setValue(zuv::Value(glHeight_), "height");
}

uint32_t ZUVFrameVideoController::fillBuffersOutgoing(ZUVAudioBufferList *list) {
    if (!audioBuffer_ || !list || list->numberBuffers == 0) return ZUVVideoController::fillBuffersOutgoing(list);
    // The count returned below is that of the last buffer alone, not the sum over the list.
    audioBuffer_->fillBuffers(list, nullptr);
    return list->buffers[list->numberBuffers - 1].dataByteSize;
}

uint32_t ZUVFrameVideoController::startAudio() {
    ZUVVideoController::startAudio();
    // A negative channel count from the header would wrap to a huge uint32_t, so it is raised to
    // 0.
    return uint32_t(std::max(mediaInfo_.audioChannels, 0));
}

void ZUVFrameVideoController::stopAudio() {
    ZUVVideoController::stopAudio();
    if (audioBuffer_) audioBuffer_->reset();
}

// This and the three methods below do nothing without a ring, which is the case when
// makeAudioBuffer() got no format.
void ZUVFrameVideoController::skipAudioFrames(uint32_t frames) {
    if (audioBuffer_) audioBuffer_->skipFrames(frames);
}

void ZUVFrameVideoController::skipAudioSamples(uint32_t samples) {
    if (audioBuffer_) audioBuffer_->skipSamples(samples);
}

void ZUVFrameVideoController::fillAudioFrames(uint32_t frames) {
    if (audioBuffer_) audioBuffer_->fillFrames(frames);
}

void ZUVFrameVideoController::fillAudioSamples(uint32_t samples) {
    if (audioBuffer_) audioBuffer_->fillSamples(samples);
}
