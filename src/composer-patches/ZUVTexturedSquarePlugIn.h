// The sprite: an image drawn as a textured rectangle in the composition's
// space, with what video material needs. Each execution first copies the
// image into a texture of the patch's own through a framebuffer object (an
// interlaced source rebuilt row by row from one field; a mask image's alpha
// replacing the copy's alpha), then draws that copy with the sprite's
// transform, colour, blending, depth test, mipmaps, anisotropy and
// level-of-detail bias. Inside the output engine it follows the host
// arguments: the field being drawn, field-order inversion, the fade levels,
// and '2vuy' pictures, whose texels the copy keeps as they are and the video
// renderer converts while the copy is drawn.
#pragma once

#include "platform/composition/ZUVQCPlugIn.h"

#include <GL/gl.h>

#include <cstdint>
#include <memory>

class ZUVCendroVideoRenderer;

class ZUVTexturedSquarePlugIn : public zuv::QCPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    ZUVTexturedSquarePlugIn();
    ~ZUVTexturedSquarePlugIn() override;

    void enableExecution(zuv::QCPlugInContext &context) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    void stopExecution(zuv::QCPlugInContext &context) override;
    // The depth buffer only with a depth test; one field's rows only from an interlaced source.
    bool usesDepthOrStencil() const override;
    bool drawsBothFieldsAlike() const override;

    // One quad over (0, 0) ... (width, height) with texture row t = 0 at the top.
    void renderQuad(zuv::GLContext *context, float height, float width);
    // The copy stage: the image (one field of it when interlaced), then the
    // mask's alpha, into the patch's texture.
    void createTexture(zuv::GLContext *context, const std::string &colorSpace, const zuv::QCImage::Ptr &image,
                       const zuv::QCImage::Ptr &mask, const zuv::QCPlugInContext::Bounds &bounds, bool fieldEven);

    // The part of the copy with alpha above 0, in texels (row 0 at the top,
    // ends exclusive); the whole copy when it is not known.
    struct VisibleBox {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool empty() const { return right <= left || bottom <= top; }
    };
    const VisibleBox &visibleBox() const { return visible_; }

    GLuint textureName() const { return _textureName; }
    GLuint fboName() const { return _fboName; }
    GLuint fieldProgram() const { return sp; }
    float aspectRatio() const { return _aspectRatio; }

  private:
    void buildFieldProgram(zuv::GLContext *context, GLenum target);

    GLuint _textureName = 0;
    GLuint _fboName = 0;
    GLuint _oldfboname = 0;
    GLuint _fboWidth = 0, _fboHeight = 0;
    float _aspectRatio = 0;
    // The texture format of the copy's texels: QCImage::k2vuyTextureFormat for a '2vuy' picture, else 0.
    uint32_t copyFormat_ = 0;
    GLint _maxAnisotropy = 1;
    float _maxLODbias = 0;
    GLuint vs = 0, fs = 0, sp = 0;
    GLenum spTarget_ = 0; // the texture target the field program samples
    // What the copy holds: drawn again only when one of these changes (a
    // still image stays copied from frame to frame).
    struct CopyKey {
        std::weak_ptr<zuv::QCImage> image, mask;
        uint64_t imageGeneration = 0, maskGeneration = 0;
        bool fieldEven = false, interlaced = false, mipmaps = false;
    };
    CopyKey copied_;
    VisibleBox visible_;
    bool copyValid_ = false;
    std::shared_ptr<ZUVCendroVideoRenderer> videoRenderer;
    std::shared_ptr<zuv::GLContext> videoRendererContext_;
};
