/*
 * Turns numbered settings into a font, colour and paragraph style, and merges them with defaults
 * when the drawing attributes are asked for. Colour and style stay optional, so a caller can tell
 * an unset one from a default.
 */
#include "guikit/ZUVKitTextStyle.h"

#include <iterator>

const char *ZUVKitTextStyle::colorNameForIndex(unsigned index) {
    static const char *const names[] = {"Text1", "Text2", "Text3", "Text4", "OnAirText", "GapUnderText", "GapOverText"};
    return index < std::size(names) ? names[index] : nullptr;
}

ZUVKitTextStyle::ZUVKitTextStyle() : font_(ZUVGUIResources::sharedResources().fontOfSize("standardtext")) {}

// Replaces the whole paragraph style, including a line break set earlier. Call it before
// setLineBreak(), which needs a style to write into: mode 4 set first is dropped, set afterwards
// it stays.
void ZUVKitTextStyle::setAlignment(unsigned alignment) {
    const ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    switch (alignment) {
    case 0: style_ = skin.textAlignLeft(); break;
    case 1: style_ = skin.textAlignCenter(); break;
    case 2: style_ = skin.textAlignRight(); break;
    default: break;
    }
}

void ZUVKitTextStyle::setLineBreak(unsigned lineBreak) {
    if (lineBreak <= unsigned(zuv::gui::LineBreak::TruncatingMiddle) && style_)
        style_->lineBreak = zuv::gui::LineBreak(lineBreak);
}

bool ZUVKitTextStyle::setTextColor(unsigned index) {
    const char *name = colorNameForIndex(index);
    if (!name) return false;
    color_ = ZUVGUIResources::sharedResources().colorWithName(name);
    return true;
}

zuv::gui::TextAttributes ZUVKitTextStyle::attributes() const {
    zuv::gui::TextAttributes attributes;
    attributes.font = font_;
    attributes.color = color_ ? *color_ : QColor(Qt::black);
    const ZUVParagraphStyle style = style_ ? *style_ : ZUVParagraphStyle{};
    attributes.alignment = style.alignment;
    attributes.lineBreak = style.lineBreak;
    attributes.fontSmoothing = false;
    return attributes;
}
