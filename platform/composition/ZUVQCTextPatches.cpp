/*
 * Turns strings into images and draws a frame-rate counter, both by way of textImage. The text
 * image patch converts its sizes from composition units to pixels with the current viewport and
 * hands the picture on through a port. The counter measures time itself, keeps its picture between
 * frames and draws it straight into the viewport. Both need a GL context: the first to read the
 * viewport, the second also to bind and draw a texture.
 */
#include "platform/composition/ZUVQCTextPatches.h"

#include "platform/text/TextRenderer.h"
#include "platform/composition/ZUVQCComposition.h"

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace zuv {
namespace {

// Composition units are half the destination's width in pixels.
double pixelsPerUnit() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A viewport 1920 pixels wide gives 960 pixels per unit; an empty one gives 0, which callers
    // must be ready for.
    return viewport[2] > 0 ? viewport[2] / 2.0 : 0.0;
}

// Text laid out into an image (premultiplied BGRA, top row first); null when nothing shows.
QCImage::Ptr textImage(const text::TextSettings &settings) {
    text::TextBitmap bitmap;
    if (text::renderText(settings, bitmap) != text::BuildResult::Built || bitmap.width <= 0 || bitmap.height <= 0)
        return nullptr;
    Image picture;
    picture.width = bitmap.width;
    picture.height = bitmap.height;
    // The factors are widened before multiplying so that a large bitmap can't overflow 32 bits.
    // Rows are copied one at a time because the source advances by its stride, while the image is
    // packed at width * 4 bytes.
    picture.bgra.resize(size_t(bitmap.width) * size_t(bitmap.height) * 4);
    for (int32_t row = 0; row < bitmap.height; ++row)
        std::copy_n(bitmap.pixels.data() + size_t(row) * size_t(bitmap.stride), size_t(bitmap.width) * 4,
                    picture.bgra.data() + size_t(row) * size_t(bitmap.width) * 4);
    return QCImage::withImage(std::move(picture));
}

// Lays the text out anew on each execution and keeps nothing between them, so the picture follows
// the viewport's current width.
class TextImagePatch : public QCPatch {
  public:
    TextImagePatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        string_ = &addInput("inputString", QCPortType::String, Value(""));
        font_ = &addInput("inputFontName", QCPortType::String, Value("LucidaGrande"));
        size_ = &addInput("inputGlyphSize", QCPortType::Number, Value(0.1));
        width_ = &addInput("inputWidth", QCPortType::Number, Value(0.0));
        alignment_ = &addInput("inputAlignment", QCPortType::Index, Value(int64_t(0)));
        image_ = &addOutput("outputImage", QCPortType::Image);
    }
    // The glyph size is in units of the destination.
    bool usesGL() const override { return true; }

  protected:
    bool execute(double) override {
        const double scale = pixelsPerUnit();
        text::TextSettings settings;
        settings.text = string_->value().toString();
        settings.fontName = font_->value().toString();
        // The default size 0.1 in a viewport 1920 pixels wide becomes 0.1 * 960 = 96. The lower
        // limit of 1 also covers an empty viewport, where the scale is 0.
        settings.fontSize = float(std::clamp(size_->value().toReal() * scale, 1.0, 2000.0));
        // Clamping comes before the cast because converting a negative floating-point number to an
        // unsigned integer is undefined.
        settings.boxWidth = uint32_t(std::clamp(width_->value().toReal() * scale, 0.0, 16384.0));
        settings.alignment = int32_t(std::min<int64_t>(alignment_->value().toInteger(), 3));
        settings.antialias = settings.smoothing = true;
        // An empty string clears the output without calling the text renderer.
        image_->setImage(settings.text.empty() ? nullptr : textImage(settings));
        return true;
    }
    QCPort *string_, *font_, *size_, *width_, *alignment_, *image_;
};

// The frames per second, drawn in the top left corner: "inputMode" 0 shows
// the rate, 1 also the milliseconds a frame took. The text is laid out again
// only when what it shows changes, at most twice a second.
class FPSDisplayPatch : public QCPatch {
  public:
    FPSDisplayPatch(const std::string &name, const Value &state) : QCPatch(name, state) {
        setModes(QCExecutionMode::Consumer, timeMode());
        mode_ = &addInput("inputMode", QCPortType::Index, Value(int64_t(0)));
    }
    bool usesGL() const override { return true; }

  protected:
    bool execute(double) override {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point now = Clock::now();
        // Counts the frame that opens the measuring period too, so the number of intervals is one
        // less: 31 frames over 0.5 seconds give 30 / 0.5 = 60.
        ++frames_;
        if (since_ == Clock::time_point()) since_ = now;
        const double elapsed = std::chrono::duration<double>(now - since_).count();
        // The second condition gives the first frame something to show: no time has passed yet, so
        // it reads 0.0 FPS. A changed mode normally appears with the next half-second update.
        if (elapsed >= 0.5 || !image_) {
            const double rate = elapsed > 0 ? (frames_ - 1) / elapsed : 0;
            char text[64];
            if (mode_->value().toInteger() == 1)
                std::snprintf(text, sizeof text, "%.1f FPS %.1f ms", rate, rate > 0 ? 1000 / rate : 0.0);
            else
                std::snprintf(text, sizeof text, "%.1f FPS", rate);
            // Comparing the formatted text means that a rate which rounds to the same digits keeps
            // its picture.
            if (text != shown_) {
                shown_ = text;
                text::TextSettings settings;
                settings.text = shown_;
                settings.fontSize = 14;
                settings.antialias = true;
                image_ = textImage(settings);
            }
            if (elapsed >= 0.5) {
                since_ = now;
                // The current frame ends one period and opens the next, so counting restarts at 1,
                // not 0.
                frames_ = 1;
            }
        }
        // With nothing to draw the execution still counts as successful.
        if (!image_ || !glContext() || !image_->bindTexture(*glContext())) return true;
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        if (viewport[2] <= 0) return true;
        // One pixel is 2 / width units and h is half the height in units. At 1920 by 1080 h is
        // 0.5625, and the picture starts 4 pixels in from the left and top edges, one text pixel
        // to one viewport pixel under an unchanged matrix.
        const double unit = 2.0 / viewport[2], h = double(viewport[3]) / viewport[2];
        const double x0 = -1 + 4 * unit, y1 = h - 4 * unit;
        const double x1 = x0 + image_->pixelsWide() * unit, y0 = y1 - image_->pixelsHigh() * unit;
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // the text is premultiplied
        // Without the depth test the counter covers what has been drawn so far, whatever its
        // depth.
        glDisable(GL_DEPTH_TEST);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // The texture is multiplied by this colour; white keeps a colour left by an earlier quad
        // from tinting the text.
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2d(0, 0);
        glVertex2d(x0, y0);
        glTexCoord2d(1, 0);
        glVertex2d(x1, y0);
        glTexCoord2d(1, 1);
        glVertex2d(x1, y1);
        glTexCoord2d(0, 1);
        glVertex2d(x0, y1);
        glEnd();
        image_->unbindTexture();
        return true;
    }
    QCPort *mode_;
    QCImage::Ptr image_;
    std::string shown_;
    // The default value marks a measurement that has not begun.
    std::chrono::steady_clock::time_point since_{};
    uint64_t frames_ = 0;
};

} // namespace

// Each class name appears twice, for the registry and for the patch made, and the two must agree.
void registerTextPatches(QCPatchRegistry &registry) {
    registry.registerClass({"QCTextImage", "Image With String", QCExecutionMode::Processor, QCTimeMode::None,
                            [](const Value &state) -> std::unique_ptr<QCPatch> {
                                return std::make_unique<TextImagePatch>("QCTextImage", state);
                            }});
    registry.registerClass({"QCFPSDisplay", "Frame Rate Display", QCExecutionMode::Consumer, QCTimeMode::None,
                            [](const Value &state) -> std::unique_ptr<QCPatch> {
                                return std::make_unique<FPSDisplayPatch>("QCFPSDisplay", state);
                            }});
}

} // namespace zuv
