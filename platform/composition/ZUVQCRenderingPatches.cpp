/*
 * Draws quads, clears and nested renderings with fixed-function OpenGL, and reports the sizes of
 * images and of the viewport. A constructor declares the ports and keeps pointers to them;
 * execute, or beginSubpatches for a macro, later reads their current values and issues the GL
 * calls. For a macro the two calls are a pair: what beginSubpatches pushes or binds before it
 * returns true, endSubpatches undoes once the nodes have run. Blending and depth state set for one
 * quad stays behind for whatever draws next, so drawing code sets the state it depends on itself.
 */
#include "platform/composition/ZUVQCRenderingPatches.h"

#include "platform/composition/ZUVCompositionSpace.h"
#include "platform/composition/ZUVQCComposition.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zuv {
namespace {

// The defaults are opaque white, which colorOf returns unchanged when a port holds no dictionary.
struct RGBA {
    double red = 1, green = 1, blue = 1, alpha = 1;
};

// Builds the dictionary that colorOf takes apart again, so the four keys must stay the same in
// both.
Value colorValue(double red, double green, double blue, double alpha) {
    return Value(Value::Dictionary{{"red", Value(red)}, {"green", Value(green)}, {"blue", Value(blue)}, {"alpha", Value(alpha)}});
}

// Reads a colour with each component limited to 0 to 1. In a dictionary a missing or non-numeric
// red, green or blue counts as 0 and alpha as 1, so a dictionary with just red = 2 gives (1, 0, 0,
// 1).
RGBA colorOf(const QCPort &port) {
    RGBA color;
    const Value &value = port.value();
    auto component = [&](const char *key, double fallback) {
        const Value *found = value.find(key);
        return found && found->isNumber() ? std::clamp(found->toReal(), 0.0, 1.0) : fallback;
    };
    if (!value.isDictionary()) return color;
    color.red = component("red", 0);
    color.green = component("green", 0);
    color.blue = component("blue", 0);
    color.alpha = component("alpha", 1);
    return color;
}

// A missing entry gives the fallback; an entry that is no boolean counts as true when its number
// is not 0.
bool stateFlag(const Value &state, const char *key, bool fallback) {
    const Value *value = state.find(key);
    if (!value) return fallback;
    return value->isBool() ? value->toBool() : value->toReal() != 0;
}

// The fallback also stands in for an entry that is present but not a number.
int64_t stateInteger(const Value &state, const char *key, int64_t fallback) {
    const Value *value = state.find(key);
    return value && value->isNumber() ? value->toInteger() : fallback;
}

// Blending of the drawing patches' "inputBlending": 0 replace, 1 over, 2 add.
void applyBlending(int64_t mode) {
    switch (mode) {
    case 1:
        // Alpha has factors of its own so that coverage adds up: alpha 0.5 over 0.5 leaves 0.5 +
        // 0.5 * 0.5 = 0.75. With GL_SRC_ALPHA for alpha too it would be 0.25 + 0.25 = 0.5, and a
        // texture drawn this way would come out too transparent.
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case 2:
        glEnable(GL_BLEND);
        // The source is weighted by its alpha and the destination kept whole, so red 1 at alpha
        // 0.5 adds 0.5 to what is there.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    // A mode outside the known values draws as replace.
    default: glDisable(GL_BLEND); break;
    }
}

// Depth of "inputDepth": 0 none, 1 read and write, 2 read only.
void applyDepth(int64_t mode) {
    // The less-or-equal test lets a later quad at the same depth cover an earlier one. Mode 2
    // leaves the depth mask off after the draw, which code that clears depth has to allow for.
    // With the test disabled GL writes no depth either, so the last branch need not touch the
    // mask.
    if (mode == 1 || mode == 2) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(mode == 1 ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

// A patch that draws: a consumer that runs only with a GL context.
class DrawingPatch : public QCPatch {
  public:
    // Only the execution mode is forced here; the time mode the base class has settled on is
    // passed back unchanged.
    DrawingPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        setModes(QCExecutionMode::Consumer, timeMode());
    }
    bool usesGL() const override { return true; }
};

// Clears the bound framebuffer to the input colour, transparent black by default. Which buffers
// are cleared comes from the state, not from ports, and both are cleared when the state says
// nothing.
class ClearPatch : public DrawingPatch {
  public:
    ClearPatch(const std::string &name, const Value &state) : DrawingPatch(name, state) {
        color_ = &addInput("inputColor", QCPortType::Color, colorValue(0, 0, 0, 0));
    }

  protected:
    bool execute(double) override {
        const RGBA color = colorOf(*color_);
        GLbitfield bits = 0;
        if (stateFlag(state(), "clearColorBuffer", true)) bits |= GL_COLOR_BUFFER_BIT;
        if (stateFlag(state(), "clearDepthBuffer", true)) bits |= GL_DEPTH_BUFFER_BIT;
        glClearColor(GLclampf(color.red), GLclampf(color.green), GLclampf(color.blue), GLclampf(color.alpha));
        // glClear obeys the depth mask, and a quad drawn earlier with depth mode 2 leaves it off;
        // without this line the depth buffer would keep its old contents.
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        if (bits) glClear(bits);
        return true;
    }
    QCPort *color_;
};

// A textured, coloured quad centred on (x, y, z), turned about x, y and z (degrees).
class QuadPatch : public DrawingPatch {
  public:
    // Adds just the position. A subclass adds its own geometry ports and then calls addAppearance,
    // which gives the port order position, geometry, appearance.
    QuadPatch(const std::string &name, const Value &state) : DrawingPatch(name, state) {
        x_ = &addInput("inputX", QCPortType::Number, Value(0.0));
        y_ = &addInput("inputY", QCPortType::Number, Value(0.0));
    }

  protected:
    // Needs addAppearance to have run, since the colour, image and blending ports are null until
    // then. The modelview matrix is restored at the end, while the blending, depth and current
    // colour set here are not.
    void drawQuad(double z, double rx, double ry, double rz, double width, double height) {
        const RGBA color = colorOf(*color_);
        applyBlending(blending_->value().toInteger());
        applyDepth(depth_ ? depth_->value().toInteger() : 0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // GL applies the last matrix call to the vertices first: the quad is turned about z, then
        // y, then x around its own centre, and moved into place last. Translating after the
        // rotations would swing it around the world origin instead.
        glTranslated(x_->value().toReal(), y_->value().toReal(), z);
        if (rx != 0) glRotated(rx, 1, 0, 0);
        if (ry != 0) glRotated(ry, 0, 1, 0);
        if (rz != 0) glRotated(rz, 0, 0, 1);
        const QCImage::Ptr &image = image_->image();
        // The tests run left to right, so the context is dereferenced only when there is one. If
        // there is no image or it can't be bound, the quad is drawn in the plain colour.
        const bool textured = image && glContext() && image->bindTexture(*glContext());
        // The texel is multiplied by the current colour, so white shows the image as it is and a
        // lower alpha fades it.
        if (textured) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glColor4d(color.red, color.green, color.blue, color.alpha);
        // Width 1 spans -0.5 to 0.5, which is half of a destination 2 units wide. Texture row 0
        // goes to the lower edge.
        const double w = width / 2, h = height / 2;
        glBegin(GL_QUADS);
        glTexCoord2d(0, 0);
        glVertex2d(-w, -h);
        glTexCoord2d(1, 0);
        glVertex2d(w, -h);
        glTexCoord2d(1, 1);
        glVertex2d(w, h);
        glTexCoord2d(0, 1);
        glVertex2d(-w, h);
        glEnd();
        if (textured) image->unbindTexture();
        glPopMatrix();
    }
    // Without depth the depth port stays null, and drawQuad then takes mode 0, which disables the
    // depth test.
    void addAppearance(bool depth) {
        color_ = &addInput("inputColor", QCPortType::Color, colorValue(1, 1, 1, 1));
        image_ = &addInput("inputImage", QCPortType::Image);
        blending_ = &addInput("inputBlending", QCPortType::Index, Value(int64_t(0)));
        if (depth) depth_ = &addInput("inputDepth", QCPortType::Index, Value(int64_t(0)));
    }
    // The pointers are taken while further ports are still being added, so addInput has to hand
    // out references that stay valid as the patch grows.
    QCPort *x_, *y_, *color_ = nullptr, *image_ = nullptr, *blending_ = nullptr, *depth_ = nullptr;
};

// A quad with free depth, rotation and size. It adds ports in its constructor and leaves the
// drawing to drawQuad.
class SpritePatch : public QuadPatch {
  public:
    SpritePatch(const std::string &name, const Value &state) : QuadPatch(name, state) {
        z_ = &addInput("inputZ", QCPortType::Number, Value(0.0));
        rx_ = &addInput("inputRX", QCPortType::Number, Value(0.0));
        ry_ = &addInput("inputRY", QCPortType::Number, Value(0.0));
        rz_ = &addInput("inputRZ", QCPortType::Number, Value(0.0));
        width_ = &addInput("inputWidth", QCPortType::Number, Value(1.0));
        height_ = &addInput("inputHeight", QCPortType::Number, Value(1.0));
        // Has to be called before the first execute, because drawQuad follows the pointers it
        // sets.
        addAppearance(true);
    }

  protected:
    bool execute(double) override {
        drawQuad(z_->value().toReal(), rx_->value().toReal(), ry_->value().toReal(), rz_->value().toReal(),
                 width_->value().toReal(), height_->value().toReal());
        return true;
    }
    QCPort *z_, *rx_, *ry_, *rz_, *width_, *height_;
};

// A sprite whose height follows the image's aspect.
class BillboardPatch : public QuadPatch {
  public:
    BillboardPatch(const std::string &name, const Value &state) : QuadPatch(name, state) {
        width_ = &addInput("inputWidth", QCPortType::Number, Value(1.0));
        rotation_ = &addInput("inputRotation", QCPortType::Number, Value(0.0));
        // There is no depth port, so a billboard lies at z = 0 and is drawn without a depth test,
        // in the order of execution.
        addAppearance(false);
    }

  protected:
    bool execute(double) override {
        const QCImage::Ptr &image = image_->image();
        const double width = width_->value().toReal();
        // An image of 640 by 480 pixels at width 1 gets the height 1 * 480 / 640 = 0.75.
        // Multiplying by the floating-point width first keeps the division from being done in
        // integers. Without an image the quad is a square.
        const double height = image ? width * image->pixelsHigh() / image->pixelsWide() : width;
        drawQuad(0, 0, 0, rotation_->value().toReal(), width, height);
        return true;
    }
    QCPort *width_, *rotation_;
};

// The size in pixels and in units of the destination the patch draws into.
class RenderingDimensionsPatch : public QCPatch {
  public:
    RenderingDimensionsPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        setModes(QCExecutionMode::Provider, timeMode());
        width_ = &addOutput("outputWidth", QCPortType::Number, Value(2.0));
        height_ = &addOutput("outputHeight", QCPortType::Number, Value(2.0));
        pixelsWide_ = &addOutput("outputPixelsWide", QCPortType::Index, Value(int64_t(0)));
        pixelsHigh_ = &addOutput("outputPixelsHigh", QCPortType::Index, Value(int64_t(0)));
    }
    bool usesGL() const override { return true; }
    // It reads the viewport and draws nothing.
    bool usesDepthOrStencil() const override { return false; }
    bool drawsBothFieldsAlike() const override { return true; }

  protected:
    bool execute(double) override {
        // The viewport is that of whatever is being drawn into, so inside a Render In Image macro
        // the result is the size of its texture.
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        width_->setValue(Value(2.0));
        // The width is 2 units by definition and the height follows the aspect: 1920 by 1080
        // pixels give 2 * 1080 / 1920 = 1.125. An empty viewport gives 0 rather than a division by
        // zero.
        height_->setValue(Value(viewport[2] > 0 ? 2.0 * viewport[3] / viewport[2] : 0.0));
        pixelsWide_->setValue(Value(int64_t(viewport[2])));
        pixelsHigh_->setValue(Value(int64_t(viewport[3])));
        return true;
    }
    QCPort *width_, *height_, *pixelsWide_, *pixelsHigh_;
};

// Passes on the pixel size of the input image, or 0 by 0 when none is connected. It makes no GL
// calls and sets no execution mode in its constructor; the mode is named at registration.
class ImageDimensionsPatch : public QCPatch {
  public:
    ImageDimensionsPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        image_ = &addInput("inputImage", QCPortType::Image);
        pixelsWide_ = &addOutput("outputPixelsWide", QCPortType::Index, Value(int64_t(0)));
        pixelsHigh_ = &addOutput("outputPixelsHigh", QCPortType::Index, Value(int64_t(0)));
    }

  protected:
    bool execute(double) override {
        const QCImage::Ptr &image = image_->image();
        pixelsWide_->setValue(Value(int64_t(image ? image->pixelsWide() : 0)));
        pixelsHigh_->setValue(Value(int64_t(image ? image->pixelsHigh() : 0)));
        return true;
    }
    QCPort *image_, *pixelsWide_, *pixelsHigh_;
};

// A macro that draws: a consumer whose nodes run inside what it sets up, on
// a time of its own when its state says so.
class DrawingMacroPatch : public QCPatch {
  public:
    DrawingMacroPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        markMacro();
        setModes(QCExecutionMode::Consumer, timeMode());
        // The time port exists only for a macro with a time base of its own, so the list of inputs
        // depends on the state it was made from.
        if (timeMode() == QCTimeMode::TimeBase) addInput("_time", QCPortType::Number, Value(0.0));
    }
    bool usesGL() const override { return true; }
};

// A macro that draws its nodes into a texture of its own and hands it out as "outputImage".
class RenderInImagePatch : public DrawingMacroPatch {
  public:
    RenderInImagePatch(const std::string &name, const Value &state) : DrawingMacroPatch(name, state) {
        // The constructor's parameter hides the method of the same name, hence this->state(). A
        // size in the state becomes the port's default; otherwise the picture is 640 by 480.
        width_ = &addInput("inputWidth", QCPortType::Index, Value(stateInteger(this->state(), "width", 640)));
        height_ = &addInput("inputHeight", QCPortType::Index, Value(stateInteger(this->state(), "height", 480)));
        addInput("inputMipmaps", QCPortType::Boolean, Value(false));
        render_ = &addInput("inputRender", QCPortType::Boolean, Value(true));
        addInput("inputTarget", QCPortType::Index, Value(int64_t(0)));
        image_ = &addOutput("outputImage", QCPortType::Image);
        const Value *target = this->state().find("target");
        // The target is fixed for the life of the patch: a rectangle texture unless the state
        // names GL_TEXTURE_2D exactly. ensureTarget relies on it to pick the matching binding to
        // save.
        target_ = target && target->toString() == "GL_TEXTURE_2D" ? GL_TEXTURE_2D : GLenum(GL_TEXTURE_RECTANGLE);
        const Value *format = this->state().find("pixelFormat");
        const std::string pixelFormat = format ? format->toString() : std::string();
        // Both floating formats are given the same half-float storage in ensureTarget.
        floating_ = pixelFormat == "RGBAf" || pixelFormat == "RGBAh";
        depth_ = !stateFlag(this->state(), "noDepthBuffer", false);
    }
    ~RenderInImagePatch() override { release(); }

  protected:
    // Returns false before anything is pushed or bound, so those exits leave nothing to undo. From
    // the framebuffer binding on it must return true, because endSubpatches holds the matching
    // restores.
    bool beginSubpatches(double) override {
        const int64_t width = width_->value().toInteger(), height = height_->value().toInteger();
        GLContext *context = glContext();
        // Without a context the limit is 0, so a positive size is over it and the check below
        // returns. That is what makes dereferencing the context further down valid, and it also
        // stops before stackRoom would call GL.
        const int64_t largest = context ? context->maxTextureSize() : 0;
        // With rendering switched off the output is left alone, so the last picture drawn stays
        // available.
        if (!render_->value().toBool()) return false;
        if (width <= 0 || height <= 0 || width > largest || height > largest || !stackRoom()) {
            image_->setImage(nullptr);
            return false;
        }
        if (!ensureTarget(*context, int32_t(width), int32_t(height))) {
            image_->setImage(nullptr);
            return false;
        }
        // Binding GL_FRAMEBUFFER replaces both the draw and the read framebuffer, and the
        // attribute stack covers neither, so the two are saved here by hand.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glViewport(0, 0, width_px_, height_px_);
        // glClear is limited by the scissor box and the colour and depth masks. They are reset
        // first, or leftovers of the enclosing drawing would keep parts of the old picture.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | (depth_ ? GL_DEPTH_BUFFER_BIT : 0));
        // The space is opened last and closed first in endSubpatches, so nested state unwinds in
        // reverse order.
        space_.emplace(true);
        return true;
    }
    void endSubpatches() override {
        space_.reset();
        glPopAttrib();
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead_));
        // The same picture object goes out after each rendering, so it has to be told that the
        // pixels behind it are new.
        picture_->textureChanged();
        image_->setImage(picture_);
    }

  private:
    // Every render in image nests two attribute groups and a projection; deeper
    // than the stacks reach, the image is not drawn.
    static bool stackRoom() {
        // With an attribute limit of 16 a depth of 14 passes, as 14 + 2 = 16, and a depth of 15
        // does not. Checking beforehand avoids a push that overflows, after which the matching pop
        // would restore the wrong level.
        GLint attributes = 0, attributesMax = 0, projections = 0, projectionsMax = 0;
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributes);
        glGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &attributesMax);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projections);
        glGetIntegerv(GL_MAX_PROJECTION_STACK_DEPTH, &projectionsMax);
        return attributes + 2 <= attributesMax && projections + 1 <= projectionsMax;
    }

    // Keeps the existing target while the size is the same and otherwise builds a new one, putting
    // back the bindings it changes on the way.
    bool ensureTarget(GLContext &context, int32_t width, int32_t height) {
        if (framebuffer_ && width == width_px_ && height == height_px_) return true;
        release();
        // Holding the context keeps it alive until the objects made in it have been deleted, even
        // if the patch is destroyed later than its last drawing.
        context_ = context.shared_from_this();
        GLint previousTexture = 0, previousFramebuffer = 0, previousRenderbuffer = 0;
        const GLenum binding = target_ == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE;
        glGetIntegerv(binding, &previousTexture);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);
        glGenTextures(1, &texture_);
        glBindTexture(target_, texture_);
        // A 2D texture's default minifying filter expects mipmaps, and just level 0 is allocated
        // here, so it would be incomplete without this. Clamping is likewise needed for rectangle
        // textures, which can't repeat.
        glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // This reserves storage without filling it; the contents are undefined until
        // beginSubpatches clears them.
        glTexImage2D(target_, 0, floating_ ? GL_RGBA16F : GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(target_, GLuint(previousTexture));
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target_, texture_, 0);
        if (depth_) {
            glGenRenderbuffers(1, &depthBuffer_);
            glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
            glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previousRenderbuffer));
        }
        // The status must be read while the new framebuffer is bound. The previous one is bound
        // again before a failure is handled, so release does not delete the framebuffer in use.
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
        if (!complete) {
            release();
            return false;
        }
        // The size is recorded only after the framebuffer proved complete. After a failure the
        // names are 0 again, so the next call makes a new attempt.
        width_px_ = width;
        height_px_ = height;
        QCImage::Texture texture{texture_, target_, false, width, height, 0};
        picture_ = QCImage::withTexture(texture, width, height);
        return picture_ != nullptr;
    }

    // Can be called repeatedly: names are set to 0 once deleted, and before the first target there
    // is no context and nothing to do. The lock is taken because the destructor can also get here,
    // outside any drawing.
    void release() {
        picture_.reset();
        if (!context_) return;
        GLContext::Lock lock(*context_);
        if (texture_) glDeleteTextures(1, &texture_);
        if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        texture_ = depthBuffer_ = framebuffer_ = 0;
        width_px_ = height_px_ = 0;
    }

    QCPort *width_, *height_, *render_, *image_;
    GLenum target_;
    bool floating_ = false, depth_ = true;
    std::shared_ptr<GLContext> context_;
    GLuint texture_ = 0, framebuffer_ = 0, depthBuffer_ = 0;
    // The size of the allocated texture, as opposed to the size ports, which may already ask for
    // another one.
    int32_t width_px_ = 0, height_px_ = 0;
    QCImage::Ptr picture_;
    GLint previousDraw_ = 0, previousRead_ = 0;
    std::optional<CompositionSpace> space_;
};

// A macro that draws its nodes moved, turned and scaled, in composition
// units: scaled about the origin point, then turned about x, y and z
// (degrees) about it, then moved by the translation.
class TransformationPatch : public DrawingMacroPatch {
  public:
    TransformationPatch(const std::string &name, const Value &state) : DrawingMacroPatch(name, state) {
        // Index 0, 1 and 2 of the vectors are X, Y and Z. With scale 1 and zeros elsewhere the
        // defaults change nothing.
        for (const char axis : {'X', 'Y', 'Z'}) {
            const std::string a(1, axis);
            translation_.push_back(&addInput("inputTranslation" + a, QCPortType::Number, Value(0.0)));
            rotation_.push_back(&addInput("inputRotation" + a, QCPortType::Number, Value(0.0)));
            scale_.push_back(&addInput("inputScale" + a, QCPortType::Number, Value(1.0)));
            origin_.push_back(&addInput("inputOrigin" + a, QCPortType::Number, Value(0.0)));
        }
    }
    // It draws nothing of its own: its patches answer for it.
    bool usesDepthOrStencil() const override { return false; }
    bool drawsBothFieldsAlike() const override { return true; }

  protected:
    bool beginSubpatches(double) override {
        auto v = [](const std::vector<QCPort *> &ports, size_t i) { return ports[i]->value().toReal(); };
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // The calls read from last to first for a vertex. With origin 1, scale 2 and translation 5
        // on x, the point 3 goes to 3 - 1 = 2, then 4, then 4 + 5 + 1 = 10. The origin point
        // itself only moves, from 1 to 6. Of the rotations, z acts on the vertex first and x last.
        glTranslated(v(translation_, 0) + v(origin_, 0), v(translation_, 1) + v(origin_, 1),
                     v(translation_, 2) + v(origin_, 2));
        glRotated(v(rotation_, 0), 1, 0, 0);
        glRotated(v(rotation_, 1), 0, 1, 0);
        glRotated(v(rotation_, 2), 0, 0, 1);
        glScaled(v(scale_, 0), v(scale_, 1), v(scale_, 2));
        glTranslated(-v(origin_, 0), -v(origin_, 1), -v(origin_, 2));
        return true;
    }
    void endSubpatches() override {
        // The nodes may have left another matrix stack selected, and the pop must hit the one that
        // was pushed.
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }

  private:
    std::vector<QCPort *> translation_, rotation_, scale_, origin_;
};

template <typename P> QCPatchClassInfo drawing(const char *name, const char *displayName, QCExecutionMode execution) {
    return {name, displayName, execution, QCTimeMode::None,
            [name = std::string(name)](const Value &state) -> std::unique_ptr<QCPatch> {
                return std::make_unique<P>(name, state);
            }};
}

} // namespace

// The execution modes given here repeat what the constructors set with setModes, so a change has
// to be made in both places.
void registerRenderingPatches(QCPatchRegistry &registry) {
    using E = QCExecutionMode;
    registry.registerClass(drawing<ClearPatch>("QCClear", "Clear", E::Consumer));
    registry.registerClass(drawing<SpritePatch>("QCSprite", "Sprite", E::Consumer));
    registry.registerClass(drawing<BillboardPatch>("QCBillboard", "Billboard", E::Consumer));
    registry.registerClass(drawing<RenderInImagePatch>("QCRenderInImage", "Render In Image", E::Consumer));
    registry.registerClass(drawing<TransformationPatch>("QC3DTransformation", "3D Transformation", E::Consumer));
    registry.registerClass(drawing<ImageDimensionsPatch>("QCImageDimensions", "Image Dimensions", E::Processor));
    registry.registerClass(drawing<RenderingDimensionsPatch>("QCRenderingDimensions", "Rendering Dimensions", E::Provider));
}

} // namespace zuv
