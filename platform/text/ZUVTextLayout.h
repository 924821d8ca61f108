// Laying rich text out and drawing it, with Pango and Cairo. A layout is made
// for a text container of a size (kUnlimitedExtent: no limit in that
// direction, lines then break only at the text's own line breaks). Each
// paragraph is laid out with its own style: alignment, line break mode, line
// spacing (also after the paragraph) and a fixed line height (minimum equal to
// maximum). Every run with a shadow casts the shadow of the first such run;
// the stroke and obliqueness of the first character are drawn for the whole
// text; kern is added between characters.
#pragma once

#include "platform/text/ZUVAttributedString.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace zuv::text {

// The largest single-precision value: a container side without limit.
inline constexpr double kUnlimitedExtent = 3.4028234663852886e38;

struct TextSize {
    double width = 0, height = 0;
};

class TextLayout {
  public:
    TextLayout(const AttributedString &text, double width, double height = kUnlimitedExtent);
    ~TextLayout();
    TextLayout(const TextLayout &) = delete;
    TextLayout &operator=(const TextLayout &) = delete;

    // The used rectangle: the size the laid-out lines take (none for an empty text).
    TextSize usedSize() const;
    // The line fragments of the text (0 for an empty text).
    int lineFragmentCount() const;
    // The height of the lines that show in the container's height.
    double visibleHeight() const;
    // Draws over a premultiplied RGBA bitmap of width x height pixels (rows of
    // width x 4 bytes, top row first; source over its contents) with the left
    // of the text container at x = left and the top of the text at y = top
    // pixels from the bitmap's top left. Text beyond the bitmap is cut off.
    void drawRGBA(uint8_t *rgba, int32_t width, int32_t height, double left, double top) const;
    void drawRGBA(uint8_t *rgba, int32_t width, int32_t height, double top) const {
        drawRGBA(rgba, width, height, 0, top);
    }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A layout of the start of a text that holds every line a container of the
// size shows from its top (and a few lines more): a long document drawn from
// its top costs what the container shows, not what the document holds.
std::unique_ptr<TextLayout> layoutOfVisibleStart(const AttributedString &text, double width, double height);

// The size of the text drawn without limits (lines breaking only at its own line breaks).
TextSize naturalSize(const AttributedString &text);

// The number of words of a text by ICU's word breaks (segments of letters, digits or ideographs).
size_t wordCount(std::u16string_view text);

// Three box blurs of the radius over an 8-bit mask, across and down.
void blurMask(uint8_t *mask, int width, int height, int stride, int radius);

} // namespace zuv::text
