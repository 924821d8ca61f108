/*
 * Supplies output images in two ways: one rendered on demand by clearing to transparent, the other
 * borrowing the texture or buffer of an input image. The borrowed kind keeps its input alive
 * through a heap-allocated shared pointer, which a release callback deletes.
 */
#include "composer-patches/ZUVOutputImageProvider.h"

#include <GL/gl.h>

// Neither argument is read; the clear acts on whichever GL context is current.
bool ZUVOutputImageProvider::renderWithCGLContext(zuv::GLContext *, const zuv::QCPlugInContext::Bounds &) const {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

zuv::QCImage::Ptr ZUVOutputImageProvider::image() const {
    // The callback captures a copy, so the image stays usable after this provider is gone.
    const ZUVOutputImageProvider provider = *this;
    return zuv::QCImage::withProvider(kSide, kSide, [provider](int32_t, int32_t, int32_t, int32_t) {
        return provider.renderWithCGLContext(nullptr, provider.imageBounds());
    });
}

namespace {

// The release context: the input image, kept until the output image goes.
extern "C" void TextureReleaseCallback(const void *, void *context) {
    delete static_cast<zuv::QCImage::Ptr *>(context);
}
extern "C" void BufferReleaseCallback(const void *, void *context) {
    delete static_cast<zuv::QCImage::Ptr *>(context);
}

} // namespace

zuv::QCImage::Ptr ZUVOutputImageProviderFromInputImage::outputImageProviderWithInputImage(
    const zuv::QCImage::Ptr &image, zuv::QCPlugInContext::PixelFormat, zuv::QCPlugInContext &context,
    bool useTextureRepresentation) {
    zuv::GLContext *gl = context.CGLContextObj();
    if (!image || !gl) return nullptr;
    // From here one of the release callbacks must delete this pointer exactly once. If the lock
    // yields nothing, no output image exists to call it, so the code calls it directly.
    auto *kept = new zuv::QCImage::Ptr(image);
    if (useTextureRepresentation) {
        const zuv::QCImage::Texture *texture = image->lockTexture(*gl);
        zuv::QCImage::Ptr out;
        if (texture)
            out = context.outputImageProviderFromTexture(texture->name, texture->target, image->pixelsWide(),
                                                         image->pixelsHigh(), texture->flipped, TextureReleaseCallback,
                                                         kept, context.colorSpace(), false, texture->format);
        else
            TextureReleaseCallback(nullptr, kept);
        image->unlock();
        return out;
    }
    // The requested pixel format is ignored. The output is described in the format the buffer
    // already has, because the bytes are passed on unconverted.
    const zuv::QCImage::Buffer *buffer = image->lockBuffer(*gl);
    zuv::QCImage::Ptr out;
    if (buffer)
        out = context.outputImageProviderFromBuffer(
            buffer->format == zuv::QCImage::PixelFormat::BGRA8 ? zuv::QCPlugInContext::PixelFormat::BGRA8
                                                                : zuv::QCPlugInContext::PixelFormat::ARGB8,
            buffer->width, buffer->height, buffer->bytes, buffer->rowBytes, BufferReleaseCallback, kept,
            context.colorSpace(), false);
    else
        BufferReleaseCallback(nullptr, kept);
    image->unlock();
    return out;
}
