// Draws video textures of 8-bit Y'CbCr 4:2:2 pixels as RGB: before the caller
// draws a textured quad, a shader program is bound that converts every pixel
// from studio-range Y'CbCr with the Rec. 601 or Rec. 709 matrix, or (modes 1
// and 2) rebuilds the picture from one field of interlaced material, or (mode
// 3, for a quad drawn pixel for pixel) reads each pixel without filtering.
//
// The textures are '2vuy' textures of the headless GL layer (kGLTextureFormat2vuy):
// half-width RGBA8, read through its shared sampling function. All calls come
// from the thread that holds the context's lock.
#pragma once

#include "platform/gl/ZUVGLContext.h"
#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <GL/gl.h>

#include <memory>
#include <string>

ZUV_EXTERN_C_BEGIN
ZUV_EXPORT extern const unsigned char ZUVCendroVideoRendererVersionString[];
ZUV_EXPORT extern const double ZUVCendroVideoRendererVersionNumber;
// (Y', U, V, alpha) less their offsets to (R, G, B, alpha); column-major, as the programs carry them.
ZUV_EXPORT extern const float _rec601Matrix[16];
ZUV_EXPORT extern const float _rec709Matrix[16];
ZUV_EXTERN_C_END

class ZUV_EXPORT ZUVCendroVideoRenderer {
  public:
    static std::shared_ptr<ZUVCendroVideoRenderer> create();
    ~ZUVCendroVideoRenderer();
    ZUVCendroVideoRenderer(const ZUVCendroVideoRenderer &) = delete;
    ZUVCendroVideoRenderer &operator=(const ZUVCendroVideoRenderer &) = delete;

    // The mode of a progressive picture drawn pixel for pixel: the quad covers
    // as many target pixels as the picture has, each over one.
    static constexpr int kModePixelForPixel = 3;

    // Builds the programs for the context and texture target (GL_TEXTURE_2D or the rectangle target).
    bool createWithContext(zuv::GLContext *context, GLenum textureType);
    // Binds the program for the coming draw: mode 0 progressive, 1 from the odd
    // rows, 2 from the even rows, 3 pixel for pixel. Does nothing for a
    // texture that is not '2vuy'.
    void beforeRenderWithMode(int mode, int textureHeight, int textureFormat);
    void afterRender();
    void cleanUp();
    void setColorSpace(int colorSpace);
    // 1 (Rec. 709) for "textureWidth" of 1280 or more and "textureHeight" of 720
    // or more, else 0 (Rec. 601); without both keys nothing changes.
    void guessColorSpaceFromAttributes(const zuv::Value &attributes);

    int requestedColorSpace() const { return requestedColorSpace_; }
    int currentColorSpace() const { return currentColorSpace_; }

  private:
    ZUVCendroVideoRenderer() = default;
    std::string fragmentShaderSource(const char *source, GLenum textureType) const;
    bool createFragmentShader(GLuint *shader, const char *source, GLenum textureType, int space);
    bool createProgram(GLuint *program, GLuint fragmentShader, GLuint vertexShader);
    bool checkProgramStatus(GLuint object, bool isShader);
    void enableFragmentPrograms(bool enable);

    zuv::GLContext *cgl_ctx_ = nullptr;
    bool fragmentProgramSwitch_ = false; // the context offers GL_ARB_fragment_program
    GLenum textureType_ = 0;
    static constexpr int kPrograms = 3; // progressive, one field, pixel for pixel
    static constexpr int kSpaces = 2;   // Rec. 601, Rec. 709: each program has its matrix built in
    GLuint programs_[kSpaces][kPrograms] = {};
    int programSpaces_[kPrograms] = {-1, -1, -1}; // the matrix each mode drew with last
    GLint fieldOffsetLocs_[kSpaces] = {-1, -1};
    GLint textureHeightLocs_[kSpaces] = {-1, -1};
    int currentColorSpace_ = -1;
    int requestedColorSpace_ = 0;
};
