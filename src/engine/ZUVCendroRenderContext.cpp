// Set-up of the render context: profile, context, textures, read-back
// buffers, framebuffers, the proxy program, the field pattern and the
// coordinate units; its services (state stack, unpacker pool, composition
// renderers). The per-frame drawing is in ZUVCendroRenderContextDrawing.cpp.
#include "engine/ZUVCendroRenderContext.h"

#include "core/cs/ZUVCSLog.h"
#include "preview/ZUVCendroUnpacker.h"
#include "platform/base/ZUVPropertyList.h"
#include "engine/ZUVQCRenderer.h"
#include "platform/composition/ZUVQCRendererProvider.h"
#include "platform/base/ZUVStringHelpers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A missing or non-dictionary entry gives the default attributes, and a missing key gives 0 or
// false, so a partial profile still loads.
ZUVTextureAttributes readAttributes(const zuv::Value *dictionary) {
    ZUVTextureAttributes a;
    if (!dictionary || !dictionary->isDictionary()) return a;
    auto integer = [&](const char *key) {
        const zuv::Value *v = dictionary->find(key);
        return v ? v->toInteger() : 0;
    };
    a.storageHint = int32_t(integer("storageHint"));
    a.target = uint32_t(integer("target"));
    a.format = uint32_t(integer("format"));
    a.internalFormat = uint32_t(integer("internalFormat"));
    a.type = uint32_t(integer("type"));
    a.pboUsage = uint32_t(integer("pboUsage"));
    a.pboAccess = uint32_t(integer("pboAccess"));
    const zuv::Value *clientStorage = dictionary->find("clientStorageApple");
    a.clientStorageApple = clientStorage && clientStorage->toBool();
    return a;
}

// The result is pasted into shader source as a literal. snprintf bounds the text to the 64-byte
// buffer.
std::string formatNumber(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Uses the fixed-function matrices, so whatever is on the projection, modelview and texture stacks
// at draw time also applies to the proxy pass.
const char *const kProxyVertexShader = R"(#version 120
void main()
{
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";

// Scales the frame down for the proxy: per proxy pixel a weighted sum of nine
// samples around the even source line of its position, rows two lines apart
// so that both rows belong to the same field.
const char *const kProxyFragmentShader = R"(#version 120
#extension GL_ARB_texture_rectangle : enable
uniform sampler2D!RECT! image;

vec4 across(float x, float y, float d)
{
    return 0.5 * texture2D!RECT!(image, vec2(x + d, y)) + 0.25 * texture2D!RECT!(image, vec2(x - d, y)) +
           0.25 * texture2D!RECT!(image, vec2(x, y));
}

void main()
{
    vec2 position = gl_TexCoord[0].st;
    float y1 = 2.0 * floor(position.y * !DOWN!);
    float d = !XFACT!;
    vec4 color = 0.5 * across(position.x, (y1 - 2.0) / !UP!, d) + 0.25 * across(position.x, (y1 + 2.0) / !UP!, d) +
                 0.25 * across(position.x, y1 / !UP!, d);
    gl_FragColor = color!MIX!;
}
)";

} // namespace

// The constructor is private, which std::make_shared cannot reach, hence the plain new.
std::shared_ptr<ZUVCendroRenderContext> ZUVCendroRenderContext::create() {
    return std::shared_ptr<ZUVCendroRenderContext>(new ZUVCendroRenderContext);
}

ZUVCendroRenderContext::~ZUVCendroRenderContext() {
    // The unpackers delete their textures on this context: before it goes.
    unpackBuffers_.clear();
    // Still needs context_, which as a member is destroyed only after this body has run.
    releaseGL();
}

// Gives up read-backs that are still pending, then deletes the GL objects under the lock. The
// pixel buffers come first because they must be released even when no context was ever created.
void ZUVCendroRenderContext::releaseGL() {
    for (auto &slot : slots_) {
        // A slot holds a retained pixel buffer while its read-back is pending; without this
        // release an unfinished frame would leak its buffer.
        if (slot.pixelBuffer) ZUVPixelBufferRelease(slot.pixelBuffer);
        slot = {};
    }
    if (!context_) return;
    zuv::GLContext::Lock lock(*context_);
    if (prepared_) {
        deleteTextures(textureBuffers_, textureBufferCount_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (frameBufferCount_) glDeleteFramebuffers(GLsizei(frameBufferCount_), frameBuffers_);
        if (colorFrameBuffer_) glDeleteFramebuffers(1, &colorFrameBuffer_);
        if (renderBufferCount_) glDeleteRenderbuffers(GLsizei(renderBufferCount_), renderBuffers_);
        if (pixelBufferCount_) glDeleteBuffers(GLsizei(pixelBufferCount_), pixelBuffers_);
        if (proxyShaderProgram_) glDeleteProgram(proxyShaderProgram_);
    }
}

// The preferences have a mutex of their own, so they can be changed while another thread holds the
// context's lock for drawing. The getter returns a copy for the same reason.
void ZUVCendroRenderContext::setAspectRatioPreferences(const ZUVAspectRatioPreferences &preferences) {
    std::lock_guard lock(aspectMutex_);
    aspectRatioPreferences_ = preferences;
}

ZUVAspectRatioPreferences ZUVCendroRenderContext::aspectRatioPreferences() const {
    std::lock_guard lock(aspectMutex_);
    return aspectRatioPreferences_;
}

// Fields are written only once the file has proved to be a dictionary. From then on each one is
// overwritten, also by missing keys: a value given earlier to setMultiSamples or
// setOfflineRenderers is lost, so call those setters after loading.
bool ZUVCendroRenderContext::loadProfileFromFileAtPath(const std::string &path) {
    auto profile = zuv::readPropertyListFile(path);
    if (!profile || !profile->isDictionary()) return false;
    auto integer = [&](const char *key) {
        const zuv::Value *v = profile->find(key);
        return v ? v->toInteger() : 0;
    };
    auto boolean = [&](const char *key) {
        const zuv::Value *v = profile->find(key);
        return v && v->toBool();
    };
    textureTarget_ = uint32_t(integer("textureTarget"));
    multiSamples_ = int32_t(integer("multiSamples"));
    offlineRenderers_ = boolean("offlineRenderers");
    checkFBOStatus_ = boolean("checkFBOStatus");
    multiThreaded_ = boolean("multiThreaded");
    packTextureAttributes_ = readAttributes(profile->find("packTextureAttributes"));
    unpackTextureAttributes_ = readAttributes(profile->find("unpackTextureAttributes"));
    return true;
}

bool ZUVCendroRenderContext::createContext() {
    std::vector<int32_t> attributes = {ZUVGLPixelFormatAccelerated, ZUVGLPixelFormatNoRecovery,
                                       ZUVGLPixelFormatDepthSize,   24,
                                       ZUVGLPixelFormatAlphaSize,   8};
    if (offlineRenderers_) attributes.push_back(ZUVGLPixelFormatAllowOfflineRenderers);
    // The list is flat, with values following their keys, and a 0 ends it; optional entries must
    // be added before this line.
    attributes.push_back(0);
    return createContextWithPixelFormatAttributes(attributes, true, nullptr);
}

// The attribute list is stored for pixelFormat() but does not influence the context made here. On
// failure context_ is null, which the later set-up steps test before they touch GL.
bool ZUVCendroRenderContext::createContextWithPixelFormatAttributes(const std::vector<int32_t> &attributes, bool,
                                                                    ZUVCendroRenderContext *sharedContext) {
    pixelFormat_ = attributes;
    std::string error;
    context_ = zuv::GLContext::create(&error, sharedContext ? sharedContext->context_.get() : nullptr);
    if (!context_) {
        ZUVCSLog("Could not create the OpenGL context: %s", error.c_str());
        return false;
    }
    // Copied once, so the accessors can be used without holding the context's lock.
    vendor_ = context_->vendor();
    renderer_ = context_->renderer();
    version_ = context_->version();
    extensions_ = context_->extensions();
    return true;
}

// Fixes the index layout used elsewhere: textures 0 to 3 have the frame's size and 4 and 5 the
// proxy's; pixel buffers 0 and 1 serve the frame, 2 and 3 the proxy. Frame and proxy sizes must be
// set before, and outputBuffer must be valid.
void ZUVCendroRenderContext::prepareContextWithBackingPixelBuffer(ZUVPixelBufferRef outputBuffer,
                                                                  ZUVPixelBufferRef proxyBuffer) {
    if (!context_) return;
    zuv::GLContext::Lock lock(*context_);
    bufferBytesPerRow_ = uint32_t(ZUVPixelBufferGetBytesPerRow(outputBuffer));
    initializeTextures(textureBuffers_, 4, frameWidth_, frameHeight_, bufferBytesPerRow_, 4, packTextureAttributes_,
                       false);
    textureBufferCount_ = 4;
    // Uses the buffer's real row length, padding included: 1080 rows of 7680 bytes take 8294400
    // bytes.
    const size_t frameBytes = size_t(frameHeight_) * bufferBytesPerRow_;
    initializePixelBuffers(pixelBuffers_, GL_PIXEL_PACK_BUFFER, 2, frameBytes, packTextureAttributes_);
    pixelBufferSizes_[0] = pixelBufferSizes_[1] = frameBytes;
    // A first name of 0 means that no pack buffers were made; the count then stays 0, also for the
    // proxy pair below.
    pixelBufferCount_ = pixelBuffers_[0] ? 2 : 0;
    if (proxyBuffer) {
        proxyBufferBytesPerRow_ = uint32_t(ZUVPixelBufferGetBytesPerRow(proxyBuffer));
        initializeTextures(textureBuffers_ + 4, 2, proxyWidth_, proxyHeight_, proxyBufferBytesPerRow_, 4,
                           packTextureAttributes_, false);
        textureBufferCount_ = 6;
        const size_t proxyBytes = size_t(proxyHeight_) * proxyBufferBytesPerRow_;
        initializePixelBuffers(pixelBuffers_ + 2, GL_PIXEL_PACK_BUFFER, 2, proxyBytes, packTextureAttributes_);
        pixelBufferSizes_[2] = pixelBufferSizes_[3] = proxyBytes;
        if (pixelBufferCount_) pixelBufferCount_ = 4;
    }
    // prepareContext takes the same lock while it is held here, so this call relies on the lock
    // being recursive.
    prepareContext();
}

void ZUVCendroRenderContext::initializeTextures(ZUVTextureRecord *textures, uint32_t count, int32_t width,
                                                int32_t height, uint32_t bytesPerRow, uint32_t bytesPerPixel,
                                                const ZUVTextureAttributes &a, bool) {
    ZUVInitializeTextureRecords(*this, textures, count, width, height, bytesPerRow, bytesPerPixel, a);
}

// Needs the context's lock. The pixel memory is returned with free, so it must come from malloc or
// its relatives. Resetting the record makes a second call on it harmless, since name and data are
// then zero.
void ZUVCendroRenderContext::deleteTextures(ZUVTextureRecord *textures, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (textures[i].name) glDeleteTextures(1, &textures[i].name);
        std::free(textures[i].data);
        textures[i] = {};
    }
}

void ZUVCendroRenderContext::initializePixelBuffers(uint32_t *names, uint32_t target, uint32_t count, size_t size,
                                                    const ZUVTextureAttributes &attributes) {
    ZUVInitializePixelBufferObjects(names, target, count, size, attributes);
}

// Looks at whichever framebuffer is bound at the moment, and only when the profile asks for it. A
// failure is logged and set-up goes on.
void ZUVCendroRenderContext::checkFramebuffer() const {
    if (checkFBOStatus_ && glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        ZUVCSLog("Framebuffer not complete");
}

// Builds the framebuffers around textures that must exist already. With multisampling,
// frameBuffers_[0] draws into renderbuffers and frameBuffers_[1] holds texture 0 for the resolved
// picture; without it, frameBuffers_[0] draws straight into texture 0. The proxy's framebuffer
// comes last in either case.
void ZUVCendroRenderContext::prepareContext() {
    if (!context_) return;
    zuv::GLContext::Lock lock(*context_);
    const bool multisampling = multiSamples_ > 0;
    const bool proxy = proxyWidth_ > 0;
    // One count serves both arrays: multisampling with proxy gives 3, the arrays' full size; proxy
    // alone gives 2, neither gives 1. With multisampling both of the first two renderbuffers
    // belong to frameBuffers_[0], as colour and depth-stencil.
    frameBufferCount_ = renderBufferCount_ = (multisampling ? 2 : 1) + (proxy ? 1 : 0);
    glGenFramebuffers(GLsizei(frameBufferCount_), frameBuffers_);
    glGenRenderbuffers(GLsizei(renderBufferCount_), renderBuffers_);
    const GLenum target = packTextureAttributes_.target;

    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffers_[0]);
    if (multisampling) {
        glBindRenderbuffer(GL_RENDERBUFFER, renderBuffers_[0]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, multiSamples_, GL_RGBA8, frameWidth_, frameHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderBuffers_[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, renderBuffers_[1]);
        // The sample count must equal that of the colour renderbuffer, or the framebuffer is
        // incomplete.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, multiSamples_, GL_DEPTH24_STENCIL8, frameWidth_,
                                         frameHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderBuffers_[1]);
        checkFramebuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffers_[1]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, textureBuffers_[0].name, 0);
        checkFramebuffer();
    } else {
        // Here renderBuffers_[0] is the depth-stencil buffer, whereas with multisampling the same
        // index is the colour buffer.
        glBindRenderbuffer(GL_RENDERBUFFER, renderBuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, frameWidth_, frameHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderBuffers_[0]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, textureBuffers_[0].name, 0);
        checkFramebuffer();
    }
    if (proxy) {
        const uint32_t last = frameBufferCount_ - 1;
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffers_[last]);
        glBindRenderbuffer(GL_RENDERBUFFER, renderBuffers_[last]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, proxyWidth_, proxyHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderBuffers_[last]);
        // Texture 5 is created only when a proxy buffer was passed in, so a proxy width above 0
        // needs that buffer too.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, textureBuffers_[5].name, 0);
        checkFramebuffer();
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffers_[0]);
    }
    // The frame's colour alone, as the drawing target of everything that needs no depth or stencil.
    glGenFramebuffers(1, &colorFrameBuffer_);
    // Shares its colour attachment with frameBuffers_[0], so changing between the two targets
    // within a frame keeps what has been drawn.
    glBindFramebuffer(GL_FRAMEBUFFER, colorFrameBuffer_);
    if (multisampling)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderBuffers_[0]);
    else
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, textureBuffers_[0].name, 0);
    checkFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffers_[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (proxy) buildProxyProgram();
    // From here on setInterlaceMode may write its pattern and releaseGL deletes the GL objects.
    prepared_ = true;
}

// Fills in the shader's placeholders as constants. Frame size, texture target and output format
// are therefore fixed at this point; changing them later does not alter the program.
void ZUVCendroRenderContext::buildProxyProgram() {
    const bool rectangle = textureTarget_ != GL_TEXTURE_2D;
    std::string fragment = kProxyFragmentShader;
    zuv::replaceAll(fragment, "!RECT!", rectangle ? "Rect" : "");
    zuv::replaceAll(fragment, "!DOWN!", formatNumber("%0.1f", rectangle ? 0.5 : frameHeight_ / 2.0));
    zuv::replaceAll(fragment, "!UP!", formatNumber("%0.1f", rectangle ? 1.0 : double(frameHeight_)));
    // The sideways step of one source pixel: 1.0 in texels, or about 0.000521 for a 2D texture
    // 1920 wide.
    zuv::replaceAll(fragment, "!XFACT!", formatNumber("%f", rectangle ? 1.0 : 1.0 / frameWidth_));
    // The swizzle puts g, r, a, b into the red, green, blue and alpha channels. Read out in the
    // order blue, green, red, alpha, such a pixel yields a, r, g, b.
    zuv::replaceAll(fragment, "!MIX!", outputPixelFormat_ == ZUVPixelFormat_32ARGB ? ".grab" : "");
    auto compile = [](GLenum type, const char *text) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint vertexShader = compile(GL_VERTEX_SHADER, kProxyVertexShader);
    const GLuint fragmentShader = compile(GL_FRAGMENT_SHADER, fragment.c_str());
    proxyShaderProgram_ = glCreateProgram();
    glAttachShader(proxyShaderProgram_, vertexShader);
    glAttachShader(proxyShaderProgram_, fragmentShader);
    glLinkProgram(proxyShaderProgram_);
    // An attached shader is only marked by this call and lives on until the program is deleted, so
    // releaseGL has to delete just the program.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
}

// The mode is stored in any case, but the pattern needs the stencil buffer that prepareContext
// makes; called earlier, this leaves the stencil buffer unwritten.
void ZUVCendroRenderContext::setInterlaceMode(int32_t mode, const std::set<int32_t> &protectingLines) {
    interlaceMode_ = mode;
    if ((mode != 0 && mode != 1) || !context_ || !prepared_) return;
    zuv::GLContext::Lock lock(*context_);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffers_[0]);
    // The stencil mask also governs glClear. The end of this method closes it, so without
    // reopening it a second call could not replace the pattern.
    glStencilMask(0xFFFFFFFF);
    glClearStencil(0);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // glClear respects the scissor box, which lets each pass of the loop write a single line.
    glEnable(GL_SCISSOR_TEST);
    for (int32_t line = 0; line < frameHeight_; ++line) {
        glScissor(0, line, frameWidth_, 1);
        glClearStencil(protectingLines.count(line) ? 0 : 2 - line % 2);
        glClear(GL_STENCIL_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    // With the mask closed and the operations set to keep, later clears and draws cannot damage
    // the pattern, which is written once and not per frame.
    glStencilMask(0);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDisable(GL_STENCIL_TEST);
}

void ZUVCendroRenderContext::saveMatrices() {
    glGetDoublev(GL_PROJECTION_MATRIX, projectionMatrix_);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelViewMatrix_);
    glGetDoublev(GL_TEXTURE_MATRIX, textureMatrix_);
    // The colour matrix (imaging subset) is not offered by the driver; it stays identity.
    for (int i = 0; i < 16; ++i) colorMatrix_[i] = i % 5 == 0 ? 1.0 : 0.0;
}

// Ends in modelview mode, so matrix calls that follow do not change the projection or texture
// matrix by accident.
void ZUVCendroRenderContext::loadMatrices() {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projectionMatrix_);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixd(textureMatrix_);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(modelViewMatrix_);
}

// Run it once the frame and virtual sizes are set, as they are used as divisors below. It leaves
// the matrices in the state that loadMatrices later restores.
void ZUVCendroRenderContext::finalizeContext() {
    if (!context_) return;
    zuv::GLContext::Lock lock(*context_);
    // The headless context has no multi-threaded engine to switch on.
    if (multiThreaded_) ZUVCSLog("Couldn't initialize multi-threaded OpenGL engine");
    enableTextureTarget(textureTarget_);
    // Projection comes last on purpose: it stays the current mode, so the flip below is applied to
    // it.
    for (GLenum mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    glViewport(0, 0, frameWidth_, frameHeight_);
    glScaled(1, -1, 1);
    // Must follow the flip, or loadMatrices would bring back an upright projection.
    saveMatrices();
    if (multiSamples_ > 0) glEnable(GL_MULTISAMPLE);

    glCoordWidth_ = 2.0;
    // For 1920 by 1080 the height is 2 / 1.7778 = 1.125 units, and 1.125 / 1080 equals 2 / 1920,
    // so a unit is equally long in both directions. Script graphics use the full 2 units of height
    // instead.
    glCoordHeight_ = scriptGraphic_ ? 2.0 : 2.0 / (double(frameWidth_) / double(frameHeight_));
    glCoordPerXPixel_ = 2.0 / frameWidth_;
    glCoordPerYPixel_ = glCoordHeight_ / frameHeight_;
    // The same extent divided by the virtual size: with 1024 by 576 both steps are 0.001953125 for
    // a 16:9 frame.
    glCoordPerVirtualXPixel_ = 2.0 / virtualWidth_;
    glCoordPerVirtualYPixel_ = glCoordHeight_ / virtualHeight_;
    aspectRatios_[0] = 4.0 / 3.0;
    aspectRatios_[1] = 16.0 / 9.0;
    aspectRatios_[2] = double(frameWidth_) / double(frameHeight_);
    aspectRatios_[3] = double(virtualWidth_) / double(virtualHeight_);
}

// Attributes are pushed first and popped last because the matrix mode is one of them; the caller
// thus gets its own mode back. GL guarantees only two levels for the projection and texture
// stacks, so deep nesting depends on the driver.
void ZUVCendroRenderContext::pushState() {
    glPushAttrib(0xFFFFF);
    for (GLenum mode : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glPushMatrix();
    }
    ++stateStack_;
}

// Must match one pushState; the depth is not tested here. The texture matrix stack belongs to the
// active texture unit and is popped before the attributes return, so the unit active at the push
// must be active again.
void ZUVCendroRenderContext::popState() {
    for (GLenum mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
        glMatrixMode(mode);
        glPopMatrix();
    }
    glPopAttrib();
    --stateStack_;
}

// Does nothing without a context, as does unlock(), so a pair of calls stays balanced as long as
// the context is not created in between.
void ZUVCendroRenderContext::lock() {
    if (context_) context_->lock();
}

void ZUVCendroRenderContext::unlock() {
    if (context_) context_->unlock();
}

// Hands queued commands to the driver without waiting for them to finish.
void ZUVCendroRenderContext::flush() {
    glFlush();
}

// Switches the other target off as well: with both enabled, fixed-function texturing prefers the
// rectangle texture and a bound 2D texture would not show.
void ZUVCendroRenderContext::enableTextureTarget(uint32_t target) {
    glEnable(target);
    glDisable(target == GL_TEXTURE_2D ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D);
}

void ZUVCendroRenderContext::enableTextureTargetFromAttributes(const ZUVTextureAttributes &attributes) {
    enableTextureTarget(attributes.target);
}

void ZUVCendroRenderContext::enableUnpackTextureTarget() {
    enableTextureTarget(unpackTextureAttributes_.target);
}

std::shared_ptr<ZUVCendroUnpacker> ZUVCendroRenderContext::unpackerForPixelBuffer(ZUVPixelBufferRef pixelBuffer) {
    return unpackBuffers_.unpackerForPixelBuffer(this, pixelBuffer);
}

void ZUVCendroRenderContext::releaseUnpacker(const std::shared_ptr<ZUVCendroUnpacker> &unpacker) {
    unpackBuffers_.releaseUnpacker(unpacker);
}

size_t ZUVCendroRenderContext::unpackerCount() const {
    return unpackBuffers_.count();
}

// Every composition the engine draws runs in the composition runtime, whose
// provider is offered to the registry with the first request.
std::shared_ptr<zuv::CompositionRenderer> ZUVCendroRenderContext::quartzComposerRendererForFile(const std::string &path) {
    zuv::QCRendererProvider::registerOnce();
    return context_ ? ZUVQCRenderer::create(*context_, path) : nullptr;
}

std::shared_ptr<zuv::CompositionRenderer> ZUVCendroRenderContext::quartzComposerRendererForData(const zuv::Value::Data &data) {
    zuv::QCRendererProvider::registerOnce();
    // The file variant names its renderer class directly; this one goes through the registry, so
    // the registration above has to come first. Without a context both return null.
    return context_ ? zuv::CompositionRendererRegistry::rendererForData(data, *context_) : nullptr;
}
