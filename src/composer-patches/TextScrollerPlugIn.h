// The ticker patch: arrays of strings laid out as one endless line of styled
// items (strings, separators, secondary strings, optionally an image as
// separator) scrolled through an image of a fixed size at a speed in pixels
// per second. The line is drawn tile by tile: two bitmaps of the image's size,
// each mirrored in a rectangle texture, hold the current and the next stretch
// of the line; the output image draws the two at the scroll position.
#pragma once

#include "platform/text/ZUVAttributedString.h"
#include "platform/media/movie/ZUVMovieProbe.h"
#include "composer-patches/ZUVPlugIn.h"

#include <GL/gl.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// One item of the line: a styled text or an image, with its natural size.
class TextScrollerString {
  public:
    using Ptr = std::shared_ptr<TextScrollerString>;
    static Ptr textScrollerStringWithString(const zuv::text::AttributedString &string);
    // The picture (rows of B, G, R, A, straight alpha).
    static Ptr textScrollerStringWithImage(const zuv::Image &image);

    const std::optional<zuv::text::AttributedString> &string() const { return string_; }
    bool hasImage() const { return !image_.empty(); }
    double width() const { return width_; }
    double height() const { return height_; }

    // Draws the item at line offset o into a premultiplied RGBA tile of
    // tileWidth x tileHeight pixels when it overlaps [from, to); the
    // rectangle's y is in bitmap coordinates (upwards). Answers its width.
    double drawInRect(uint8_t *tile, int32_t tileWidth, int32_t tileHeight, double rectY, double o, double from,
                      double to, bool rightToLeft) const;

  private:
    std::optional<zuv::text::AttributedString> string_;
    zuv::Image image_; // premultiplied R, G, B, A
    double width_ = 0, height_ = 0;
};

class TextScrollerPlugIn;

// The output image: draws the two tiles at the scroll position while attached to its patch.
class TextScrollerImageProvider {
  public:
    explicit TextScrollerImageProvider(TextScrollerPlugIn *plugin) : plugin(plugin) {}
    // (0, 0, width, height) while attached, else empty.
    std::array<double, 4> imageBounds() const;
    bool canRenderWithCGLContext() const { return plugin != nullptr; }
    // Draws over (x, y, width, height) of the bound framebuffer; false when detached.
    bool renderWithCGLContext(int32_t x, int32_t y, int32_t width, int32_t height) const;

    TextScrollerPlugIn *plugin; // not owned; cleared when the patch stops or goes
};

class TextScrollerPlugIn : public ZUVPlugIn {
  public:
    static zuv::QCPlugInClass plugInClass();
    // The default RTF style of the style ports.
    static std::string defaultRTFValue();

    TextScrollerPlugIn();
    ~TextScrollerPlugIn() override;
    bool startExecution(zuv::QCPlugInContext &context) override;
    bool execute(zuv::QCPlugInContext &context, double time, const zuv::Value &arguments) override;
    void stopExecution(zuv::QCPlugInContext &context) override;

    const std::vector<TextScrollerString::Ptr> &theStrings() const { return theStrings_; }
    double totalWidth() const { return totalWidth_; }
    double renderPosition() const { return renderPosition_; }
    bool finished() const { return finished_; }
    // A tile's bitmap (premultiplied R, G, B, A, top row first).
    const std::vector<uint8_t> &tileBitmap(int slot) const { return targets_[size_t(slot)].bitmap; }

  private:
    friend class TextScrollerImageProvider;
    struct RenderTarget {
        std::vector<uint8_t> bitmap;
        GLuint texture = 0;
    };
    enum : unsigned { kSize = 1, kDirection = 2, kSeparatorText = 4, kSeparatorImage = 8, kList = 16 };

    TextScrollerString::Ptr convertString(const std::string &text, bool ignoreRTF, const std::string &rtf) const;
    void addString(const TextScrollerString::Ptr &item);
    void initialiseStrings(const zuv::Value &strings, const zuv::Value &descriptions, bool append);
    void resetAtTime(double time);
    void renderTile();
    void createRenderResources(zuv::QCPlugInContext &context);
    void releaseRenderResources();
    void updateRenderTarget(RenderTarget &target);
    void renderTarget(const RenderTarget &target, double x, double offset, double width) const;

    std::vector<TextScrollerString::Ptr> theStrings_;
    double totalWidth_ = 0;
    TextScrollerString::Ptr separatorString_;
    std::optional<zuv::Value> nextStrings_, nextSecondaryStrings_;
    double startTime_ = 0;
    double renderPosition_ = 0, renderThreshold_ = 0, renderTotal_ = 0;
    uint32_t width_ = 0, height_ = 0;
    bool rightToLeft_ = true;
    bool finished_ = false;
    unsigned portChanged_ = 0;
    std::array<RenderTarget, 2> targets_;
    const GLenum textureTarget_;
    bool hasGL_ = false;
    std::shared_ptr<TextScrollerImageProvider> imageProvider_;
};
