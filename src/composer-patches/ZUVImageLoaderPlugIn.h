// The image loader: the first picture of a local PNG, JPEG or TIFF file as
// an image output, with its size in pixels and in composition units. Files
// are untrusted: they are decoded up to the context's largest texture side;
// a missing, broken or larger file leaves every output as it was.
#pragma once

#include "composer-patches/ZUVPlugIn.h"

class ZUVImageLoaderPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    // The loader's row length: W x 4 rounded up to the next multiple of 16.
    static size_t rowBytesForWidth(int32_t width);
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    double executionTimeForContext(zuv::QCPlugInContext &, double time, const zuv::Value &) override { return time; }
    // It reads a file and draws nothing.
    bool usesDepthOrStencil() const override { return false; }
    bool drawsBothFieldsAlike() const override { return true; }
    // The row length of the last image loaded (0 before one).
    size_t loadedRowBytes() const { return loadedRowBytes_; }

  private:
    size_t loadedRowBytes_ = 0;
};
