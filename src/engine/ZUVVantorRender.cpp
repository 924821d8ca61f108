#include "engine/ZUVVantorRender.h"

#include "engine/ZUVVantor.h"

#include "core/cs/ZUVCSLog.h"
#include "preview/ZUVFrameVideoController.h"
#include "engine/ZUVTrackStepGuard.h"
#include "engine/ZUVTrackVideoSource.h"
#include "preview/ZUVVideoQuad.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <tuple>

namespace {

bool isVideoTrack(const ZUVVantorTrack &track) {
    const std::string identifier = track.identifier();
    return !identifier.empty() && identifier[0] == 'v';
}

// Whether the track plays the controller: as its clip, or as its default
// element standing in while the clip has no picture.
bool playsController(const ZUVVantorTrack &track, const std::shared_ptr<ZUVVideoController> &controller) {
    return track.videoController() == controller || track.defaultController() == controller;
}

// A video track without a picture in the frame draws none: the texture
// another track's clip left in the attributes is not its own.
void forgetTexture(zuv::Value &attributes) {
    if (zuv::Value::Dictionary *entries = attributes.dictionary()) {
        auto texture = entries->find("texture");
        if (texture != entries->end()) texture->second = int64_t(0);
    }
}

// What drawing a visible track asks of the frame. The engine's own drawing
// of a clip in script-graphic mode needs no depth; a track without a graphic
// draws nothing; while a track is about to swap its graphics the safe side
// holds.
struct TrackDrawing {
    bool usesDepthOrStencil = true;
    bool bothFieldsAlike = false;
};

TrackDrawing drawingOfTrack(const ZUVVantorTrack &track, bool drawnByTheEngine) {
    if (drawnByTheEngine) return {false, false};
    if (track.infiniteScriptGraphic() || track.removeInfinite()) return {};
    const std::shared_ptr<ZUVGraphicRenderProtocol> active = track.activeComposition();
    if (!active) return {false, true};
    return {active->usesDepthOrStencil(), active->drawsBothFieldsAlike()};
}

void barQuad(double x0, double y0, double x1, double y1) {
    glVertex2d(x0, y0);
    glVertex2d(x1, y0);
    glVertex2d(x1, y1);
    glVertex2d(x0, y1);
}

} // namespace

// Interlace mode 1 starts with field 1 (odd lines), every other interlaced mode with field 2.
ZUVVantorRender::FieldPasses ZUVVantorRender::fieldPassesForInterlaceMode(int32_t interlaceMode) {
    if (interlaceMode == 2) return {{{0, true, 0}}, 1};
    if (interlaceMode == 1) return {{{1, true, 1}, {2, false, 0}}, 2};
    return {{{2, true, 0}, {1, false, 1}}, 2};
}

// The track list kept for the render stage: copied without allocating once it has grown.
const std::vector<ZUVVantorTrack::Ptr> &ZUVVantorRender::currentRenderTracks() {
    std::lock_guard<std::mutex> lock(engine_.tracksMutex_);
    renderTracks_.assign(engine_.tracks_.begin(), engine_.tracks_.end());
    return renderTracks_;
}

void ZUVVantorRender::renderFrame(ZUVFrame *frame) {
    renderFrame(frame, currentRenderTracks());
}

void ZUVVantorRender::prepareVideoFramesForRendering(ZUVFrame *frame,
                                                     const std::vector<ZUVVantorTrack::Ptr> &all) {
    const uint64_t atFrame = frame->timecode()->ticks();
    for (uint32_t index = 0; index < ZUVFrame::kMaxVideoFrames; ++index) {
        VideoFrameSlot *slot = frame->videoFrameAtIndex(index);
        if (!slot || !slot->videoController) break;
        const std::shared_ptr<ZUVVideoController> &controller = slot->videoController;
        const bool needsScaling = controller->prepareVideoFrameForRendering(slot, atFrame);
        if (!slot->pixelBufferIn) continue;
        frame->renderAttributes()["glCoordPerYPixel"] = engine_.renderContext_->glCoordPerYPixel();
        for (const ZUVVantorTrack::Ptr &track : all) {
            if (!playsController(*track, controller)) continue;
            const bool scaled = needsScaling && track->interlacedScaling();
            const ZUVQuartzLocalComposition::Ptr &composition =
                scaled ? engine_.renderVideoScaled_ : engine_.renderVideoStandard_;
            if (track->composition() != composition) track->setComposition(composition);
        }
    }
}

ZUVVantorRender::FrameDrawing ZUVVantorRender::drawingForFrame(ZUVFrame *frame,
                                                               const std::vector<ZUVVantorTrack::Ptr> &all,
                                                               bool interlaced) const {
    FrameDrawing drawing;
    const bool scriptGraphic = engine_.preferences_->enableScriptGraphic();
    bool leading = true;
    for (const ZUVVantorTrack::Ptr &track : all) {
        if (!track->visible() || !track->enabled()) continue;
        const TrackDrawing own = drawingOfTrack(*track, scriptGraphic && isVideoTrack(*track));
        // Drawn once: every track of a progressive frame, and the tracks of an
        // interlaced one up to the first whose fields differ (what lies above
        // that one is drawn over each of its fields).
        leading = leading && (!interlaced || own.bothFieldsAlike);
        if (!leading) break;
        ++drawing.drawnOnce;
        drawing.onceUsesDepthOrStencil = drawing.onceUsesDepthOrStencil || own.usesDepthOrStencil;
    }
    // Lines neither field draws (protected lines) keep what the tracks drawn
    // for both fields at once left there: a track drawn in the field passes
    // hides only the tracks drawn in them too.
    drawing.hiddenBelow = indexOfTrackCoveringFrame(frame, all, interlaced ? 2 : 1);
    drawing.hiddenFrom = interlaced && drawing.hiddenBelow >= drawing.drawnOnce ? drawing.drawnOnce : 0;
    return drawing;
}

// A video track whose render only draws its clip through one of the
// engine's clip compositions: nothing waits to change hands at its render and
// no pulse goes to its composition.
bool ZUVVantorRender::drawsOnlyItsClip(const ZUVVantorTrack &track) const {
    if (!isVideoTrack(track) || track.infiniteScriptGraphic() || track.removeInfinite() ||
        track.pulseInputPort())
        return false;
    const std::shared_ptr<ZUVGraphicRenderProtocol> active = track.activeComposition();
    return active && (active == engine_.renderVideoStandard_ || active == engine_.renderVideoScaled_);
}

bool ZUVVantorRender::hiddenInFrame(const FrameDrawing &drawing, size_t visibleIndex,
                                    const ZUVVantorTrack &track) const {
    return visibleIndex >= drawing.hiddenFrom && visibleIndex < drawing.hiddenBelow &&
           drawsOnlyItsClip(track);
}

size_t ZUVVantorRender::hiddenClipsInFrame(ZUVFrame *frame) {
    const std::vector<ZUVVantorTrack::Ptr> &all = currentRenderTracks();
    const int32_t interlaceMode = engine_.outputComponent_ ? engine_.outputComponent_->interlaceMode() : 2;
    const FrameDrawing drawing =
        drawingForFrame(frame, all, fieldPassesForInterlaceMode(interlaceMode).count > 1);
    size_t visible = 0, hidden = 0;
    for (const ZUVVantorTrack::Ptr &track : all) {
        if (!track->visible() || !track->enabled()) continue;
        if (hiddenInFrame(drawing, visible++, *track)) ++hidden;
    }
    return hidden;
}

// Whether the track's clip, drawn by the standard clip composition at width
// x height (the whole frame while they are 0), replaces every pixel of the
// frame: an opaque picture drawn in place without blending, as large as the
// frame or larger.
bool ZUVVantorRender::drawsClipOpaqueOverFrame(ZUVFrame *frame, const ZUVVantorTrack &track, double width,
                                               double height) const {
    if (!drawsOnlyItsClip(track) || track.composition() != engine_.renderVideoStandard_) return false;
    const VideoFrameSlot *slot = frame->videoFrameForTrack(&track);
    const auto *clip = slot ? dynamic_cast<const ZUVFrameVideoController *>(slot->videoController.get()) : nullptr;
    if (!clip || !clip->drawsOpaqueInPlace(*slot)) return false;
    const auto covers = [](double size, double whole) { return size <= 0 || size >= whole; };
    return covers(width, engine_.renderContext_->glCoordWidth()) &&
           covers(height, engine_.renderContext_->glCoordHeight());
}

// The video tracks share the clip composition: the size it draws a track's
// clip at is the one the last controller that configured it gave, in track
// order in each pass (a second field pass starts with the size the first
// left), else its own. Rows a picture's attributes take off its ends stay in
// the frame's attributes for the tracks drawn after it. The track found in
// the first pass must cover the frame in the second too.
size_t ZUVVantorRender::indexOfTrackCoveringFrame(ZUVFrame *frame,
                                                  const std::vector<ZUVVantorTrack::Ptr> &all,
                                                  int passes) const {
    if (engine_.preferences_->enableScriptGraphic() || !engine_.renderVideoStandard_) return 0;
    const std::shared_ptr<zuv::CompositionRenderer> renderer = engine_.renderVideoStandard_->renderer();
    if (!renderer) return 0;
    double width = renderer->valueForInputKey("width").toReal(0), height = renderer->valueForInputKey("height").toReal(0);
    const zuv::Value *offset = frame->renderAttributes().find("textureOffset");
    bool rowsTakenOff = offset && offset->toReal(0) != 0;
    size_t covering = 0;
    for (int pass = 0; pass < passes; ++pass) {
        size_t visible = 0;
        bool coversAgain = false;
        for (const ZUVVantorTrack::Ptr &track : all) {
            if (!track->visible() || !track->enabled()) continue;
            const size_t index = visible++;
            if (track->composition() == engine_.renderVideoStandard_) {
                // a pulse may set any of the composition's inputs
                if (track->pulseInputPort()) return 0;
                for (const std::shared_ptr<ZUVVideoController> &controller :
                     {track->videoController(), track->defaultController()}) {
                    const ZUVTrackVideoSource *source = ZUVTrackVideoSource::of(controller);
                    if (!source || !frame->videoFrameForController(controller.get())) continue;
                    if (const auto size = source->compositionSize()) std::tie(width, height) = *size;
                }
            }
            const VideoFrameSlot *slot = frame->videoFrameForTrack(track.get());
            rowsTakenOff = rowsTakenOff || (slot && slot->ntscDV);
            const bool covers = !rowsTakenOff && drawsClipOpaqueOverFrame(frame, *track, width, height);
            if (pass == 0 && covers) covering = index;
            if (pass > 0 && index == covering) coversAgain = covers;
        }
        if (pass > 0 && !coversAgain) return 0;
    }
    return covering;
}

// Every visible, enabled track in track order into the render context (in
// each field pass, or once for both where its drawing is the same in both);
// then the read-back into the frame's pictures.
void ZUVVantorRender::renderFrame(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all) {
    if (!engine_.renderContext_) return;
    engine_.renderContext_->lock();
    prepareVideoFramesForRendering(frame, all);
    for (const ZUVVantorTrack::Ptr &track : all) guardedStep(*track, "prerendering", [&] { track->prerender(); });
    engine_.renderContext_->clearBufferToRed(0, 0, 0, frame->frameAlpha());
    const int32_t interlaceMode = engine_.outputComponent_ ? engine_.outputComponent_->interlaceMode() : 2;
    const FieldPasses passes = fieldPassesForInterlaceMode(interlaceMode);
    const FrameDrawing drawing = drawingForFrame(frame, all, passes.count > 1);
    for (const FieldPass &pass : passes) {
        if (&pass != passes.begin()) engine_.renderContext_->flush();
        renderCompositionsForFrame(frame, all, pass, drawing);
    }
    if (passes.count > 1) engine_.renderContext_->renderInterlacedField(0);
    engine_.renderContext_->renderToPixelBuffer(
        frame->pixelBufferOut(), frame->proxyPixelBufferOut(),
        engine_.colorProgramChangesPixels_ ? engine_.smpteColorProgram_ : 0);
    if (engine_.renderContext_->stateStack() != 0)
        ZUVCSLogLevel(kZUVLogError, "Render state stack not empty after frame (%i)",
                      engine_.renderContext_->stateStack());
    engine_.renderContext_->unlock();
}

void ZUVVantorRender::renderCompositionsForFrame(ZUVFrame *frame, int32_t field, bool firstField) {
    renderCompositionsForFrame(frame, currentRenderTracks(), FieldPass{field, firstField, field == 1 ? 1 : 0},
                               FrameDrawing{});
}

void ZUVVantorRender::renderCompositionsForFrame(ZUVFrame *frame, const std::vector<ZUVVantorTrack::Ptr> &all,
                                                 const FieldPass &pass, const FrameDrawing &drawing) {
    zuv::Value &attributes = frame->renderAttributes();
    attributes["firstField"] = pass.firstField;
    attributes["interlaceField"] = pass.interlaceField;
    if (drawing.drawnOnce == 0) engine_.renderContext_->renderInterlacedField(pass.field);
    const double rate = engine_.compositionRate();
    const uint64_t atFrame = frame->timecode()->ticks();
    const bool scriptGraphic = engine_.preferences_->enableScriptGraphic();
    size_t visible = 0;
    for (const ZUVVantorTrack::Ptr &track : all) {
        if (!track->visible() || !track->enabled()) continue;
        const size_t index = visible++;
        const bool once = index < drawing.drawnOnce;
        // In the later field pass the tracks drawn once move on without
        // drawing, and so do hidden ones in every pass.
        const bool drawn = once && !pass.firstField;
        const bool hidden = hiddenInFrame(drawing, index, *track);
        if (once && index == 0 && pass.firstField) {
            engine_.renderContext_->renderInterlacedField(0);
            engine_.renderContext_->useDepthAndStencil(drawing.onceUsesDepthOrStencil);
        } else if (index == drawing.drawnOnce && index > 0) {
            engine_.renderContext_->renderInterlacedField(pass.field);
        }
        const bool video = isVideoTrack(*track);
        VideoFrameSlot *slot = frame->videoFrameForTrack(track.get());
        if (slot && slot->videoController) slot->videoController->updateRenderAttributes(attributes, slot, atFrame);
        else if (video) forgetTexture(attributes);
        const int32_t field = drawn || hidden ? ZUVGraphicRenderProtocol::kFieldDrawnWithTheFirst : pass.field;
        if (scriptGraphic && video) {
            if (!drawn)
                guardedStep(*track, "drawing its video", [&] { renderVideoForFrame(frame, *track, pass.field); });
        } else {
            guardedStep(*track, "rendering", [&] { track->renderForFramerate(rate, frame, field); });
        }
    }
}

// The clip's texture as a quad centred on the frame, in the coordinate units
// of the render context; black bars (with the clip's alpha) fill what the
// clip leaves of the frame.
void ZUVVantorRender::renderVideoForFrame(ZUVFrame *frame, ZUVVantorTrack &track, int32_t field) {
    const zuv::Value &attributes = frame->renderAttributes();
    // The controller of the track's picture in this frame, else the track's clip.
    const VideoFrameSlot *slot = frame->videoFrameForTrack(&track);
    const std::shared_ptr<ZUVVideoController> controller =
        slot && slot->videoController ? slot->videoController : track.videoController();
    if (!attributes.isDictionary() || !controller || !controller->hasRenderableVideo()) return;
    const ZUVVideoTexture texture = ZUVVideoTexture::fromAttributes(attributes);
    if (!texture.drawable()) return;
    const auto *clip = dynamic_cast<const ZUVFrameVideoController *>(controller.get());
    const double w = clip ? clip->glWidth() : engine_.renderContext_->glCoordWidth();
    const double h = clip ? clip->glHeight() : engine_.renderContext_->glCoordHeight();
    const ZUVVideoQuadPlacement at =
        ZUVVideoQuadPlacement::forTexture(texture, w, h, engine_.renderContext_->glCoordPerYPixel());
    const double hw = at.halfWidth, y0 = at.centreY, hh = at.halfHeight;

    engine_.renderContext_->pushState();
    if (hh < engine_.contextHalfHeight_ || hw < engine_.contextHalfWidth_) {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_RECTANGLE);
        glColor4d(0, 0, 0, texture.alpha);
        glBegin(GL_QUADS);
        if (hh < engine_.contextHalfHeight_) {
            barQuad(-hw, y0 - engine_.contextHalfHeight_, hw, y0 - hh);
            barQuad(-hw, y0 + hh, hw, y0 + engine_.contextHalfHeight_);
        }
        if (hw < engine_.contextHalfWidth_) {
            barQuad(-engine_.contextHalfWidth_, y0 - hh, -hw, y0 + hh);
            barQuad(hw, y0 - hh, engine_.contextHalfWidth_, y0 + hh);
        }
        glEnd();
    }
    const bool interlaced = engine_.outputComponent_ && engine_.outputComponent_->interlaceMode() != 2;
    const bool scaled =
        track.interlacedScaling() && interlaced && texture.height != engine_.renderContext_->frameHeight();
    const int mode = ZUVVideoRenderModeForPlacement(
        ZUVVideoRenderMode(scaled, texture.invertFields, field), texture, at, 2 * engine_.contextHalfWidth_,
        2 * engine_.contextHalfHeight_, engine_.renderContext_->frameWidth(),
        engine_.renderContext_->frameHeight());
    ZUVDrawVideoTexture(texture, attributes, engine_.videoRenderer_.get(), mode, at);
    engine_.renderContext_->popState();
}
