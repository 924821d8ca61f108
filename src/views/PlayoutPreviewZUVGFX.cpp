#include "PlayoutPreviewZUVGFX.h"

#include "ZUVCendroUnpacker.h"
#include "ZUVFrame.h"
#include "ZUVProjectTimecode.h"
#include "ZUVVideoController.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

namespace {
// The platform's texture storage hints, kept in the attribute record as the
// graphic expects them; the headless context has no such storage.
constexpr int32_t kStorageSharedHint = 0x85BF;
} // namespace

PlayoutPreviewZUVGFX::PlayoutPreviewZUVGFX(ZUVProjectNode::Ptr node, std::string path, PlayoutPreviewSurface &surface,
                                           QSize size, ZUVPlugInEngine *engine)
    : node_(std::move(node)), path_(std::move(path)), surface_(surface), engine_(engine), size_(size) {
    const double fps = ZUVProjectTimecode::realFramesPerSecond();
    frameRate_ = fps > 0 ? 1.0 / fps : 0.04;
    textureAttributes_.storageHint = kStorageSharedHint;
    textureAttributes_.target = GL_TEXTURE_2D;
    textureAttributes_.format = GL_BGRA;
    textureAttributes_.internalFormat = GL_RGBA;
    textureAttributes_.type = GL_UNSIGNED_INT_8_8_8_8;
    textureAttributes_.clientStorageApple = true;
    aspectRatioPreferences_.is16to9Mode = true;
    frame_ = std::make_unique<ZUVFrame>(float(size.width()), float(size.height()), zuv::Value(), nullptr);
}

PlayoutPreviewZUVGFX::~PlayoutPreviewZUVGFX() { cleanUp(); }

void PlayoutPreviewZUVGFX::cleanUp() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    // The graphic's GL objects go with it, on the drawing context.
    zuv::GLContext::Lock lock(surface_.context());
    if (frame_) {
        frame_->resetWithAlpha(0);
        if (graphic_) graphic_->afterPlayoutAtFrame(frame_.get());
    }
    graphic_.reset();
    frame_.reset();
    node_.reset();
    path_.clear();
}

bool PlayoutPreviewZUVGFX::waitingForTrigger() const { return graphic_ && (graphic_->keysStatus() & 0x2u); }

void PlayoutPreviewZUVGFX::sendTrigger() {
    if (graphic_) graphic_->sendTrigger();
}

void PlayoutPreviewZUVGFX::setInput(const ZUVProjectAttribute::Ptr &attribute, const std::string &key) {
    if (graphic_) graphic_->setInput(attribute, key);
}

void PlayoutPreviewZUVGFX::resizeFrame(QSize size) {
    didResize_ = true;
    size_ = size;
}

void PlayoutPreviewZUVGFX::createGraphic() {
    glContext_ = &surface_.context();
    graphic_ = std::make_unique<ZUVScriptGraphic>(path_, this, engine_);
    graphic_->setDelegate(this);
    graphic_->preFlight();
    if (node_)
        graphic_->setInputPortsFromAttributes(ZUVAttributeDictionary(node_->attributes().begin(), node_->attributes().end()));
    graphic_->beforePlayoutOnTrack("g0", frame_.get());
}

bool PlayoutPreviewZUVGFX::draw() {
    if (cleanedUp_) return false;
    zuv::GLContext::Lock lock(surface_.context());
    if (!surface_.bind(size_)) return false;
    pushState();
    if (didResize_) {
        if (graphic_) graphic_->resizeToWidth(size_.width(), size_.height());
        didResize_ = false;
    }
    frame_->resetWithAlpha(1.0f);
    frame_->renderAttributes()["firstField"] = zuv::Value(true);
    if (!graphic_) createGraphic();
    graphic_->taskVideoMediaForFrame(frame_.get(), nullptr, nullptr);
    for (uint32_t index = 0; index < ZUVFrame::kMaxVideoFrames; ++index) {
        VideoFrameSlot *slot = frame_->videoFrameAtIndex(index);
        if (!slot || !slot->videoController) break;
        slot->videoController->prepareVideoFrameForRendering(slot, graphic_->frameIndex());
        if (slot->pixelBufferIn) frame_->renderAttributes()["glCoordPerYPixel"] = zuv::Value(glCoordPerYPixel());
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(1, 1, 1, 1);
    for (GLenum mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    glViewport(0, 0, size_.width(), size_.height());
    graphic_->renderForFramerate(frameRate_, frame_.get(), 0);
    popState();
    picture_ = surface_.readBack();
    return true;
}

// ---- render context ----------------------------------------------------------------------------------------

uint32_t PlayoutPreviewZUVGFX::textureTarget() const { return GL_TEXTURE_2D; }

std::shared_ptr<ZUVCendroUnpacker> PlayoutPreviewZUVGFX::unpackerForPixelBuffer(ZUVPixelBufferRef pixelBuffer) {
    return ZUVCendroUnpacker::create(this, pixelBuffer);
}

void PlayoutPreviewZUVGFX::releaseUnpacker(const std::shared_ptr<ZUVCendroUnpacker> &) {}

void PlayoutPreviewZUVGFX::initializeTextures(ZUVTextureRecord *textures, uint32_t count, int32_t width,
                                              int32_t height, uint32_t bytesPerRow, uint32_t bytesPerPixel,
                                              const ZUVTextureAttributes &attributes, bool) {
    for (uint32_t i = 0; i < count; ++i) textures[i] = {};
    if (width == 0) width = frameWidth();
    if (height == 0) height = frameHeight();
    if (width <= 0 || height <= 0 || bytesPerPixel == 0) return;
    enableTextureTargetFromAttributes(attributes);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(bytesPerRow / bytesPerPixel));
    for (uint32_t i = 0; i < count; ++i) {
        textures[i].data = std::calloc(size_t(bytesPerRow) * size_t(height), 1);
        glGenTextures(1, &textures[i].name);
        glBindTexture(attributes.target, textures[i].name);
        glTexParameteri(attributes.target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(attributes.target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(attributes.target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(attributes.target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(attributes.target, 0, GLint(attributes.internalFormat), width, height, 0, attributes.format,
                     attributes.type, textures[i].data);
    }
    glBindTexture(attributes.target, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void PlayoutPreviewZUVGFX::deleteTextures(ZUVTextureRecord *textures, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (textures[i].name) glDeleteTextures(1, &textures[i].name);
        std::free(textures[i].data);
        textures[i] = {};
    }
}

void PlayoutPreviewZUVGFX::initializePixelBuffers(uint32_t *names, uint32_t target, uint32_t count, size_t size,
                                                  const ZUVTextureAttributes &attributes) {
    ZUVInitializePixelBufferObjects(names, target, count, size, attributes);
}

void PlayoutPreviewZUVGFX::enableTextureTargetFromAttributes(const ZUVTextureAttributes &attributes) {
    const GLenum other = attributes.target == GL_TEXTURE_2D ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;
    glEnable(attributes.target);
    glDisable(other);
}

void PlayoutPreviewZUVGFX::pushState() {
    glPushAttrib(0xFFFFF);
    for (GLenum mode : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glPushMatrix();
    }
}

void PlayoutPreviewZUVGFX::popState() {
    for (GLenum mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
        glMatrixMode(mode);
        glPopMatrix();
    }
    glPopAttrib();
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
