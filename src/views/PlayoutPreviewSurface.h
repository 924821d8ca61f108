// PlayoutPreviewSurface: where the local preview draws compositions and script
// graphics. A headless OpenGL context of the preview's own with one
// framebuffer object (an RGBA colour texture and a depth and stencil buffer)
// of the content's size; after a frame is drawn into it, it is read back
// upright into a QImage that the preview paints. Main thread only.
#pragma once

#include "platform/gl/ZUVGLContext.h"

#include "platform/base/zuv_export.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <string>

class ZUV_EXPORT PlayoutPreviewSurface {
  public:
    // Null (with the reason) when no OpenGL context can be made.
    static std::unique_ptr<PlayoutPreviewSurface> create(std::string *error = nullptr);
    ~PlayoutPreviewSurface();
    PlayoutPreviewSurface(const PlayoutPreviewSurface &) = delete;
    PlayoutPreviewSurface &operator=(const PlayoutPreviewSurface &) = delete;

    zuv::GLContext &context() const { return *context_; }
    const std::shared_ptr<zuv::GLContext> &sharedContext() const { return context_; }
    QSize size() const { return size_; }

    // With the context locked: makes the framebuffer the drawing target at
    // the size (remade when the size changed), viewport over all of it. False
    // when no framebuffer of that size can be made.
    bool bind(QSize size);
    // With the context locked, after drawing: the framebuffer's pixels, top
    // row first, as non-premultiplied ARGB32; unbinds the framebuffer.
    QImage readBack();

  private:
    PlayoutPreviewSurface() = default;
    void releaseFramebuffer();

    std::shared_ptr<zuv::GLContext> context_;
    QSize size_;
    unsigned framebuffer_ = 0, colour_ = 0, depthStencil_ = 0;
};
