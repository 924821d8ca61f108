/*
 * Gathers the separate font inputs of a composition into one value and converts them to a font,
 * text attributes or composition-file values and back. The members live in one dictionary under
 * their full input keys, and reads and writes by suffix go through the key pattern to find the
 * right entry. The renderer is read during construction and not kept, so setters change this value
 * alone. Members may be absent, and the conversions have to cope with that.
 */
#include "apps/Ivrent/model/RichFontValue.h"

#include "apps/Ivrent/model/ModelValues.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/text/ZUVTextFonts.h"

#include <algorithm>

using zuv::Value;

namespace {

constexpr const char *kNameSuffix = "Rich_Font_Name";

} // namespace

// The methods below spell the same suffixes as literals, so a renamed entry has to be changed
// there too. An input whose suffix is not listed here is not picked up from the renderer.
const std::array<const char *, 11> RichFontValue::kMemberSuffixes = {
    "Rich_Font_Name",           "Rich_Font_Size",
    "Rich_Font_Color",          "Rich_Font_Use_Shadow",
    "Rich_Font_Shadow_Blur_Radius", "Rich_Font_Shadow_Offset_X",
    "Rich_Font_Shadow_Offset_Y", "Rich_Font_Underline_Style",
    "Rich_Font_Underline_Color", "Rich_Font_Strikethrough_Style",
    "Rich_Font_Strikethrough_Color",
};

RichFontValue::RichFontValue(const std::string &nameKey, const zuv::CompositionRenderer &renderer) {
    const auto inputs = renderer.inputKeys();
    for (const char *suffix : kMemberSuffixes) {
        // With the name key Title_Rich_Font_Name and the suffix Rich_Font_Size this gives
        // Title_Rich_Font_Size. The name key has to contain Rich_Font_Name, or each pass would
        // produce the same key.
        const std::string key = zuv::replacingAll(nameKey, kNameSuffix, suffix);
        // A composition need not publish the whole group; members without an input are left out of
        // the dictionary.
        if (std::find(inputs.begin(), inputs.end(), key) != inputs.end())
            attributes_[key] = renderer.valueForInputKey(key);
    }
    keyPattern_ = zuv::replacingAll(nameKey, kNameSuffix, "%@");
}

RichFontValue RichFontValue::fromArchive(const Value &archive) {
    const Value *attributes = archive.find("attributes");
    const Value *pattern = archive.find("keyPattern");
    if (!attributes || !attributes->isDictionary() || !pattern || !pattern->isString()) return {};
    return RichFontValue(*attributes->dictionary(), pattern->toString());
}

Value RichFontValue::archive() const {
    Value archive;
    archive["attributes"] = Value(attributes_);
    archive["keyPattern"] = Value(keyPattern_);
    return archive;
}

std::string RichFontValue::keyForMember(const std::string &suffix) const {
    return zuv::replacingAll(keyPattern_, "%@", suffix);
}

Value RichFontValue::valueForInputKey(const std::string &suffix) const {
    auto it = attributes_.find(keyForMember(suffix));
    return it == attributes_.end() ? Value() : it->second;
}

// Inserts the member when it is missing, even if the renderer had no such input, and quartzValues
// then lists it as well.
void RichFontValue::setMember(const std::string &suffix, Value value) { attributes_[keyForMember(suffix)] = std::move(value); }

void RichFontValue::removeMember(const std::string &suffix) { attributes_.erase(keyForMember(suffix)); }

std::optional<zuv::text::Font> RichFontValue::font() const {
    const std::string name = valueForInputKey(kNameSuffix).toString();
    if (name.empty() || zuv::text::findPostScriptName(name) != zuv::text::FontSearch::Found) return std::nullopt;
    // Size passes through float here and in setFont, so a stored size reads back unchanged: 12.1
    // becomes about 12.1000004 once and stays that.
    return zuv::text::Font{name, double(float(valueForInputKey("Rich_Font_Size").toReal()))};
}

void RichFontValue::setFont(const zuv::text::Font &font) {
    setMember(kNameSuffix, Value(font.postScriptName));
    setMember("Rich_Font_Size", Value(double(float(font.size))));
}

void RichFontValue::setColor(const Value &color) { setMember("Rich_Font_Color", color); }

zuv::text::TextAttributes RichFontValue::textAttributes() const {
    zuv::text::TextAttributes attributes;
    attributes.foregroundColor = ivrent::colorFromValue(color());
    // Offsets and blur may still be stored from an earlier shadow; they count only while the flag
    // is 1.
    if (valueForInputKey("Rich_Font_Use_Shadow").toInteger() == 1) {
        zuv::text::Shadow shadow;
        shadow.offsetX = float(valueForInputKey("Rich_Font_Shadow_Offset_X").toReal());
        shadow.offsetY = float(valueForInputKey("Rich_Font_Shadow_Offset_Y").toReal());
        shadow.blurRadius = float(valueForInputKey("Rich_Font_Shadow_Blur_Radius").toReal());
        attributes.shadow = shadow;
    }
    // Null and 0 differ: a missing style leaves the attribute unset, a stored 0 gives style 0
    // along with its colour.
    if (Value style = valueForInputKey("Rich_Font_Underline_Style"); !style.isNull()) {
        attributes.underlineStyle = style.toInteger();
        attributes.underlineColor = ivrent::colorFromValue(valueForInputKey("Rich_Font_Underline_Color"));
    }
    if (Value style = valueForInputKey("Rich_Font_Strikethrough_Style"); !style.isNull()) {
        attributes.strikethroughStyle = style.toInteger();
        attributes.strikethroughColor = ivrent::colorFromValue(valueForInputKey("Rich_Font_Strikethrough_Color"));
    }
    return attributes;
}

void RichFontValue::setTextAttributes(const zuv::text::TextAttributes &attributes) {
    // Without a foreground colour in the attributes the stored colour stays as it is.
    if (attributes.foregroundColor) setColor(ivrent::colorValue(*attributes.foregroundColor));
    if (attributes.shadow) {
        setMember("Rich_Font_Use_Shadow", Value(1));
        setMember("Rich_Font_Shadow_Blur_Radius", Value(double(float(attributes.shadow->blurRadius))));
        setMember("Rich_Font_Shadow_Offset_X", Value(double(float(attributes.shadow->offsetX))));
        setMember("Rich_Font_Shadow_Offset_Y", Value(double(float(attributes.shadow->offsetY))));
    } else {
        // Only the flag is cleared, so the previous blur radius and offsets remain in the
        // dictionary.
        setMember("Rich_Font_Use_Shadow", Value(0));
    }
    // Underline and strikethrough: a style with its colour, or style 0 keeping the colour.
    auto line = [&](const std::optional<int64_t> &style, const std::optional<zuv::Color> &color, const char *styleKey,
                    const char *colorKey) {
        if (!style) {
            setMember(styleKey, Value(0));
            return;
        }
        setMember(styleKey, Value(*style));
        // A style that comes without a colour drops the stored one; otherwise textAttributes would
        // pair the new style with the colour of an earlier line.
        if (color)
            setMember(colorKey, ivrent::colorValue(*color));
        else
            removeMember(colorKey);
    };
    line(attributes.underlineStyle, attributes.underlineColor, "Rich_Font_Underline_Style", "Rich_Font_Underline_Color");
    line(attributes.strikethroughStyle, attributes.strikethroughColor, "Rich_Font_Strikethrough_Style",
         "Rich_Font_Strikethrough_Color");
}

Value::Dictionary RichFontValue::quartzValues() const {
    Value::Dictionary values;
    for (const auto &[key, value] : attributes_)
        values[key] = ivrent::quartzValueForObject(value);
    return values;
}
