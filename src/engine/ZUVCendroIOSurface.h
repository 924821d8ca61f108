// ZUVCendroIOSurface: a picture that another process renders into a shared
// surface (zuv::GLSharedSurface), drawn into the frame by the render context.
// The surface's BGRA pixels are uploaded into a rectangle texture each time
// it is drawn.
#pragma once

#include "engine/ZUVCendroRenderContext.h"
#include "platform/gl/ZUVGLSharedSurface.h"

#include <cstdint>
#include <memory>

class ZUV_EXPORT ZUVCendroIOSurface {
  public:
    // Null when there is no surface of that id (or no context).
    static std::shared_ptr<ZUVCendroIOSurface> initWithIOSurfaceID(uint32_t surfaceID,
                                                                   std::shared_ptr<ZUVCendroRenderContext> context);
    ~ZUVCendroIOSurface();
    ZUVCendroIOSurface(const ZUVCendroIOSurface &) = delete;
    ZUVCendroIOSurface &operator=(const ZUVCendroIOSurface &) = delete;

    // Draws the picture over the whole frame, blended by its alpha; the caller holds the context's lock.
    void render();

    uint32_t textureTarget() const { return textureTarget_; }
    uint32_t textureName() const { return textureName_; }
    uint32_t textureWidth() const { return textureWidth_; }
    uint32_t textureHeight() const { return textureHeight_; }
    uint32_t ioSurfaceID() const { return surfaceID_; }

  private:
    ZUVCendroIOSurface() = default;
    std::shared_ptr<ZUVCendroRenderContext> renderContext_;
    uint32_t textureTarget_ = 0;
    uint32_t textureName_ = 0;
    uint32_t textureWidth_ = 0, textureHeight_ = 0;
    std::shared_ptr<zuv::GLSharedSurface> surface_;
    uint32_t surfaceID_ = 0;
};
