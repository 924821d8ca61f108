/*
 * Plays a movie for the preview with no clock of its own: each tick() moves the time, draws one
 * picture into the surface and reads it back. open() builds the chain of asset, render context,
 * controller and frame, and returns null where a link fails. needsSeek_ joins the calls: a jump, a
 * shuttle step or a failed picture sets it, and a tick clears it by sending the controller to
 * currentTime_. Sound is pulled by a callback on the output's thread, which reports back through
 * atomics.
 */
#include "views/PlayoutPreviewPlayer.h"

#include "views/PlayoutPreviewStep.h"

#include "platform/media/movie/ZUVAssetReader.h"
#include "platform/media/ZUVAudioDevices.h"
#include "platform/media/ZUVAudioOutputUnit.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/gl/videorenderer/ZUVCendroVideoRenderer.h"
#include "preview/ZUVFrame.h"
#include "preview/ZUVFrameVideoController.h"
#include "platform/gl/ZUVGL2vuy.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectTimecode.h"
#include "preview/ZUVVideoQuad.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// The controllers' standard sound: 16-bit stereo.
constexpr uint32_t kSoundChannels = 2;
} // namespace

struct PlayoutPreviewPlayer::Sound {
    // Null when no output could be opened or it refused the format. The Sound around it stays, so
    // startSound() tries the device once per player.
    std::unique_ptr<zuv::AudioOutputUnit> unit;
};

PlayoutPreviewPlayer::PlayoutPreviewPlayer() = default;

std::unique_ptr<PlayoutPreviewPlayer> PlayoutPreviewPlayer::open(const std::string &path,
                                                                 double framesPerSecond,
                                                                 PlayoutPreviewSurface &surface,
                                                                 std::optional<uint32_t> codec) {
    if (framesPerSecond <= 0) return nullptr;
    // The file's length and picture size; the pictures come from the controller.
    auto asset = ZUVAsset::assetWithPath(path);
    if (!asset) return nullptr;
    const auto tracks = asset->tracksWithMediaType(ZUVMediaType_Video);
    if (tracks.empty()) return nullptr;
    std::unique_ptr<PlayoutPreviewPlayer> movie(new PlayoutPreviewPlayer);
    movie->path_ = path;
    movie->framesPerSecond_ = framesPerSecond;
    const double seconds = ZUVMediaTimeGetSeconds(asset->duration());
    // At least one frame, so that the upper bound durationFrames_ - 1 of later clamps never falls
    // below 0. For example, 2.5 s at 25 frames per second is 62.5 and rounds to 63; 0.01 s rounds
    // to 0 and becomes 1, as does a length that is not finite.
    movie->durationFrames_ =
        std::isfinite(seconds) ? std::max<int64_t>(1, std::llround(seconds * framesPerSecond)) : 1;
    if (!tracks.front()->formatDescriptions().empty()) {
        const auto size =
            ZUVVideoFormatDescriptionGetDimensions(tracks.front()->formatDescriptions().front());
        movie->naturalSize_ = QSize(size.width, size.height);
    }
    movie->context_ = std::make_unique<PlayoutPreviewRenderContext>(
        surface, movie->naturalSize_.isEmpty() ? QSize(640, 360) : movie->naturalSize_);
    movie->controller_ = ZUVVideoController::controllerForPath(
        path, codec, false, nullptr, false, movie->context_.get(),
        ZUVAudioFormat::initWithChannels(kSoundChannels), kSoundChannels, true);
    if (!movie->controller_) return nullptr;
    // The decoder answers whether it can read the file; the first tick sends it to the time shown.
    movie->controller_->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(0), nullptr);
    if (!movie->controller_->videoMediaAvailable()) return nullptr;
    movie->frame_ = std::make_unique<ZUVFrame>(0.0f, 0.0f, zuv::Value(), nullptr);
    return movie;
}

std::optional<uint32_t> PlayoutPreviewPlayer::codecOfNode(const ZUVProjectNode *node) {
    const auto codec = node ? node->attributeForKey(zuvNodeCodecKey) : nullptr;
    if (!codec || codec->integerValue() == 0) return std::nullopt;
    return uint32_t(codec->integerValue());
}

PlayoutPreviewPlayer::~PlayoutPreviewPlayer() {
    stopSound(); // no call of the output's callback runs past this
    // The callback holds raw pointers to this player and its clip, so the unit has to go before
    // the controller.
    sound_.reset();
    // open() can drop a player that has no controller yet, or one with a controller but no frame_;
    // both end here.
    if (!controller_) return;
    // The controller's textures and the renderer's programs go on the drawing context.
    zuv::GLContext::Lock lock(context_->surface().context());
    if (frame_) frame_->releaseVideoFrames();
    controller_->finish();
    controller_.reset();
    if (renderer_) renderer_->cleanUp();
    renderer_.reset();
}

void PlayoutPreviewPlayer::setCurrentTime(int64_t frame) {
    // With 100 frames, 250 becomes 99 and -5 becomes 0. currentTime() gives the new time at once,
    // while picture() stays the old one until a tick has drawn.
    currentTime_ = std::clamp<int64_t>(frame, 0, durationFrames_ - 1);
    needsSeek_ = true;
}

void PlayoutPreviewPlayer::setPictureSize(QSize size) {
    if (!size.isEmpty()) context_->setSize(size);
}

bool PlayoutPreviewPlayer::tick() {
    bool ended = false;
    // A pending move is shown before time advances: after setCurrentTime(40) at rate 1, the next
    // tick shows frame 40 and the one after it 41. With 100 frames, time 98 and rate 4, the step
    // reaches 102: time becomes 99, the rate 0 and ended true, and the seek set below brings up
    // that last frame.
    if (rate_ != 0 && !needsSeek_) {
        const auto step = PlayoutPreviewStep::fromTime(currentTime_, rate_, durationFrames_);
        currentTime_ = step.time;
        ended = step.ended;
        if (step.stopped) rate_ = 0;
        // Only rate 1 reads on; every other rate is sent to its time.
        if (step.stopped || rate_ != 1) needsSeek_ = true;
    }
    // Sound only at rate 1; a jump starts it again at the new time.
    if (rate_ != 1 || needsSeek_) stopSound();
    // Kept because the flag is cleared before drawing: a stopped movie draws after a move and then
    // rests.
    const bool moved = needsSeek_;
    if (needsSeek_) {
        needsSeek_ = false;
        controller_->prepareToReadAtTimecode(*ZUVProjectTimecode::timecodeWithFrames(uint32_t(currentTime_)),
                                             nullptr);
    }
    if (rate_ == 1) startSound();
    // A stopped movie keeps its picture.
    if ((moved || rate_ != 0) && !showNextPicture())
        needsSeek_ = true; // tried again from its time on the next tick
    if (soundRunning_ && fileIsSilent()) stopSound();
    return ended;
}

// Gives up at the first stage that yields nothing, and tick() then seeks again. The slot has to be
// prepared under the lock before its texture can be described and tested.
bool PlayoutPreviewPlayer::showNextPicture() {
    PlayoutPreviewSurface &surface = context_->surface();
    frame_->releaseVideoFrames();
    controller_->taskVideoMediaForFrame(frame_.get(), nullptr, nullptr);
    VideoFrameSlot *slot = frame_->videoFrameForController(controller_.get());
    if (!slot || !slot->pixelBufferIn) return false;
    zuv::GLContext::Lock lock(surface.context());
    if (!surface.bind(context_->size())) return false;
    controller_->prepareVideoFrameForRendering(slot, controller_->elapsedFrames());
    zuv::Value attributes(zuv::Value::Dictionary{});
    controller_->updateRenderAttributes(attributes, slot, controller_->elapsedFrames());
    const ZUVVideoTexture texture = ZUVVideoTexture::fromAttributes(attributes);
    if (!texture.drawable()) {
        surface.readBack(); // unbinds
        return false;
    }
    // Created at the first drawable texture, with the context locked. A failure is remembered, so
    // it is logged once and not retried on each tick; drawing then goes on with a null renderer.
    if (!renderer_ && !rendererFailed_) {
        auto renderer = ZUVCendroVideoRenderer::create();
        if (renderer->createWithContext(&surface.context(), GL_TEXTURE_2D))
            renderer_ = std::move(renderer);
        else {
            rendererFailed_ = true;
            ZUVCSLogLevel(kZUVLogError, "Playout preview: could not create the video renderer");
        }
    }
    context_->pushState();
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    // The picture fills the framebuffer: the content's aspect is the view's to keep.
    ZUVVideoQuadPlacement at;
    at.halfWidth = at.halfHeight = 1;
    const int mode = ZUVVideoRenderModeForPlacement(ZUVVideoRenderMode(false, false, 1), texture, at, 2, 2,
                                                    context_->frameWidth(), context_->frameHeight());
    ZUVDrawVideoTexture(texture, attributes, renderer_.get(), mode, at);
    context_->popState();
    picture_ = surface.readBack();
    return !picture_.isNull();
}

// Known once the controller has read the file's header.
bool PlayoutPreviewPlayer::fileIsSilent() const {
    const auto *clip = dynamic_cast<const ZUVFrameVideoController *>(controller_.get());
    // A controller of another kind or a clip without a buffer counts as silent. While the header
    // is unread the answer is false, which is why tick() asks again after the picture.
    return !clip || !clip->audioBuffer() || (clip->readMediaInfo() && clip->mediaInfo().audioChannels <= 0);
}

// The sound from the current time on. A machine without an output leaves it
// silent; a file without sound is known after its first picture.
void PlayoutPreviewPlayer::startSound() {
    if (soundRunning_) return;
    auto *clip = dynamic_cast<ZUVFrameVideoController *>(controller_.get());
    if (!clip || fileIsSilent()) return;
    if (!sound_) {
        sound_ = std::make_unique<Sound>();
        std::optional<zuv::AudioDeviceInfo> output;
        for (const zuv::AudioDeviceInfo &device : zuv::AudioDevices::all())
            if (device.builtInOutput) output = device;
        if (output) sound_->unit = zuv::AudioOutputUnit::open(output->id);
        const ZUVAudioStreamDescription &format = *clip->audioBuffer()->format()->streamDescriptionRef();
        if (sound_->unit && !sound_->unit->setStreamFormat(format)) sound_->unit.reset();
        if (sound_->unit)
            sound_->unit->setRenderCallback(
                [this, clip, format](const zuv::AudioTimeStamp &, uint32_t frames, ZUVAudioBufferList *data) {
                    // Measured before the fill takes from the ring. At 4 bytes per frame, 2048
                    // bytes are 512 frames; if the output asks for 1024, 512 count as played.
                    const uint32_t ready =
                        clip->audioBuffer()->availableBytes() / std::max(1u, format.bytesPerFrame);
                    clip->fillBuffersOutgoing(data);
                    const uint32_t played = std::min(frames, ready);
                    int peak = 0;
                    for (uint32_t b = 0; b < data->numberBuffers; ++b) {
                        const auto *samples = static_cast<const int16_t *>(data->buffers[b].data);
                        const uint32_t count = std::min(played, data->buffers[b].dataByteSize / 2);
                        for (uint32_t i = 0; i < count; ++i)
                            peak = std::max(peak, std::abs(int(samples[i])));
                    }
                    soundFrames_ += played;
                    // The largest magnitude, that of -32768, gives exactly 1. It does not fit 16
                    // bits, hence the widening to int above.
                    const float level = float(peak) / 32768.0f;
                    float seen = soundPeak_.load();
                    // Raises the maximum without a lock: a failed exchange reloads seen, and the
                    // loop ends once the stored value is at least level.
                    while (level > seen && !soundPeak_.compare_exchange_weak(seen, level)) {
                    }
                });
    }
    if (!sound_->unit) return;
    // What the ring holds from before the move is not this time's sound.
    clip->stopAudio();
    clip->startAudio();
    soundRunning_ = sound_->unit->start();
}

void PlayoutPreviewPlayer::stopSound() {
    if (!soundRunning_) return;
    // The output stops first, so that its callback is no longer reading when the controller's
    // audio stops.
    sound_->unit->stop();
    controller_->stopAudio();
    soundRunning_ = false;
}
