// The text attributes of the kit's self-drawn titles and labels: a font, and
// a foreground colour and a paragraph style once they have been set. The
// numbered settings interface files keep (alignment, line break, colour
// index) are applied here, each only when its number is one the kit knows.
#pragma once

#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/base/zuv_export.h"

#include <QColor>
#include <QFont>

#include <optional>

class ZUV_EXPORT ZUVKitTextStyle {
  public:
    // The skin colour of a colour index: 0 "Text1", 1 "Text2", 2 "Text3", 3
    // "Text4", 4 "OnAirText", 5 "GapUnderText", 6 "GapOverText"; nullptr above.
    static const char *colorNameForIndex(unsigned index);

    // Only the font: the skin's "standardtext" size.
    ZUVKitTextStyle();

    // 0 left, 1 centre, 2 right install a copy of the skin's matching
    // paragraph style; any other value keeps the current one.
    void setAlignment(unsigned alignment);
    // A line-break mode 0…5 goes into the paragraph style; without a style, or
    // for any other value, nothing changes.
    void setLineBreak(unsigned lineBreak);
    // The skin colour of the index becomes the foreground colour; false (nothing changed) above 6.
    bool setTextColor(unsigned index);
    void setFont(const QFont &font) { font_ = font; }

    const QFont &font() const { return font_; }
    const std::optional<QColor> &foregroundColor() const { return color_; }
    const std::optional<ZUVParagraphStyle> &paragraphStyle() const { return style_; }

    // What the text is drawn with: black, left aligned and word wrapped where
    // nothing is set; font smoothing off.
    zuv::gui::TextAttributes attributes() const;

  private:
    QFont font_;
    std::optional<QColor> color_;
    std::optional<ZUVParagraphStyle> style_;
};
