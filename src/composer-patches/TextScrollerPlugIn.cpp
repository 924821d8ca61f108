/*
 * Scrolls a row of texts and images through an output image. The row is drawn piecewise into two
 * bitmaps as wide as the image, the tiles, which are used in turn and uploaded as textures. On
 * each call execute gathers port changes as bits, rebuilds the tiles, separator or item list they
 * concern, works out the scroll position from the time and has renderTile draw the next tile once
 * the position reaches renderThreshold_. The image provider later draws the visible parts of both
 * tiles side by side, reading the patch's current state through a plain pointer that is cleared
 * when the patch stops or dies.
 */
#include "composer-patches/TextScrollerPlugIn.h"

#include "composer-patches/ZUVRTFStrings.h"
#include "platform/text/ZUVTextLayout.h"

#include <algorithm>
#include <cmath>

using zuv::QCPortType;
using zuv::Value;
using zuv::text::AttributedString;
using zuv::text::TextLayout;

namespace {

// The values of these enums are the menu indices of the ports declared in plugInClass, so the
// order there and here must agree.
enum RepeatMode { kOnce = 0, kLoop = 1 };
enum ResetMode { kContinue = 0, kRestart = 1, kFinish = 2, kAppend = 3 };
enum VerticalAlignment { kTop = 0, kCenter = 1, kBottom = 2 };

// The entries of a structure in order: an array's, or a dictionary's by key.
std::vector<Value> entriesOf(const Value &structure) {
    // A value that is neither array nor dictionary gives an empty list, so an unset port counts as
    // no strings.
    if (const Value::Array *array = structure.array()) return *array;
    std::vector<Value> entries;
    if (const Value::Dictionary *dictionary = structure.dictionary())
        for (const auto &[key, value] : *dictionary)
            entries.push_back(value);
    return entries;
}

// Source over: a premultiplied pixel onto another.
void blend(uint8_t *to, const uint8_t *from) {
    // Adding 127 before dividing rounds to the nearest value. A half-covering red (128, 0, 0, 128)
    // on opaque white leaves 127 of the white and gives (255, 127, 127, 255); the minimum guards
    // against a sum above 255.
    const unsigned inverse = 255u - from[3];
    for (int c = 0; c < 4; ++c)
        to[c] = uint8_t(std::min(255u, from[c] + (to[c] * inverse + 127) / 255));
}

// A position truncated to a 64-bit integer and taken as 32-bit unsigned (0 for none).
uint32_t wrapped(double position) {
    // Only NaN differs from itself. The clamp then keeps the value inside the 64-bit range, since
    // converting a double beyond it is undefined. Negative positions wrap: -1 becomes 4294967295.
    if (!(position == position)) return 0;
    return uint32_t(uint64_t(int64_t(std::clamp(position, -9.2e18, 9.2e18))));
}

} // namespace

// ---- items ----------------------------------------------------------------------------------

TextScrollerString::Ptr TextScrollerString::textScrollerStringWithString(const AttributedString &string) {
    auto item = std::make_shared<TextScrollerString>();
    item->string_ = string;
    const zuv::text::TextSize size = zuv::text::naturalSize(string);
    item->width_ = size.width;
    item->height_ = size.height;
    return item;
}

TextScrollerString::Ptr TextScrollerString::textScrollerStringWithImage(const zuv::Image &image) {
    auto item = std::make_shared<TextScrollerString>();
    // An image without pixels, or with fewer bytes than its size calls for, becomes an item of no
    // width that draws nothing.
    if (image.empty() || image.bgra.size() < size_t(image.width) * size_t(image.height) * 4) return item;
    item->image_.width = image.width;
    item->image_.height = image.height;
    item->image_.bgra.resize(image.bgra.size());
    // Turns straight BGRA into premultiplied RGBA, the form blend and the texture upload expect.
    // The pixel (10, 20, 200, 128) becomes (100, 10, 5, 128).
    for (size_t i = 0; i + 3 < image.bgra.size(); i += 4) {
        const unsigned alpha = image.bgra[i + 3];
        uint8_t *to = &item->image_.bgra[i];
        to[0] = uint8_t((image.bgra[i + 2] * alpha + 127) / 255);
        to[1] = uint8_t((image.bgra[i + 1] * alpha + 127) / 255);
        to[2] = uint8_t((image.bgra[i] * alpha + 127) / 255);
        to[3] = uint8_t(alpha);
    }
    item->width_ = image.width;
    item->height_ = image.height;
    return item;
}

// Draws the part of the item that falls into one tile. o is where the item starts in the row, from
// and to are the stretch of the row the tile covers. The width is returned even when nothing is
// drawn, because renderTile adds it up to find the next item's start.
double TextScrollerString::drawInRect(uint8_t *tile, int32_t tileWidth, int32_t tileHeight, double rectY,
                                      double o, double from, double to, bool rightToLeft) const {
    const double w = width_;
    if (!(o < to && o + w >= from)) return w;
    // Scrolling to the right mirrors the places within the tile, not the items themselves. With a
    // tile 80 wide starting at 80, an item 30 wide at 100 lies at 20 when scrolling left and at 80
    // - 20 - 30 = 30 when scrolling right. An item across a tile edge gets a negative or
    // overhanging place and is drawn again in the neighbouring tile.
    const double left = rightToLeft ? o - from : double(tileWidth) - (o - from) - w;
    if (string_) {
        // text hangs from the top of the rectangle, which lies rectY + height above the bitmap's bottom
        TextLayout(*string_, w, double(tileHeight)).drawRGBA(tile, tileWidth, tileHeight, left, -rectY);
    } else if (!image_.empty()) {
        // The image is centred in the tile and then moved by rectY, counted from the bottom; y0
        // converts that to rows from the top. For a tile 20 high, an image 10 high and rectY 0,
        // bottom is 5 and y0 is 20 - 5 - 10 = 5.
        const double bottom = rectY + std::floor((double(tileHeight) - image_.height) * 0.5);
        const int64_t x0 = std::llround(left);
        const int64_t y0 = std::llround(double(tileHeight) - bottom - image_.height);
        for (int32_t y = 0; y < image_.height; ++y) {
            const int64_t ty = y0 + y;
            // Pixels outside the tile are skipped here and below, as items may overhang it on any
            // side.
            if (ty < 0 || ty >= tileHeight) continue;
            for (int32_t x = 0; x < image_.width; ++x) {
                const int64_t tx = x0 + x;
                if (tx < 0 || tx >= tileWidth) continue;
                blend(tile + (size_t(ty) * size_t(tileWidth) + size_t(tx)) * 4,
                      &image_.bgra[(size_t(y) * size_t(image_.width) + size_t(x)) * 4]);
            }
        }
    }
    return w;
}

// ---- the output image -----------------------------------------------------------------------

std::array<double, 4> TextScrollerImageProvider::imageBounds() const {
    if (!plugin) return {0, 0, 0, 0};
    return {0, 0, double(plugin->width_), double(plugin->height_)};
}

// Answers false when there is nothing to draw with: the patch is gone, has no size or has no GL
// context. The width test also protects the divisions by width_.
bool TextScrollerImageProvider::renderWithCGLContext(int32_t x, int32_t y, int32_t width, int32_t height) const {
    if (!plugin || plugin->width_ == 0 || !plugin->hasGL_) return false;
    const TextScrollerPlugIn &p = *plugin;
    const uint32_t position = wrapped(p.renderPosition_);
    // b counts the tiles already scrolled through, c the pixels into the present one. At position
    // 200 and width 80, b is 2 and c is 40, so targets_[0] is leaving and targets_[1] is coming
    // in.
    const uint32_t c = position % p.width_, b = position / p.width_;
    const auto &current = p.targets_[b % 2], &other = p.targets_[(b + 1) % 2];

    // The host shares this context, so the attributes and matrices changed below are saved first
    // and put back at the end.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT);
    glViewport(x, y, width, height);
    for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
        glMatrixMode(mode);
        glPushMatrix();
        glLoadIdentity();
    }
    // The two quads together cover the full width, so they simply replace what was there, alpha
    // included; no clearing is needed.
    glDisable(GL_BLEND);
    glEnable(p.textureTarget_);
    glColor4f(1, 1, 1, 1);
    const double w = p.width_;
    // Scrolling left, the leaving tile shows its right part at the left edge and the new one
    // follows it. Scrolling right, the leaving tile moves to the right by c and the new one's last
    // c columns appear at the left edge.
    if (p.rightToLeft_) {
        p.renderTarget(current, 0, c, w - c);
        p.renderTarget(other, w - c, 0, c);
    } else {
        p.renderTarget(current, c, 0, w - c);
        p.renderTarget(other, 0, w - c, c);
    }
    glBindTexture(p.textureTarget_, 0);
    glDisable(p.textureTarget_);
    for (GLenum mode : {GL_TEXTURE, GL_MODELVIEW, GL_PROJECTION}) {
        glMatrixMode(mode);
        glPopMatrix();
    }
    glPopAttrib();
    return true;
}

// ---- the patch ------------------------------------------------------------------------------

std::string TextScrollerPlugIn::defaultRTFValue() { return zuvDefaultRTFStyle(); }

// The port keys are looked up by the same literal names in execute, initialiseStrings and
// renderTile, so a renamed key must be changed there too.
zuv::QCPlugInClass TextScrollerPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "TextScrollerPlugIn";
    c.attributes = zuvPlugInAttributes(
        "ZUV Text Scroller",
        "Takes several arrays of strings as input and scrolls them according to the input parameters set. "
        "For a simple scroller only \"Strings\" is used. The \"Separator String\" goes between two strings of "
        "\"Strings\"; \"Secondary Strings\" serve for differently coloured texts. The RTF Style ports can be "
        "fed by \"RTF Style\" patches. The \"Scrolling Speed\" is in px/s. The \"Finished\" output works only "
        "with \"Repeat Mode\" \"Once\" and becomes true when all strings have been displayed once.");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::TimeBase;
    const Value style(defaultRTFValue());
    auto index = [](const char *name, int64_t value) { return zuvPortAttributes(name, Value(value)); };
    c.ports = {
        {"outputImage", QCPortType::Image, zuvPortAttributes("Image")},
        {"outputFinished", QCPortType::Boolean, zuvPortAttributes("Finished")},
        {"inputWidth", QCPortType::Index, index("Image Width", 80)},
        {"inputHeight", QCPortType::Index, index("Image Height", 20)},
        {"inputSpeed", QCPortType::Number, zuvPortAttributes("Scroll Speed", Value(30.0))},
        {"inputStrings", QCPortType::Structure, zuvPortAttributes("Strings")},
        {"inputSecondaryStrings", QCPortType::Structure, zuvPortAttributes("Secondary Strings")},
        {"inputSeparatorString", QCPortType::String, zuvPortAttributes("Separator String", Value(" +++ "))},
        {"inputSeparatorImage", QCPortType::String, zuvPortAttributes("Separator Image")},
        {"inputSecondarySeparatorString", QCPortType::String,
         zuvPortAttributes("Secondary Separator String", Value(": "))},
        {"inputRTFStyle", QCPortType::String, zuvPortAttributes("RTF Style", style)},
        {"inputSeparatorRTFStyle", QCPortType::String, zuvPortAttributes("Separator RTF Style", style)},
        {"inputSecondaryRTFStyle", QCPortType::String, zuvPortAttributes("Secondary RTF Style", style)},
        {"inputSecondarySeparatorRTFStyle", QCPortType::String,
         zuvPortAttributes("Secondary Separator RTF Style", style)},
        {"inputIgnoreRTFStyle", QCPortType::Boolean, zuvPortAttributes("Ignore RTF Style", Value(false))},
        {"inputIgnoreSeparatorRTFStyle", QCPortType::Boolean,
         zuvPortAttributes("Ignore Separator RTF Style", Value(false))},
        {"inputIgnoreSecondaryRTFStyle", QCPortType::Boolean,
         zuvPortAttributes("Ignore Secondary RTF Style", Value(false))},
        {"inputIgnoreSecondarySeparatorRTFStyle", QCPortType::Boolean,
         zuvPortAttributes("Ignore Secondary Separator RTF Style", Value(false))},
        {"inputSeparatorFirst", QCPortType::Boolean, zuvPortAttributes("Separator First", Value(false))},
        {"inputScrollingDirection", QCPortType::Index,
         zuvMenuPortAttributes(index("Scrolling Direction", 0), {"Right to Left", "Left to Right"}, 1)},
        {"inputRepeatMode", QCPortType::Index, zuvMenuPortAttributes(index("Repeat Mode", 0), {"Once", "Loop"}, 1)},
        {"inputVerticalAlignment", QCPortType::Index,
         zuvMenuPortAttributes(index("Vertical Alignment", 1), {"Top", "Center", "Bottom"}, 2)},
        {"inputResetMode", QCPortType::Index,
         zuvMenuPortAttributes(index("Reset Mode", 0), {"Continue", "Restart", "Finish", "Append"}, 3)},
        {"inputMaximumLoops", QCPortType::Index, index("Maximum Loops", 0)},
    };
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<TextScrollerPlugIn>(); };
    return c;
}

TextScrollerPlugIn::TextScrollerPlugIn() : textureTarget_(GL_TEXTURE_RECTANGLE) {}

// An image handed out earlier can keep the provider alive after the patch is gone; with a null
// pointer it draws nothing instead of reading freed memory.
TextScrollerPlugIn::~TextScrollerPlugIn() {
    if (imageProvider_) imageProvider_->plugin = nullptr;
}

TextScrollerString::Ptr TextScrollerPlugIn::convertString(const std::string &text, bool ignoreRTF,
                                                          const std::string &rtf) const {
    // Here the text itself is read as RTF and brings its own styling; text that cannot be read
    // that way gives an empty item. Otherwise the text is plain UTF-8 and takes its attributes
    // from the style, or default ones if the style gives none.
    if (ignoreRTF)
        return TextScrollerString::textScrollerStringWithString(RTFString(text).value_or(AttributedString()));
    return TextScrollerString::textScrollerStringWithString(
        AttributedString::fromUTF8(text, describedRTFAttributes(rtf).value_or(TextAttributes{})));
}

// The place where items join the row, so that totalWidth_ grows along with it. The separator is
// one shared item that can stand in the row many times.
void TextScrollerPlugIn::addString(const TextScrollerString::Ptr &item) {
    theStrings_.push_back(item);
    totalWidth_ += item->width();
}

void TextScrollerPlugIn::initialiseStrings(const Value &strings, const Value &descriptions, bool append) {
    if (!append) {
        theStrings_.clear();
        totalWidth_ = 0;
    }
    const bool separatorFirst = valueForInputKey("inputSeparatorFirst").toBool();
    const bool loop = valueForInputKey("inputRepeatMode").toInteger() == kLoop;
    auto text = [this](const char *key) { return valueForInputKey(key).toString(); };
    auto flag = [this](const char *key) { return valueForInputKey(key).toBool(); };
    const std::vector<Value> entries = entriesOf(strings), secondary = entriesOf(descriptions);
    for (size_t i = 0; i < entries.size(); ++i) {
        // For the strings A and B with separator +, Once gives A + B and Loop gives A + B +, the
        // last one standing between two passes. With Separator First, Once gives + A + B + and
        // Loop gives + A + B. Appending C to the looped A + B + skips the separator before C,
        // because the row already ends with one.
        if (separatorString_ && (separatorFirst || !theStrings_.empty()) && !(append && loop && i == 0))
            addString(separatorString_);
        // entries that are not strings take their place in the count and add nothing
        if (!entries[i].isString()) continue;
        addString(convertString(entries[i].toString(), flag("inputIgnoreRTFStyle"), text("inputRTFStyle")));
        // Secondary strings are matched by index, so a shorter list leaves the later entries
        // without one.
        if (i < secondary.size() && secondary[i].isString()) {
            addString(convertString(text("inputSecondarySeparatorString"),
                                    flag("inputIgnoreSecondarySeparatorRTFStyle"),
                                    text("inputSecondarySeparatorRTFStyle")));
            addString(convertString(secondary[i].toString(), flag("inputIgnoreSecondaryRTFStyle"),
                                    text("inputSecondaryRTFStyle")));
        }
    }
    if (separatorString_ && ((!separatorFirst && !entries.empty() && loop) || (separatorFirst && !loop)))
        addString(separatorString_);
    // The output is written only when it changes. Clearing finished_ also lets renderTile draw
    // items again.
    if (finished_) setValueForOutputKey(Value(false), "outputFinished");
    finished_ = false;
}

void TextScrollerPlugIn::resetAtTime(double time) {
    // Makes the position 0 at this time, so execute must compute the position after this call, as
    // it does.
    startTime_ = time;
    renderThreshold_ = 0;
    renderTotal_ = 0;
    for (RenderTarget &target : targets_) {
        // Both tiles are blanked and uploaded at once, so the old text vanishes immediately rather
        // than scrolling out.
        std::fill(target.bitmap.begin(), target.bitmap.end(), 0);
        updateRenderTarget(target);
    }
}

void TextScrollerPlugIn::createRenderResources(zuv::QCPlugInContext &context) {
    // Runs before hasGL_ is set anew, since the old value tells whether there are textures to
    // delete. It also leaves the size at 0, which stands if the new size is refused below.
    releaseRenderResources();
    hasGL_ = context.CGLContextObj() != nullptr;
    // The limit for bitmaps when there is no GL context to ask.
    GLint largest = 16384;
    if (hasGL_) glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &largest);
    const int64_t width = valueForInputKey("inputWidth").toInteger();
    const int64_t height = valueForInputKey("inputHeight").toInteger();
    // a size no texture can have draws nothing, as a size of 0 does
    if (width <= 0 || height <= 0 || width > largest || height > largest) return;
    width_ = uint32_t(width);
    height_ = uint32_t(height);
    for (RenderTarget &target : targets_) {
        target.bitmap.assign(size_t(width_) * size_t(height_) * 4, 0);
        if (!hasGL_) continue;
        glGenTextures(1, &target.texture);
        updateRenderTarget(target);
    }
}

void TextScrollerPlugIn::releaseRenderResources() {
    for (RenderTarget &target : targets_) {
        target.bitmap.clear();
        target.bitmap.shrink_to_fit();
        if (target.texture && hasGL_) glDeleteTextures(1, &target.texture);
        target.texture = 0;
    }
    totalWidth_ = renderThreshold_ = renderTotal_ = renderPosition_ = 0;
    // A size of 0 makes the next execute build the tiles again, even if no port has changed.
    width_ = height_ = 0;
}

void TextScrollerPlugIn::updateRenderTarget(RenderTarget &target) {
    // Without a GL context the bitmaps are still drawn; just the upload is left out.
    if (!hasGL_ || !target.texture || target.bitmap.empty()) return;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &previous);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // With an unpack buffer bound, glTexImage2D would take the bitmap's address as an offset into
    // that buffer.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // Rows are tightly packed, and at four bytes per pixel they always meet the alignment of 4.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(textureTarget_, target.texture);
    glTexImage2D(textureTarget_, 0, GL_RGBA8, GLsizei(width_), GLsizei(height_), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 target.bitmap.data());
    glBindTexture(textureTarget_, GLuint(previous));
    glPopClientAttrib();
}

// Draws width columns of a tile, starting at column offset, at the column x of the output image.
// The provider passes a width of 0 when a tile begins exactly at the edge; that draws nothing.
void TextScrollerPlugIn::renderTarget(const RenderTarget &target, double x, double offset, double width) const {
    if (width <= 0) return;
    // Maps 0 to width_ onto -1 to 1, which fits the identity matrices set by the provider: column
    // 40 of 80 is 0.
    auto toGL = [this](double at) { return at / double(width_) * 2 - 1; };
    const double h = height_;
    glBindTexture(textureTarget_, target.texture);
    glBegin(GL_QUADS);
    // Rectangle textures are addressed in pixels rather than 0 to 1. The bitmap's first row is its
    // top, so the lower corners use h and the upper ones 0.
    glTexCoord2d(offset, h);
    glVertex3d(toGL(x), -1, 0);
    glTexCoord2d(offset + width, h);
    glVertex3d(toGL(x + width), -1, 0);
    glTexCoord2d(offset + width, 0);
    glVertex3d(toGL(x + width), 1, 0);
    glTexCoord2d(offset, 0);
    glVertex3d(toGL(x), 1, 0);
    glEnd();
}

// Draws the stretch of the row that comes into view next. It needs at least one item and a size
// above 0, both of which execute checks.
void TextScrollerPlugIn::renderTile() {
    const double w = width_;
    const double x0 = renderThreshold_, end = x0 + w;
    // Picks the tile the provider treats as the incoming one. For x0 = 160 and width 80 this is (2
    // + 1) % 2 = 1, and it stays valid when b reaches 3 and the same tile becomes the current one.
    // The first stretch goes to tile 1, so the text enters from the edge of a blank image.
    RenderTarget &target = targets_[(wrapped(std::floor(x0)) / width_ + 1) % 2];
    const double imageHeight = height_, first = theStrings_.front()->height();
    const int64_t alignment = valueForInputKey("inputVerticalAlignment").toInteger();
    // The first item's height sets the line for the whole row. With 16 in a tile of 20, centre
    // gives -2 and bottom -4, which places text 2 or 4 rows below the top.
    const double rectY = alignment == kTop      ? 0
                         : alignment == kCenter ? (first - imageHeight) * 0.5
                                                : first - imageHeight;
    // Cleared even when nothing follows, so after the last item blank tiles come in and the text
    // scrolls out.
    std::fill(target.bitmap.begin(), target.bitmap.end(), 0);

    const uint64_t maximumLoops = uint64_t(std::max<int64_t>(valueForInputKey("inputMaximumLoops").toInteger(), 0));
    const bool loop = valueForInputKey("inputRepeatMode").toInteger() == kLoop;
    // renderTotal_ is where the current pass begins in the row, so dividing by the width of a pass
    // gives the passes completed. At 400 with 200 per pass that is 2, and a maximum of 2 loops
    // draws nothing more.
    uint32_t passes = totalWidth_ > 0 ? wrapped(renderTotal_ / totalWidth_) : 0;
    double p = renderTotal_;
    while ((maximumLoops == 0 || passes < maximumLoops) && !finished_ && end > p) {
        const double passStart = p;
        bool ranOut = true;
        // Walks the pass from its start for each tile; items left of the tile only add their
        // width.
        for (const TextScrollerString::Ptr &item : theStrings_) {
            p += item->drawInRect(target.bitmap.data(), int32_t(width_), int32_t(height_), rectY, p, x0, end,
                                  rightToLeft_);
            if (p >= end) {
                ranOut = false;
                break;
            }
        }
        // The pass ended inside this tile, so the next one begins right behind it. With passes of
        // 200 and a tile from 160 to 240, renderTotal_ becomes 200 and the next pass starts 40
        // pixels into the tile.
        if (ranOut && p < end) {
            renderTotal_ += totalWidth_;
            // Waiting strings from the Finish and Append modes take over here, between two passes,
            // when no loop is walking theStrings_ any more. The position is kept, so they follow
            // without a gap.
            if (nextStrings_) {
                const Value strings = *nextStrings_, secondary = nextSecondaryStrings_.value_or(Value());
                nextStrings_.reset();
                nextSecondaryStrings_.reset();
                initialiseStrings(strings, secondary,
                                  valueForInputKey("inputResetMode").toInteger() == kAppend);
            } else if (!loop) {
                finished_ = true;
                setValueForOutputKey(Value(true), "outputFinished");
                break;
            }
        }
        ++passes;
        // a pass that adds no width never reaches the end of the tile
        if (ranOut && p == passStart) break;
    }
    updateRenderTarget(target);
    // The next tile is due when the position has moved on by one image width.
    renderThreshold_ += w;
}

bool TextScrollerPlugIn::startExecution(zuv::QCPlugInContext &) {
    startTime_ = 0;
    return true;
}

void TextScrollerPlugIn::stopExecution(zuv::QCPlugInContext &) {
    // Images still held elsewhere keep the provider but now draw nothing; the next execute makes a
    // new one.
    if (imageProvider_) imageProvider_->plugin = nullptr;
    imageProvider_.reset();
    releaseRenderResources();
}

bool TextScrollerPlugIn::execute(zuv::QCPlugInContext &context, double time, const Value &) {
    // 1. pending work
    auto changed = [this](const char *key) { return didValueForInputKeyChange(key); };
    // The bits stay set until their step has dealt with them. A change that arrives while the size
    // is unusable survives the early return below and is handled in a later call.
    if (changed("inputScrollingDirection")) portChanged_ |= kDirection;
    if (changed("inputWidth") || changed("inputHeight")) portChanged_ |= kSize;
    // A separator is part of the row, so changing it means building the list again as well.
    if (changed("inputSeparatorString")) portChanged_ |= kSeparatorText | kList;
    if (changed("inputSeparatorImage")) portChanged_ |= kSeparatorImage | kList;
    for (const char *key : {"inputStrings", "inputSecondaryStrings", "inputRTFStyle", "inputSeparatorRTFStyle",
                            "inputSecondaryRTFStyle", "inputSecondarySeparatorRTFStyle", "inputIgnoreRTFStyle",
                            "inputIgnoreSeparatorRTFStyle", "inputIgnoreSecondaryRTFStyle",
                            "inputIgnoreSecondarySeparatorRTFStyle", "inputRepeatMode"})
        if (changed(key)) portChanged_ |= kList;

    // 2. the tiles
    if ((portChanged_ & kSize) || width_ == 0 || height_ == 0) {
        createRenderResources(context);
        portChanged_ &= ~unsigned(kSize);
        if (width_ == 0 || height_ == 0) return false;
    }

    // 3. and 4. the separator
    bool separatorChanged = false;
    if (portChanged_ & kSeparatorText) {
        const std::string text = valueForInputKey("inputSeparatorString").toString();
        // An empty text leaves the present separator in place.
        if (!text.empty()) {
            separatorString_ = convertString(text, valueForInputKey("inputIgnoreSeparatorRTFStyle").toBool(),
                                             valueForInputKey("inputSeparatorRTFStyle").toString());
            separatorChanged = true;
        }
        portChanged_ &= ~unsigned(kSeparatorText);
    }
    // Handled after the text, so an image wins when both change together. A path that cannot be
    // resolved or read leaves the separator from before.
    if (portChanged_ & kSeparatorImage) {
        const std::string given = valueForInputKey("inputSeparatorImage").toString();
        if (!given.empty())
            if (const auto path = zuvResolvePath(given, context.compositionURL(), ZUVAbsolutePathRule::Slash, false))
                if (const std::optional<zuv::Image> image = zuv::readImageFile(*path); image && !image->empty()) {
                    separatorString_ = TextScrollerString::textScrollerStringWithImage(*image);
                    separatorChanged = true;
                }
        portChanged_ &= ~unsigned(kSeparatorImage);
    }

    // 5. the direction
    if (portChanged_ & kDirection) {
        rightToLeft_ = valueForInputKey("inputScrollingDirection").toInteger() == 0;
        portChanged_ &= ~unsigned(kDirection);
    }

    // 6. the reset mode
    bool rebuilt = false;
    // Must follow the separator steps, because initialiseStrings puts separatorString_ into the
    // row.
    if ((portChanged_ & kList) || separatorChanged) {
        portChanged_ &= ~unsigned(kList);
        const Value strings = valueForInputKey("inputStrings");
        const Value secondary = valueForInputKey("inputSecondaryStrings");
        const int64_t mode = valueForInputKey("inputResetMode").toInteger();
        // These modes let the current pass run to its end: the new values wait for renderTile, and
        // a later change replaces them. An empty row has no pass to wait for and is filled at
        // once.
        if (mode == kFinish || mode == kAppend) {
            if (theStrings_.empty()) {
                initialiseStrings(strings, secondary, false);
                rebuilt = true;
            } else {
                nextStrings_ = strings;
                nextSecondaryStrings_ = secondary;
            }
        } else {
            // In Continue mode the position and the tiles already drawn stay, so the new row shows
            // up from the next tile on. Restart also blanks the tiles and begins at position 0.
            initialiseStrings(strings, secondary, false);
            rebuilt = true;
            if (mode == kRestart) resetAtTime(time);
        }
    }
    // Time 0 means the clock has begun again. If renderThreshold_ stayed at its old height, no
    // tile would be drawn until the position had caught up with it.
    if (!rebuilt && time == 0) resetAtTime(time);

    // 7. the position, and at most one tile
    if (!theStrings_.empty()) {
        // Computed from the elapsed time rather than added up per call, so an uneven frame rate
        // causes no drift: 2 s after the start at 30 px/s it is 60.
        renderPosition_ = (time - startTime_) * valueForInputKey("inputSpeed").toReal();
        if (renderPosition_ >= renderThreshold_) renderTile();
    }

    // 8. the image: the one provider, attached to this patch
    if (!imageProvider_) imageProvider_ = std::make_shared<TextScrollerImageProvider>(this);
    // The function below holds its own reference, so the provider lives as long as the image does.
    // It reads the patch when it is called, and so draws the position of that moment.
    std::shared_ptr<TextScrollerImageProvider> provider = imageProvider_;
    setImageForOutputKey(zuv::QCImage::withProvider(int32_t(width_), int32_t(height_),
                                                    [provider](int32_t x, int32_t y, int32_t w, int32_t h) {
                                                        return provider->renderWithCGLContext(x, y, w, h);
                                                    }),
                         "outputImage");
    return true;
}
