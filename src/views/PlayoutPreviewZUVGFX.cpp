/*
 * Draws one script graphic into the preview's framebuffer and keeps each finished frame as an
 * image. Each draw locks the surface's GL context, binds the framebuffer, lets the graphic render
 * into frame_ and reads the pixels back. The frame object exists from construction, the graphic
 * only from the first draw. A resize is just noted and reaches the graphic at the next draw.
 * cleanUp is final: draw then returns false.
 */
#include "views/PlayoutPreviewZUVGFX.h"

#include "preview/ZUVFrame.h"
#include "model/ZUVProjectTimecode.h"
#include "preview/ZUVVideoController.h"

#include <GL/gl.h>
#include <GL/glext.h>


PlayoutPreviewZUVGFX::PlayoutPreviewZUVGFX(ZUVProjectNode::Ptr node, std::string path, PlayoutPreviewSurface &surface,
                                           QSize size, ZUVPlugInEngine *engine)
    : PlayoutPreviewRenderContext(surface, size), node_(std::move(node)), path_(std::move(path)), engine_(engine) {
    glContext_ = nullptr; // the context of the first draw
    const double fps = ZUVProjectTimecode::realFramesPerSecond();
    // Seconds per frame, not frames per second: 25 fps gives 0.04, which also serves when the rate
    // is zero or less.
    frameRate_ = fps > 0 ? 1.0 / fps : 0.04;
    frame_ = std::make_unique<ZUVFrame>(float(size.width()), float(size.height()), zuv::Value(), nullptr);
}

PlayoutPreviewZUVGFX::~PlayoutPreviewZUVGFX() { cleanUp(); }

void PlayoutPreviewZUVGFX::cleanUp() {
    // The destructor calls this again after an explicit cleanUp; the flag makes the second call do
    // nothing.
    if (cleanedUp_) return;
    cleanedUp_ = true;
    // The graphic's GL objects go with it, on the drawing context.
    zuv::GLContext::Lock lock(surface().context());
    if (frame_) {
        frame_->resetWithAlpha(0);
        if (graphic_) graphic_->afterPlayoutAtFrame(frame_.get());
    }
    // The graphic goes before the frame, node and path, since it holds this object as its delegate
    // and may still ask for attributes while it is destroyed.
    graphic_.reset();
    frame_.reset();
    node_.reset();
    path_.clear();
}

// False without a graphic, so before the first draw and after cleanUp.
bool PlayoutPreviewZUVGFX::waitingForTrigger() const { return graphic_ && (graphic_->keysStatus() & 0x2u); }

void PlayoutPreviewZUVGFX::sendTrigger() {
    if (graphic_) graphic_->sendTrigger();
}

// Dropped while there is no graphic; createGraphic later passes on the attributes the node holds
// by then.
void PlayoutPreviewZUVGFX::setInput(const ZUVProjectAttribute::Ptr &attribute, const std::string &key) {
    if (graphic_) graphic_->setInput(attribute, key);
}

// Makes no GL calls, so it needs no lock. Several resizes between two draws reach the graphic as
// one, with the last size.
void PlayoutPreviewZUVGFX::resizeFrame(QSize size) {
    didResize_ = true;
    setSize(size);
}

// Runs inside draw, with the context locked and the framebuffer bound. The node's attributes are
// set before beforePlayoutOnTrack, so that playout starts with them.
void PlayoutPreviewZUVGFX::createGraphic() {
    glContext_ = &surface().context();
    graphic_ = std::make_unique<ZUVScriptGraphic>(path_, this, engine_);
    graphic_->setDelegate(this);
    graphic_->preFlight();
    if (node_)
        graphic_->setInputPortsFromAttributes(ZUVAttributeDictionary(node_->attributes().begin(), node_->attributes().end()));
    graphic_->beforePlayoutOnTrack("g0", frame_.get());
}

bool PlayoutPreviewZUVGFX::draw() {
    if (cleanedUp_) return false;
    zuv::GLContext::Lock lock(surface().context());
    // Leaves before pushState, so push and pop stay paired; picture_ keeps the previous frame.
    if (!surface().bind(size())) return false;
    pushState();
    if (didResize_) {
        if (graphic_) graphic_->resizeToWidth(size().width(), size().height());
        didResize_ = false;
    }
    frame_->resetWithAlpha(1.0f);
    frame_->renderAttributes()["firstField"] = zuv::Value(true);
    if (!graphic_) createGraphic();
    graphic_->taskVideoMediaForFrame(frame_.get(), nullptr, nullptr);
    for (uint32_t index = 0; index < ZUVFrame::kMaxVideoFrames; ++index) {
        VideoFrameSlot *slot = frame_->videoFrameAtIndex(index);
        // The first slot without a controller ends the loop, so used slots must lie together from
        // index 0.
        if (!slot || !slot->videoController) break;
        slot->videoController->prepareVideoFrameForRendering(slot, graphic_->frameIndex());
        if (slot->pixelBufferIn) frame_->renderAttributes()["glCoordPerYPixel"] = zuv::Value(glCoordPerYPixel());
    }
    // Pixels the graphic leaves uncovered start out fully transparent.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(1, 1, 1, 1);
    // GL_PROJECTION comes last and is therefore the current matrix mode when the graphic renders.
    for (GLenum mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    glViewport(0, 0, size().width(), size().height());
    graphic_->renderForFramerate(frameRate_, frame_.get(), 0);
    popState();
    picture_ = surface().readBack();
    return true;
}

// ---- delegate ----------------------------------------------------------------------------------------------

ZUVProjectAttribute::Ptr PlayoutPreviewZUVGFX::scriptGraphicAttributeForKey(ZUVScriptGraphic *,
                                                                           const std::string &key) {
    return node_ ? node_->attributeForKey(key) : nullptr;
}

std::shared_ptr<ZUVVideoController>
PlayoutPreviewZUVGFX::scriptGraphicVideoControllerForMovieAtPath(ZUVScriptGraphic *, const std::string &path) {
    return ZUVVideoController::controllerForPath(path, 0u, false, nullptr, false, nullptr, nullptr, 0, true);
}
