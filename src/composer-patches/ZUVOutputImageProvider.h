// Image providers for the patches' image outputs: a transparent 256 x 256
// image, and an input image handed on to an output as a texture or a buffer
// without a copy.
#pragma once

#include "platform/composition/ZUVQCPlugIn.h"

#include <string>

class ZUVOutputImageProvider {
  public:
    static constexpr int32_t kSide = 256;

    explicit ZUVOutputImageProvider(std::string colorSpace) : colorSpace_(std::move(colorSpace)) {}

    zuv::QCPlugInContext::Bounds imageBounds() const { return {0, 0, kSide, kSide}; }
    const std::string &imageColorSpace() const { return colorSpace_; }
    bool canRenderWithCGLContext(zuv::GLContext *) const { return true; }
    // Clears the colour buffer of the context to transparent black; the bounds are not used.
    bool renderWithCGLContext(zuv::GLContext *context, const zuv::QCPlugInContext::Bounds &bounds) const;
    // The provider as an image for an output port.
    zuv::QCImage::Ptr image() const;

  private:
    std::string colorSpace_;
};

class ZUVOutputImageProviderFromInputImage {
  public:
    // The input image's own texture (useTextureRepresentation) or buffer as
    // an output image; a buffer goes on in the format the image holds it (the
    // runtime reads both of its formats), whatever format is asked. The input
    // image lives as long as the output image. None for no input image or one
    // that cannot be had in the form asked for.
    static zuv::QCImage::Ptr outputImageProviderWithInputImage(const zuv::QCImage::Ptr &image,
                                                               zuv::QCPlugInContext::PixelFormat pixelFormat,
                                                               zuv::QCPlugInContext &context,
                                                               bool useTextureRepresentation);
};
