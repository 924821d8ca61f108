/*
 * Uploads pictures from pixel buffers into OpenGL textures, through pixel-buffer objects when the
 * context's attributes ask for them. create() fixes the format, size and row bytes; unpackBuffer()
 * then takes only matching pictures, writes into the texture after the current one and makes it
 * current once the upload worked. The pool finds unpackers by the same match and keeps them marked
 * as locked until they are released. An unpacker holds its render context by plain pointer and
 * locks it even in its destructor, so the context must outlive it. The free functions that make
 * textures and buffers take no lock themselves.
 */
#include "preview/ZUVCendroUnpacker.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/gl/ZUVGL2vuy.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// The render context's lock for a scope.
class ContextLock {
  public:
    explicit ContextLock(ZUVCendroRenderProtocol *context) : context_(context) { context_->lock(); }
    ~ContextLock() { context_->unlock(); }
    ContextLock(const ContextLock &) = delete;
    ContextLock &operator=(const ContextLock &) = delete;

  private:
    ZUVCendroRenderProtocol *context_;
};

bool isPacked422(uint32_t format) {
    return format == ZUVPixelFormat_2vuy || format == ZUVPixelFormat_yuvs;
}
} // namespace

// Answers null for a null context or a format other than the two packed 4:2:2 ones, BGRA and ARGB.
std::shared_ptr<ZUVCendroUnpacker> ZUVCendroUnpacker::create(ZUVCendroRenderProtocol *renderContext,
                                                             ZUVPixelBufferRef pixelBuffer) {
    const uint32_t format = ZUVPixelBufferGetPixelFormatType(pixelBuffer);
    if (!renderContext ||
        !(isPacked422(format) || format == ZUVPixelFormat_BGRA || format == ZUVPixelFormat_32ARGB))
        return nullptr;
    std::shared_ptr<ZUVCendroUnpacker> u(new ZUVCendroUnpacker);
    u->renderContext = renderContext;
    u->pixelFormat_ = format;
    u->width_ = ZUVPixelBufferGetWidth(pixelBuffer);
    u->height_ = ZUVPixelBufferGetHeight(pixelBuffer);
    u->bytesPerRow_ = uint32_t(ZUVPixelBufferGetBytesPerRow(pixelBuffer));
    u->attributes = renderContext->unpackTextureAttributes();
    if (isPacked422(format)) {
        // Two pixels a texel: widths and row lengths are halved in the GL calls only.
        u->bytesPerPixel_ = 2;
        u->bytesPerTexel_ = 4;
        // Rounds up so that an odd last pixel keeps its texel: 5 pixels need 3 texels.
        u->texelWidth_ = (u->width_ + 1) / 2;
        u->attributes.format = GL_RGBA;
        u->attributes.internalFormat = GL_RGBA8;
        u->attributes.type = GL_UNSIGNED_BYTE;
        // GL sees plain RGBA bytes; this value, passed on by writeAttributes, tells the reader
        // that they are really packed 4:2:2.
        u->textureFormat_ = zuv::kGLTextureFormat2vuy;
    } else {
        u->bytesPerPixel_ = u->bytesPerTexel_ = 4;
        u->texelWidth_ = u->width_;
        if (format == ZUVPixelFormat_BGRA) {
            u->attributes.format = GL_BGRA;
            // On a little-endian machine this type matches bytes lying in memory as B, G, R, A.
            // ARGB pictures keep the format and type the context gave.
            u->attributes.type = GL_UNSIGNED_INT_8_8_8_8_REV;
        }
        u->textureFormat_ = u->attributes.format;
    }
    ZUVCSLog("Pixel Unpacker %ix%ix%i for %08x", u->width_, u->height_, int(u->bytesPerRow_), format);

    ContextLock lock(renderContext);
    renderContext->initializeTextures(u->textures, u->textureCount, u->texelWidth_, u->height_,
                                      u->bytesPerRow_, u->bytesPerTexel_, u->attributes, false);
    if (format == ZUVPixelFormat_yuvs) {
        // Texels Y0 Cb Y1 Cr read as Cb Y0 Cr Y1, the order every '2vuy' reader expects.
        const GLint swizzle[4] = {GL_GREEN, GL_RED, GL_ALPHA, GL_BLUE};
        // The swizzle is texture state, so setting it once per texture is enough and uploads stay
        // plain copies. Red, for example, reads the stored green, which holds Cb.
        for (uint32_t t = 0; t < u->textureCount; ++t) {
            glBindTexture(u->attributes.target, u->textures[t].name);
            glTexParameteriv(u->attributes.target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        }
        glBindTexture(u->attributes.target, 0);
    }
    // Each buffer holds one whole picture, row padding included, because unpackBuffer copies
    // height times row bytes in one go.
    renderContext->initializePixelBuffers(u->pixelBuffers, GL_PIXEL_UNPACK_BUFFER, 2,
                                          size_t(u->height_) * u->bytesPerRow_, u->attributes);
    return u;
}

ZUVCendroUnpacker::~ZUVCendroUnpacker() {
    ContextLock lock(renderContext);
    renderContext->deleteTextures(textures, textureCount);
    if (attributes.pboUsage != 0) glDeleteBuffers(2, pixelBuffers);
}

// Row bytes must match too: the copy size and the row length come from the stored value, so a
// picture with shorter rows would be read past its end.
bool ZUVCendroUnpacker::matchesPixelBuffer(ZUVPixelBufferRef pixelBuffer) const {
    return ZUVPixelBufferGetPixelFormatType(pixelBuffer) == pixelFormat_ &&
           ZUVPixelBufferGetWidth(pixelBuffer) == width_ && ZUVPixelBufferGetHeight(pixelBuffer) == height_ &&
           ZUVPixelBufferGetBytesPerRow(pixelBuffer) == bytesPerRow_;
}

void ZUVCendroUnpacker::unpackBuffer(ZUVPixelBufferRef pixelBuffer) {
    // A refused picture leaves the current texture as it was. Only the first refusal is logged, so
    // a run of wrong pictures does not flood the log.
    if (!matchesPixelBuffer(pixelBuffer)) {
        if (!refusalLogged_)
            ZUVCSLog("Pixel Unpacker %ix%ix%i for %08x refused a picture %ix%ix%i of %08x", width_, height_,
                     int(bytesPerRow_), pixelFormat_, ZUVPixelBufferGetWidth(pixelBuffer),
                     ZUVPixelBufferGetHeight(pixelBuffer), int(ZUVPixelBufferGetBytesPerRow(pixelBuffer)),
                     ZUVPixelBufferGetPixelFormatType(pixelBuffer));
        refusalLogged_ = true;
        return;
    }
    ContextLock lock(renderContext);
    const GLenum target = attributes.target;
    // The pictures go into the two textures in turn: an upload never waits
    // for the frame that is still drawn with the picture before.
    const uint32_t next = (current_ + 1) % textureCount;
    renderContext->enableTextureTargetFromAttributes(attributes);
    // The row length counts texels and makes GL step over padding. A 1920-wide '2vuy' picture with
    // 4096 bytes a row gives 1024, of which 960 are used.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(bytesPerRow_ / bytesPerTexel_));
    glBindTexture(target, textures[next].name);
    zuv::media::PixelBufferLock picture(pixelBuffer, ZUVPixelBufferLock_ReadOnly);
    const size_t size = size_t(height_) * bytesPerRow_;
    bool uploaded = false;
    // Both names are generated together, so the first one tells whether buffers are in use.
    if (pixelBuffers[0] != 0) {
        // The buffers keep their storage: its old contents need not be kept.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffers[bufferIndex % 2]);
        // Invalidating lets the driver hand out fresh memory instead of waiting for a transfer
        // that still reads the old contents.
        void *mapped = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, GLsizeiptr(size),
                                        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        if (!mapped) {
            ZUVCSLog("Error: Could not map unpack buffer!");
        } else {
            if (picture.bytes()) std::memcpy(mapped, picture.bytes(), size);
            // The buffer has to be unmapped first, as GL refuses a transfer from a mapped one. The
            // null pointer in the upload below is offset 0 into the bound buffer.
            glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
            glTexSubImage2D(target, 0, 0, 0, texelWidth_, height_, attributes.format, attributes.type, nullptr);
            // Without picture bytes the texture has just received undefined contents, so it must
            // not become current.
            uploaded = picture.bytes() != nullptr;
        }
        // While a buffer stays bound, GL takes pixel pointers as offsets into it, which would
        // break later uploads from plain memory.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    } else if (picture.bytes()) {
        glTexSubImage2D(target, 0, 0, 0, texelWidth_, height_, attributes.format, attributes.type,
                        picture.bytes());
        uploaded = true;
    }
    // A failed upload leaves the texture showing the picture before.
    if (uploaded) current_ = next;
    glBindTexture(target, 0);
    // Row length belongs to the GL context, not to the texture; left set, it would skew uploads
    // made elsewhere.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glDisable(target);
    // Moves on even when the upload failed, so the buffer's turn is independent of the texture's.
    ++bufferIndex;
}

void ZUVCendroUnpacker::writeAttributes(zuv::Value &out) const {
    DictionarySetValue(out, "textureTarget", int32_t(renderContext->textureTarget()));
    DictionarySetValue(out, "texture", int32_t(currentTexture()));
    DictionarySetValue(out, "textureFormat", int32_t(textureFormat_));
    // Counted in pixels, not texels: a 1920-wide '2vuy' picture reports 1920 though its texture is
    // 960 wide.
    DictionarySetValue(out, "textureWidth", width_);
    DictionarySetValue(out, "textureHeight", height_);
}

// Reuses a free unpacker that matches, else makes one. Creation runs with the mutex released, so
// the pool is not blocked while create() waits for the render context's lock. Two callers that
// find nothing at the same time each add their own.
std::shared_ptr<ZUVCendroUnpacker> ZUVCendroUnpackerPool::unpackerForPixelBuffer(ZUVCendroRenderProtocol *renderContext,
                                                                                ZUVPixelBufferRef pixelBuffer) {
    {
        std::lock_guard lock(mutex_);
        for (auto &unpacker : unpackers_) {
            if (!unpacker->locked() && unpacker->matchesPixelBuffer(pixelBuffer)) {
                unpacker->setLocked(true);
                return unpacker;
            }
        }
    }
    auto unpacker = ZUVCendroUnpacker::create(renderContext, pixelBuffer);
    if (!unpacker) return nullptr;
    std::lock_guard lock(mutex_);
    // Marked before it enters the list, so no other caller can pick it up in between.
    unpacker->setLocked(true);
    unpackers_.push_back(unpacker);
    return unpacker;
}

// The unpacker stays in the pool with its textures, ready for the next matching picture, until
// clear() drops it.
void ZUVCendroUnpackerPool::releaseUnpacker(const std::shared_ptr<ZUVCendroUnpacker> &unpacker) {
    if (!unpacker) return;
    std::lock_guard lock(mutex_);
    unpacker->setLocked(false);
}

size_t ZUVCendroUnpackerPool::count() const {
    std::lock_guard lock(mutex_);
    return unpackers_.size();
}

void ZUVCendroUnpackerPool::clear() {
    // Declared outside the locked scope so that the unpackers are destroyed after the mutex is
    // released; their destructors take the render context's lock. One that is still held elsewhere
    // lives on until its last reference goes.
    std::vector<std::shared_ptr<ZUVCendroUnpacker>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(unpackers_);
    }
}

void ZUVInitializePixelBufferObjects(uint32_t *names, uint32_t target, uint32_t count, size_t size,
                                     const ZUVTextureAttributes &attributes) {
    // Names are zeroed before the usage check, since unpackBuffer reads a zero name as "upload
    // straight from memory".
    for (uint32_t i = 0; i < count; ++i) names[i] = 0;
    if (attributes.pboUsage == 0) return;
    glGenBuffers(GLsizei(count), names);
    for (uint32_t i = 0; i < count; ++i) {
        glBindBuffer(target, names[i]);
        // Null data reserves the storage without filling it.
        glBufferData(target, GLsizeiptr(size), nullptr, attributes.pboUsage);
    }
    glBindBuffer(target, 0);
}

void ZUVInitializeTextureRecords(ZUVCendroRenderProtocol &context, ZUVTextureRecord *textures, uint32_t count,
                                 int32_t width, int32_t height, uint32_t bytesPerRow, uint32_t bytesPerPixel,
                                 const ZUVTextureAttributes &a) {
    // Clearing first means the early return below leaves names of 0 rather than leftovers.
    for (uint32_t i = 0; i < count; ++i) textures[i] = {};
    // A zero width or height stands for the output's own.
    if (width == 0) width = context.frameWidth();
    if (height == 0) height = context.frameHeight();
    if (width <= 0 || height <= 0 || bytesPerPixel == 0) return;
    // Rows are never shorter than their pixels: with 0 bytes per row, a width of 1920 at 4 bytes
    // gives 7680. The zero block and the row length both follow from this, so GL reads within the
    // block.
    const size_t rowBytes = std::max<size_t>(bytesPerRow, size_t(width) * bytesPerPixel);
    const std::vector<uint8_t> zeroes(rowBytes * size_t(height), 0);
    context.enableTextureTargetFromAttributes(a);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowBytes / bytesPerPixel));
    for (uint32_t i = 0; i < count; ++i) {
        glGenTextures(1, &textures[i].name);
        glBindTexture(a.target, textures[i].name);
        // Only level 0 is supplied, so a mipmapping filter would leave a 2D texture incomplete.
        glTexParameteri(a.target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(a.target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(a.target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(a.target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(a.target, 0, GLint(a.internalFormat), width, height, 0, a.format, a.type, zeroes.data());
    }
    glBindTexture(a.target, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void ZUVLogOpenGLError(uint32_t error, const char *place, int32_t number) {
    static const char *const names[] = {"GL_INVALID_ENUM",
                                        "GL_INVALID_VALUE",
                                        "GL_INVALID_OPERATION",
                                        "GL_STACK_OVERFLOW",
                                        "GL_STACK_UNDERFLOW",
                                        "GL_OUT_OF_MEMORY",
                                        "GL_INVALID_FRAMEBUFFER_OPERATION"};
    // The table follows the consecutive GL codes from 0x500, so its order matters: 0x502 picks
    // entry 2, GL_INVALID_OPERATION.
    const char *name = error >= 0x500 && error <= 0x506 ? names[error - 0x500] : "UNKNOWN";
    ZUVCSLog("OpenGL error %04x (%s) in %s (%i)", error, name, place ? place : "", number);
}

// Answers false and changes nothing when the value is not a dictionary or the key is null.
bool DictionarySetValue(zuv::Value &dictionary, const char *key, int32_t value) {
    if (!dictionary.isDictionary() || !key) return false;
    dictionary[key] = value;
    return true;
}

zuv::Value DictionaryCreateEmpty() {
    // Has to be a real dictionary even while empty, because DictionarySetValue refuses any other
    // kind of value.
    return zuv::Value::Dictionary{};
}
