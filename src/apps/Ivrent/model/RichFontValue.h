// The value of a rich-font attribute: the inputs of a group that share a
// prefix and end in the member suffixes below, held under their full input
// keys. `keyPattern` is the name key with "Rich_Font_Name" replaced by "%@";
// filling it with a suffix gives that member's key (Title_%@ ->
// Title_Rich_Font_Color). Translates to and from the text system's
// attributes for the font panel, and sets all members on a renderer at once.
//
// Archive form: {"attributes": dictionary, "keyPattern": string}; rich-font
// attributes store their values in it.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/text/ZUVAttributedString.h"
#include "platform/composition/ZUVCompositionRenderer.h"
#include "platform/base/ZUVValue.h"

#include <array>
#include <optional>
#include <string>

class ZUV_EXPORT RichFontValue {
  public:
    // The members in the order they are read, the name first.
    static const std::array<const char *, 11> kMemberSuffixes;

    RichFontValue() = default;
    // initWithInputKey:inRenderer: the name key's group as the renderer holds it.
    RichFontValue(const std::string &nameKey, const zuv::CompositionRenderer &renderer);
    RichFontValue(zuv::Value::Dictionary attributes, std::string keyPattern)
        : attributes_(std::move(attributes)), keyPattern_(std::move(keyPattern)) {}

    // initWithCoder: / encodeWithCoder:; a malformed archive gives an empty value.
    static RichFontValue fromArchive(const zuv::Value &archive);
    zuv::Value archive() const;

    const zuv::Value::Dictionary &attributes() const { return attributes_; }
    const std::string &keyPattern() const { return keyPattern_; }
    // The member's full input key.
    std::string keyForMember(const std::string &suffix) const;
    // Null when the member is missing.
    zuv::Value valueForInputKey(const std::string &suffix) const;

    // The face of the name member at the size member; none when no such font is installed.
    std::optional<zuv::text::Font> font() const;
    void setFont(const zuv::text::Font &font);
    zuv::Value color() const { return valueForInputKey("Rich_Font_Color"); }
    void setColor(const zuv::Value &color);

    zuv::text::TextAttributes textAttributes() const;
    void setTextAttributes(const zuv::text::TextAttributes &attributes);

    // The members in composition-file form, by full input key.
    zuv::Value::Dictionary quartzValues() const;
    const zuv::Value::Dictionary &renderAttributes() const { return attributes_; }

    bool operator==(const RichFontValue &) const = default;

  private:
    void setMember(const std::string &suffix, zuv::Value value);
    void removeMember(const std::string &suffix);

    zuv::Value::Dictionary attributes_;
    std::string keyPattern_;
};
